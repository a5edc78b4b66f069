// StringFormatter: printf-style formatting of UTF-16 text.
//
// The format is parsed here; text conversions (%ls, %s, %c) and integer
// conversions (%d %i %u %x %X %o) are produced directly in UTF-16, with the
// flags, width and precision rules of C. Floating-point numbers and %p are
// handed to the C library's snprintf with an equivalent narrow conversion
// (their output is ASCII), so they print exactly as C prints them. Every log
// line goes through here, so the common conversions avoid the C library's
// per-call parsing altogether.
#include "common/StringFormatter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/Assert.h"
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
        const size_t room = capacity - position;
        if (count > room)
            count = room;
        std::memcpy(buffer + position, text, count * sizeof(char16_t));
        position += _dword(count);
    }
    void Pad(int count, char16_t unit = u' ')
    {
        for (int i = 0; i < count && position < capacity; ++i)
            buffer[position++] = unit;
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
// The values of a format with positional arguments, read up front. Only such
// formats make one: the table is a few kilobytes, and clearing it for every
// log line would cost more than the line itself.
struct PositionalTable {
    Kind kinds[_MAX_POSITIONAL] = {};
    Value values[_MAX_POSITIONAL];
};

class ArgumentSource {
public:
    explicit ArgumentSource(Arguments& args) : mArgs(args) {}

    bool PrepareFor(const char16_t* format);
    Value Get(int position, Kind kind)
    {
        if (!mTable)
            return Fetch(mArgs, kind);
        if (position <= 0)
            position = ++mNextPosition;
        return position <= _MAX_POSITIONAL ? mTable->values[position - 1] : Value();
    }

private:
    void Note(PositionalTable& table, int position, Kind kind)
    {
        if (position >= 1 && position <= _MAX_POSITIONAL) {
            table.kinds[position - 1] = kind;
            if (position > mCount)
                mCount = position;
        }
    }

    Arguments& mArgs;
    int mNextPosition = 0;
    int mCount = 0;
    std::optional<PositionalTable> mTable;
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
    PositionalTable& table = mTable.emplace();
    bool positional = false;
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
            positional = true;
        if (spec.widthStar)
            Note(table, spec.widthArg > 0 ? spec.widthArg : ++sequential, Kind::Int);
        if (spec.precisionStar)
            Note(table, spec.precisionArg > 0 ? spec.precisionArg : ++sequential, Kind::Int);
        Note(table, spec.argument > 0 ? spec.argument : ++sequential, KindOf(spec));
    }
    if (!positional) {
        mTable.reset();
        mCount = 0;
        return false;
    }
    for (int i = 0; i < mCount; ++i) {
        // A gap in the numbering leaves the type unknown; an int is the C library's guess too.
        table.values[i] = Fetch(mArgs, table.kinds[i] == Kind::None ? Kind::Int : table.kinds[i]);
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

// Writes the decimal digits of a non-negative number; returns the end.
char* PutDecimal(char* p, int value)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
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
            p = PutDecimal(p, width);
        if (precision >= 0) {
            *p++ = '.';
            p = PutDecimal(p, precision);
        }
        while (*length != '\0')
            *p++ = *length++;
        *p++ = char(spec.conversion);
        *p = '\0';
    }
};

// A number's text with its sign or prefix, leading zeros and padding:
// `zeroPad` moves the width's padding between the prefix and the digits.
void PutPadded(Output& out, const Spec& spec, const char16_t* prefix, int prefixLength, int zeros,
               const char16_t* body, int bodyLength, bool zeroPad)
{
    const long long length = (long long)prefixLength + zeros + bodyLength;
    int pad = spec.width > length ? int(spec.width - length) : 0;
    if (zeroPad && !spec.left) {
        zeros += pad;
        pad = 0;
    }
    if (!spec.left)
        out.Pad(pad);
    out.Put(prefix, size_t(prefixLength));
    out.Pad(zeros, u'0');
    out.Put(body, size_t(bodyLength));
    if (spec.left)
        out.Pad(pad);
}

constexpr int _FAST_FIXED_PRECISION = 15;
constexpr unsigned long long _POWERS_OF_TEN[_FAST_FIXED_PRECISION + 1] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
    1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL};

