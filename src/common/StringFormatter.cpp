// StringFormatter: printf-style formatting of UTF-16 text.
//
// The format is parsed here; text conversions (%ls, %s, %c) are produced
// directly in UTF-16, and numeric conversions are handed to the C library's
// snprintf with an equivalent narrow conversion (their output is ASCII), so
// flags, width and precision behave exactly as C defines them.
#include "common/StringFormatter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/Log.h"
#include "common/StringEncoding.h"

namespace kavex {

namespace {

// How an argument is taken from the argument list.
enum class Kind { None, Int, Long, LongLong, Size, IntMax, PtrDiff, Double, LongDouble, Pointer };

enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

// Positional arguments are numbered 1.._MAX_POSITIONAL, as in the C library (NL_ARGMAX is larger,
// but no format of the engine comes near this).
constexpr int _MAX_POSITIONAL = 64;

struct Value {
    long long i = 0;
    double d = 0;
    long double ld = 0;
    const void* p = nullptr;
};

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = -1;        // -1: none
    bool widthStar = false;
    int widthArg = 0;      // positional index of a `*n$` width, 0 otherwise
    int precision = -1;    // -1: none
    bool precisionStar = false;
    int precisionArg = 0;
    Length length = Length::None;
    char16_t conversion = 0;
    int argument = 0;      // positional index (`n$`), 0 when sequential
};

// The output target: keeps at most `capacity` units and drops the rest.
struct Output {
    char16_t* buffer;
    _dword capacity;
    _dword position = 0;

    void Put(char16_t unit)
    {
        if (position < capacity)
            buffer[position++] = unit;
    }
    void Put(const char16_t* text, size_t count)
    {
        for (size_t i = 0; i < count && position < capacity; ++i)
            buffer[position++] = text[i];
    }
    void Pad(int count)
    {
        for (int i = 0; i < count && position < capacity; ++i)
            buffer[position++] = u' ';
    }
};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a decimal number; saturates instead of overflowing.
int ReadNumber(const char16_t*& p)
{
    long long value = 0;
    while (IsDigit(*p)) {
        value = value * 10 + (*p - u'0');
        if (value > 0x7FFFFFF)
            value = 0x7FFFFFF;
        ++p;
    }
    return int(value);
}

// Reads "n$" when present; returns n (0 when the text is not a positional index).
int ReadPosition(const char16_t*& p)
{
    const char16_t* q = p;
    if (!IsDigit(*q) || *q == u'0')
        return 0;
    const int n = ReadNumber(q);
    if (*q != u'$')
        return 0;
    p = q + 1;
    return n;
}

// Parses one conversion; `p` points after the '%'. On success `p` is left
// after the conversion unit; false for an unknown conversion.
bool ParseSpec(const char16_t*& p, Spec& spec)
{
    spec.argument = ReadPosition(p);
    for (;; ++p) {
        switch (*p) {
        case u'-': spec.left = true; continue;
        case u'+': spec.plus = true; continue;
        case u' ': spec.space = true; continue;
        case u'#': spec.alt = true; continue;
        case u'0': spec.zero = true; continue;
        case u'\'': continue; // grouping: the engine formats without locale grouping
        default: break;
        }
        break;
    }
    if (*p == u'*') {
        ++p;
        spec.widthStar = true;
        spec.widthArg = ReadPosition(p);
    } else if (IsDigit(*p)) {
        spec.width = ReadNumber(p);
    }
    if (*p == u'.') {
        ++p;
        if (*p == u'*') {
            ++p;
            spec.precisionStar = true;
            spec.precisionArg = ReadPosition(p);
        } else {
            spec.precision = ReadNumber(p);
        }
    }
    switch (*p) {
    case u'h':
        ++p;
        if (*p == u'h') {
            ++p;
            spec.length = Length::Char;
        } else {
            spec.length = Length::Short;
        }
        break;
    case u'l':
        ++p;
        if (*p == u'l') {
            ++p;
            spec.length = Length::LongLong;
        } else {
            spec.length = Length::Long;
        }
        break;
    case u'q': ++p; spec.length = Length::LongLong; break;
    case u'j': ++p; spec.length = Length::IntMax; break;
    case u'z': ++p; spec.length = Length::Size; break;
    case u't': ++p; spec.length = Length::PtrDiff; break;
    case u'L': ++p; spec.length = Length::LongDouble; break;
    case u'w': ++p; spec.length = Length::Long; break;
    case u'I':
        // The Windows size prefixes: I64, I32 and a bare I (pointer sized).
        if (p[1] == u'6' && p[2] == u'4') {
            p += 3;
            spec.length = Length::LongLong;
        } else if (p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else {
            ++p;
            spec.length = Length::Size;
        }
        break;
    default: break;
    }
    switch (*p) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
    case u'c': case u'C': case u's': case u'S': case u'p': case u'n': case u'%':
        spec.conversion = *p++;
        return true;
    default:
        return false;
    }
}

Kind KindOf(const Spec& spec)
{
    switch (spec.conversion) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        switch (spec.length) {
        case Length::Long: return Kind::Long;
        case Length::LongLong: case Length::LongDouble: return Kind::LongLong;
        case Length::IntMax: return Kind::IntMax;
        case Length::Size: return Kind::Size;
        case Length::PtrDiff: return Kind::PtrDiff;
        default: return Kind::Int;
        }
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
        return spec.length == Length::LongDouble ? Kind::LongDouble : Kind::Double;
    case u'c': case u'C':
        return Kind::Int; // a char16_t (or wint_t) arrives promoted to int
    case u's': case u'S': case u'p': case u'n':
        return Kind::Pointer;
    default:
        return Kind::None;
    }
}

// The argument list; va_list is copied so that it can be walked through a pointer.
struct Arguments {
    va_list list;
};

Value Fetch(Arguments& args, Kind kind)
{
    Value v;
    switch (kind) {
    case Kind::Int: v.i = va_arg(args.list, int); break;
    case Kind::Long: v.i = va_arg(args.list, long); break;
    case Kind::LongLong: v.i = va_arg(args.list, long long); break;
    case Kind::Size: v.i = static_cast<long long>(va_arg(args.list, size_t)); break;
    case Kind::IntMax: v.i = static_cast<long long>(va_arg(args.list, intmax_t)); break;
    case Kind::PtrDiff: v.i = static_cast<long long>(va_arg(args.list, ptrdiff_t)); break;
    case Kind::Double: v.d = va_arg(args.list, double); break;
    case Kind::LongDouble: v.ld = va_arg(args.list, long double); break;
    case Kind::Pointer: v.p = va_arg(args.list, const void*); break;
    case Kind::None: break;
    }
    return v;
}

// Where the values of the conversions come from: either taken from the list in
// order, or (for formats with positional arguments) read up front into a table.
class ArgumentSource {
public:
    explicit ArgumentSource(Arguments& args) : mArgs(args) {}

    bool PrepareFor(const char16_t* format);
    Value Get(int position, Kind kind)
    {
        if (!mPositional)
            return Fetch(mArgs, kind);
        if (position <= 0)
            position = ++mNextPosition;
        return position <= _MAX_POSITIONAL ? mValues[position - 1] : Value();
    }

private:
    void Note(int position, Kind kind)
    {
        if (position >= 1 && position <= _MAX_POSITIONAL) {
            mKinds[position - 1] = kind;
            if (position > mCount)
                mCount = position;
        }
    }

    Arguments& mArgs;
    bool mPositional = false;
    int mNextPosition = 0;
    int mCount = 0;
    Kind mKinds[_MAX_POSITIONAL] = {};
    Value mValues[_MAX_POSITIONAL];
};

// Looks for positional arguments; when there are any, every argument's type is
// learnt first and the values are read in their numbered order.
bool ArgumentSource::PrepareFor(const char16_t* format)
{
    // Only a format with a `$` can hold positional arguments; the others are read in order.
    const char16_t* dollar = format;
    while (*dollar != u'\0' && *dollar != u'$')
        ++dollar;
    if (*dollar == u'\0')
        return false;
    int sequential = 0;
    for (const char16_t* p = format; *p != u'\0';) {
        if (*p++ != u'%')
            continue;
        Spec spec;
        if (!ParseSpec(p, spec))
            continue;
        if (spec.conversion == u'%')
            continue;
        if (spec.argument > 0)
            mPositional = true;
        if (spec.widthStar)
            Note(spec.widthArg > 0 ? spec.widthArg : ++sequential, Kind::Int);
        if (spec.precisionStar)
            Note(spec.precisionArg > 0 ? spec.precisionArg : ++sequential, Kind::Int);
        Note(spec.argument > 0 ? spec.argument : ++sequential, KindOf(spec));
    }
    if (!mPositional)
        return false;
    for (int i = 0; i < mCount; ++i) {
        // A gap in the numbering leaves the type unknown; an int is the C library's guess too.
        mValues[i] = Fetch(mArgs, mKinds[i] == Kind::None ? Kind::Int : mKinds[i]);
    }
    return true;
}

void PutText(Output& out, const Spec& spec, const char16_t* text, size_t length)
{
    const int pad = spec.width > int(length) ? spec.width - int(length) : 0;
    if (!spec.left)
        out.Pad(pad);
    out.Put(text, length);
    if (spec.left)
        out.Pad(pad);
}