// %f of a finite double whose digits fit 64 bits, worked out exactly: the
// binary value times 10^precision, rounded to the nearest integer with ties
// to even, which is what the C library prints in the default rounding mode.
// False (nothing written) when the number is outside this fast path; the C
// library prints it then.
bool PutFixed(Output& out, const Spec& spec, double value)
{
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    if (precision > _FAST_FIXED_PRECISION || !std::isfinite(value))
        return false;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // |value| = mantissa * 2^shift exactly, the mantissa below 2^53.
    const unsigned long long mantissa = static_cast<unsigned long long>(std::ldexp(fraction, 53));
    const int shift = exponent - 53;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * _POWERS_OF_TEN[precision];
    unsigned __int128 rounded = 0;
    if (shift >= 0) {
        if (shift > 12)
            return false;
        rounded = scaled << shift;
    } else if (-shift < 128) {
        const int bits = -shift;
        rounded = scaled >> bits;
        const unsigned __int128 rest = scaled - (rounded << bits);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (bits - 1);
        if (rest > half || (rest == half && (rounded & 1) != 0))
            ++rounded;
    } // else: below 2^-75 of a unit in the last place, which rounds to zero
    if ((rounded >> 64) != 0)
        return false;
    const unsigned long long digits = static_cast<unsigned long long>(rounded);
    unsigned long long whole = digits / _POWERS_OF_TEN[precision];
    unsigned long long part = digits % _POWERS_OF_TEN[precision];
    char16_t body[48];
    int end = 21; // the whole part is written backwards, ending here
    int start = end;
    do {
        body[--start] = char16_t(u'0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (precision > 0 || spec.alt)
        body[end++] = u'.';
    for (int i = precision - 1; i >= 0; --i) {
        body[end + i] = char16_t(u'0' + part % 10);
        part /= 10;
    }
    end += precision;
    char16_t sign[1];
    int signLength = 0;
    if (std::signbit(value))
        sign[signLength++] = u'-';
    else if (spec.plus)
        sign[signLength++] = u'+';
    else if (spec.space)
        sign[signLength++] = u' ';
    PutPadded(out, spec, sign, signLength, 0, body + start, end - start, spec.zero);
    return true;
}

// An integer conversion (d i u x X o) as C defines it: the precision is the
// least number of digits (none for a zero with precision 0), `#` gives octal
// a leading zero and hexadecimal its 0x prefix (not for zero), `+` and space
// sign signed conversions only, and `0` pads with zeros after the sign and
// prefix unless `-` or a precision is given.
void PutInteger(Output& out, const Spec& spec, unsigned long long magnitude, bool negative, bool isSigned)
{
    const char16_t conversion = spec.conversion;
    const unsigned base = conversion == u'o' ? 8 : (conversion == u'x' || conversion == u'X') ? 16 : 10;
    const char* set = conversion == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char16_t digits[24]; // 64 bits take at most 22 octal digits
    int count = 0;
    for (unsigned long long v = magnitude; v != 0; v /= base)
        digits[count++] = char16_t(set[v % base]);
    const int precision = spec.precision < 0 ? 1 : spec.precision;
    int zeros = precision > count ? precision - count : 0;
    if (conversion == u'o' && spec.alt && zeros == 0 && (count == 0 || digits[count - 1] != u'0'))
        zeros = 1;
    char16_t prefix[2];
    int prefixLength = 0;
    if (isSigned) {
        if (negative)
            prefix[prefixLength++] = u'-';
        else if (spec.plus)
            prefix[prefixLength++] = u'+';
        else if (spec.space)
            prefix[prefixLength++] = u' ';
    } else if (base == 16 && spec.alt && magnitude != 0) {
        prefix[prefixLength++] = u'0';
        prefix[prefixLength++] = conversion;
    }
    char16_t body[24];
    for (int i = 0; i < count; ++i)
        body[i] = digits[count - 1 - i];
    PutPadded(out, spec, prefix, prefixLength, zeros, body, count, spec.zero && spec.precision < 0);
}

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

void PutConversion(Output& out, Spec& spec, ArgumentSource& source)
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
    case u'i': {
        const long long value = AsSigned(spec, v.i);
        const unsigned long long magnitude =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        PutInteger(out, spec, magnitude, value < 0, true);
        return;
    }
    case u'u':
    case u'x':
    case u'X':
    case u'o':
        PutInteger(out, spec, AsUnsigned(spec, v.i), false, false);
        return;
    case u'f':
    case u'F':
        if (kind == Kind::Double && PutFixed(out, spec, v.d))
            return;
        [[fallthrough]];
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
                // The literal text up to the next conversion goes in one copy.
                const char16_t* run = p;
                while (*p != u'\0' && *p != u'%')
                    ++p;
                out.Put(run, size_t(p - run));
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
    const _dword length = FormatInto(buffer, size, format, arguments);
    va_end(arguments);
    buffer[size - 1] = u'\0';
    return String(buffer, int32_t(length));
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
    const _dword length = FormatInto(buffer, size, format, arguments);
    buffer[size - 1] = u'\0';
    return String(buffer, int32_t(length));
}

} // namespace kavex