size_t BoundedLength(const char16_t* text, int precision)
{
    size_t n = 0;
    while ((precision < 0 || n < size_t(precision)) && text[n] != u'\0')
        ++n;
    return n;
}

void PutWideText(Output& out, const Spec& spec, const char16_t* text)
{
    if (text == nullptr)
        text = u"(null)";
    PutText(out, spec, text, BoundedLength(text, spec.precision));
}

void PutNarrowText(Output& out, const Spec& spec, const char* text)
{
    if (text == nullptr) {
        PutWideText(out, spec, nullptr);
        return;
    }
    // A UTF-16 unit takes at most three UTF-8 bytes, so a precision bounds the bytes read.
    const size_t bytes = spec.precision < 0 ? std::strlen(text) : strnlen(text, size_t(spec.precision) * 3);
    const std::u16string wide = Utf8ToUtf16(std::string_view(text, bytes));
    size_t n = wide.size();
    if (spec.precision >= 0 && n > size_t(spec.precision))
        n = size_t(spec.precision);
    PutText(out, spec, wide.data(), n);
}

// The narrow conversion handed to snprintf ("%-+ #0<width>.<precision><length><conversion>"),
// built on the stack: formatting runs for every log line.
struct NarrowConversion {
    char text[48];

    NarrowConversion(const Spec& spec, int width, int precision, const char* length)
    {
        char* p = text;
        *p++ = '%';
        if (spec.left) *p++ = '-';
        if (spec.plus) *p++ = '+';
        if (spec.space) *p++ = ' ';
        if (spec.alt) *p++ = '#';
        if (spec.zero) *p++ = '0';
        if (width >= 0)
            p += std::snprintf(p, 12, "%d", width);
        if (precision >= 0)
            p += std::snprintf(p, 13, ".%d", precision);
        while (*length != '\0')
            *p++ = *length++;
        *p++ = char(spec.conversion);
        *p = '\0';
    }
};

template <typename T>
void PutNumber(Output& out, const NarrowConversion& conversion, T value)
{
    char local[512];
    int n = std::snprintf(local, sizeof local, conversion.text, value);
    if (n < 0)
        return;
    if (size_t(n) < sizeof local) {
        for (int i = 0; i < n; ++i)
            out.Put(char16_t(static_cast<unsigned char>(local[i])));
        return;
    }
    // A very wide field or a long fixed-point number: format again into a buffer of the right size.
    std::string large(size_t(n) + 1, '\0');
    std::snprintf(large.data(), large.size(), conversion.text, value);
    for (int i = 0; i < n; ++i)
        out.Put(char16_t(static_cast<unsigned char>(large[size_t(i)])));
}

unsigned long long AsUnsigned(const Spec& spec, long long v)
{
    switch (spec.length) {
    case Length::Char: return static_cast<unsigned char>(v);
    case Length::Short: return static_cast<unsigned short>(v);
    case Length::Long: return static_cast<unsigned long>(v);
    case Length::LongLong: case Length::LongDouble: case Length::IntMax: return static_cast<unsigned long long>(v);
    case Length::Size: case Length::PtrDiff: return static_cast<size_t>(v);
    default: return static_cast<unsigned int>(v);
    }
}

long long AsSigned(const Spec& spec, long long v)
{
    switch (spec.length) {
    case Length::Char: return static_cast<signed char>(v);
    case Length::Short: return static_cast<short>(v);
    case Length::Long: return static_cast<long>(v);
    case Length::LongLong: case Length::LongDouble: case Length::IntMax: return v;
    case Length::Size: case Length::PtrDiff: return static_cast<ptrdiff_t>(v);
    default: return static_cast<int>(v);
    }
}

void PutConversion(Output& out, Spec spec, ArgumentSource& source)
{
    if (spec.conversion == u'%') {
        out.Put(u'%');
        return;
    }
    // Width and precision arguments come before the value they apply to.
    if (spec.widthStar) {
        const int w = int(source.Get(spec.widthArg, Kind::Int).i);
        if (w < 0) {
            spec.left = true;
            spec.width = w == -2147483647 - 1 ? 0x7FFFFFF : -w;
        } else {
            spec.width = w;
        }
    }
    if (spec.precisionStar) {
        const int pr = int(source.Get(spec.precisionArg, Kind::Int).i);
        spec.precision = pr < 0 ? -1 : pr;
    }
    const Kind kind = KindOf(spec);
    const Value v = source.Get(spec.argument, kind);
    const bool narrowText = spec.length == Length::Short;

    switch (spec.conversion) {
    case u's':
        if (spec.length == Length::Long)
            PutWideText(out, spec, static_cast<const char16_t*>(v.p));
        else
            PutNarrowText(out, spec, static_cast<const char*>(v.p));
        return;
    case u'S':
        if (narrowText)
            PutNarrowText(out, spec, static_cast<const char*>(v.p));
        else
            PutWideText(out, spec, static_cast<const char16_t*>(v.p));
        return;
    case u'c':
    case u'C': {
        const char16_t unit = narrowText ? char16_t(static_cast<unsigned char>(v.i)) : char16_t(v.i);
        PutText(out, spec, &unit, 1);
        return;
    }
    case u'n':
        // Writing through an argument pointer is how format texts get exploited; it is ignored.
        return;
    case u'p':
        PutNumber(out, NarrowConversion(spec, spec.width, -1, ""), v.p);
        return;
    case u'd':
    case u'i':
        PutNumber(out, NarrowConversion(spec, spec.width, spec.precision, "ll"), AsSigned(spec, v.i));
        return;
    case u'u':
    case u'x':
    case u'X':
    case u'o':
        PutNumber(out, NarrowConversion(spec, spec.width, spec.precision, "ll"), AsUnsigned(spec, v.i));
        return;
    default:
        if (kind == Kind::LongDouble)
            PutNumber(out, NarrowConversion(spec, spec.width, spec.precision, "L"), v.ld);
        else
            PutNumber(out, NarrowConversion(spec, spec.width, spec.precision, ""), v.d);
        return;
    }
}

} // namespace

_dword StringFormatter::FormatInto(char16_t* buffer, _dword size, const char16_t* format, va_list arguments)
{
    if (buffer == nullptr || size == 0)
        return 0;
    Output out{buffer, size - 1};
    if (format != nullptr) {
        Arguments args;
        va_copy(args.list, arguments);
        ArgumentSource source(args);
        source.PrepareFor(format);
        for (const char16_t* p = format; *p != u'\0' && out.position < out.capacity;) {
            if (*p != u'%') {
                out.Put(*p++);
                continue;
            }
            const char16_t* start = p++;
            Spec spec;
            if (ParseSpec(p, spec)) {
                PutConversion(out, spec, source);
            } else {
                // An unknown conversion is copied as written, like the C library does.
                if (*p != u'\0')
                    ++p;
                out.Put(start, size_t(p - start));
            }
        }
        va_end(args.list);
    }
    buffer[out.position] = u'\0';
    return out.position;
}

String StringFormatter::Format(const char16_t* format, ...)
{
    KX_ASSERT_TEXT(format != nullptr, u"format != _null");
    if (format == nullptr)
        return String();
    va_list arguments;
    va_start(arguments, format);
    char16_t buffer[_FORMAT_BUFFER_UNITS];
    const _dword length = FormatInto(buffer, _FORMAT_BUFFER_UNITS, format, arguments);
    va_end(arguments);
    return String(buffer, int32_t(length));
}

String StringFormatter::FormatV(const char16_t* format, va_list arguments)
{
    KX_ASSERT_TEXT(format != nullptr, u"format != _null");
    if (format == nullptr)
        return String();
    char16_t buffer[_FORMAT_BUFFER_UNITS];
    const _dword length = FormatInto(buffer, _FORMAT_BUFFER_UNITS, format, arguments);
    return String(buffer, int32_t(length));
}

String StringFormatter::FormatBuffer(char16_t* buffer, _dword size, const char16_t* format, ...)
{
    const bool valid = buffer != nullptr && size != 0 && format != nullptr;
    KX_ASSERT_TEXT(valid, u"buffer != _null && length != 0 && format != _null");
    if (!valid) {
        if (buffer != nullptr && size != 0)
            buffer[0] = u'\0';
        return String();
    }
    va_list arguments;
    va_start(arguments, format);
    FormatInto(buffer, size, format, arguments);
    va_end(arguments);
    buffer[size - 1] = u'\0';
    return String(buffer);
}

String StringFormatter::FormatBufferV(char16_t* buffer, _dword size, const char16_t* format, va_list arguments)
{
    // An argument list cannot be null here (it is a value type), so only the other three are checked.
    const bool valid = buffer != nullptr && size != 0 && format != nullptr;
    KX_ASSERT_TEXT(valid, u"buffer != _null && length != 0 && format != _null && arguments != _null");
    if (!valid) {
        if (buffer != nullptr && size != 0)
            buffer[0] = u'\0';
        return String();
    }
    FormatInto(buffer, size, format, arguments);
    buffer[size - 1] = u'\0';
    return String(buffer);
}

} // namespace kavex
