#include "common/StringEncoding.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Assert.h"
#include "common/Memory.h"

namespace kavex {

namespace {

constexpr char32_t _REPLACEMENT = 0xFFFD;
constexpr char32_t _LAST_CODE_POINT = 0x10FFFF;

size_t SourceLength(const char16_t* source, int32_t length) {
    if (source == nullptr) {
        return 0;
    }
    if (length >= 0) {
        return static_cast<size_t>(length);
    }
    size_t n = 0;
    while (source[n] != 0) {
        ++n;
    }
    return n;
}

size_t SourceLength(const char* source, int32_t length) {
    if (source == nullptr) {
        return 0;
    }
    return length >= 0 ? static_cast<size_t>(length) : std::strlen(source);
}

// Bounded output shared by all conversions. Without a buffer it only counts,
// which is how the allocating forms measure before they allocate.
template <typename Unit> class Output {
public:
    Output(Unit* buffer, _dword capacity) : mBuffer(buffer), mCapacity(capacity) {}
    // True when `count` more units still leave room for the terminator.
    bool Fits(size_t count) const { return mBuffer == nullptr || mLength + count < mCapacity; }
    void Put(Unit unit) {
        if (mBuffer != nullptr) {
            mBuffer[mLength] = unit;
        }
        ++mLength;
    }
    void Cut() { mTruncated = true; }
    // Terminates and reports; a trailing zero converted from the source is
    // not counted, like a terminator the conversion produced itself.
    _dword Finish(bool* truncated, bool dropConvertedZero) {
        if (mBuffer != nullptr && mCapacity != 0) {
            mBuffer[mLength] = 0;
        }
        if (truncated != nullptr) {
            *truncated = mTruncated;
        }
        if (dropConvertedZero && mLength != 0 && mBuffer != nullptr && mBuffer[mLength - 1] == 0) {
            return static_cast<_dword>(mLength - 1);
        }
        return static_cast<_dword>(mLength);
    }

private:
    Unit* mBuffer;
    _dword mCapacity;
    size_t mLength = 0;
    bool mTruncated = false;
};

template <typename Unit> Output<Unit> MakeOutput(Unit* buffer, _dword capacity, bool& fullStop) {
    // A buffer without room even for the terminator takes nothing.
    fullStop = buffer != nullptr && capacity == 0;
    return Output<Unit>(buffer, capacity);
}

// Standard UTF-8: one code point from UTF-16 at text[i]; unpaired surrogates
// become U+FFFD.
char32_t NextCodePoint(const char16_t* text, size_t size, size_t& i) {
    char16_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i < size && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            char32_t low = text[i++];
            return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
        }
        return _REPLACEMENT;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return _REPLACEMENT;
    }
    return unit;
}

// The code point of the whole sequence at `bytes`, or a value above U+10FFFF
// when the bytes there are malformed or cut. GLib checks every rule of RFC
// 3629: continuation bytes, overlong forms, surrogates and the upper limit.
char32_t ValidatedCodePoint(const unsigned char* bytes, size_t available) {
    auto length = static_cast<gssize>(available < 4 ? available : 4);
    return g_utf8_get_char_validated(reinterpret_cast<const gchar*>(bytes), length);
}

size_t AnnouncedLength(unsigned char lead) { return static_cast<unsigned char>(g_utf8_skip[lead]); }

// How many bytes of the malformed sequence at `bytes` one U+FFFD stands for:
// the longest prefix that some valid sequence begins with, and at least one
// byte. A prefix qualifies when completing it with continuation bytes 80
// gives a valid character; that test suffices because the rules only ever
// narrow the range of the second byte.
size_t MalformedLength(const unsigned char* bytes, size_t available) {
    size_t announced = AnnouncedLength(bytes[0]);
    if (announced < 2 || announced > 4) {
        return 1;
    }
    for (size_t k = std::min(announced - 1, available); k >= 2; --k) {
        unsigned char probe[4] = {0x80, 0x80, 0x80, 0x80};
        std::memcpy(probe, bytes, k);
        if (ValidatedCodePoint(probe, announced) <= _LAST_CODE_POINT) {
            return k;
        }
    }
    return 1;
}

// One code point from UTF-8 at bytes[i]; malformed input gives U+FFFD and
// moves past its maximal ill-formed part, so decoding always moves on.
char32_t DecodeUtf8(const unsigned char* bytes, size_t size, size_t& i) {
    unsigned char lead = bytes[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    char32_t cp = ValidatedCodePoint(bytes + i, size - i);
    if (cp <= _LAST_CODE_POINT) {
        i += AnnouncedLength(lead);
        return cp;
    }
    i += MalformedLength(bytes + i, size - i);
    return _REPLACEMENT;
}

// One step of each conversion: consumes from source[i] and writes 1 to 4
// output units into `out`, returning how many.
int EncodeStep(const char16_t* source, size_t size, size_t& i, char* out) {
    if (source[i] < 0x80) {
        out[0] = static_cast<char>(source[i++]);
        return 1;
    }
    return g_unichar_to_utf8(NextCodePoint(source, size, i), out);
}

int DecodeStep(const char* source, size_t size, size_t& i, char16_t* out) {
    char32_t cp = DecodeUtf8(reinterpret_cast<const unsigned char*>(source), size, i);
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    out[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    return 2;
}

// A step's whole output goes in or none of it, so a cut never splits a
// character (or, for the engine form, one unit's bytes).
template <typename From, typename To, typename Step>
_dword ConvertBuffer(const From* source, int32_t sourceLength, To* destination, _dword capacity, bool* truncated,
                     bool dropConvertedZero, Step step) {
    bool full;
    Output<To> out = MakeOutput(destination, capacity, full);
    size_t size = SourceLength(source, sourceLength);
    for (size_t i = 0; i < size;) {
        To units[4];
        int n = step(source, size, i, units);
        if (full || !out.Fits(static_cast<size_t>(n))) {
            out.Cut();
            break;
        }
        for (int k = 0; k < n; ++k) {
            out.Put(units[k]);
        }
    }
    return out.Finish(truncated, dropConvertedZero);
}

template <typename To, typename From, typename Step>
std::basic_string<To> ConvertWhole(std::basic_string_view<From> text, Step step) {
    std::basic_string<To> result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        To units[4];
        int n = step(text.data(), text.size(), i, units);
        result.append(units, static_cast<size_t>(n));
    }
    return result;
}

// Measures with a counting pass, then converts into an exact block.
template <typename To, typename From, typename Step>
To* ConvertAllocate(const From* source, int32_t sourceLength, _dword* length, bool dropConvertedZero, Step step) {
    _dword needed = ConvertBuffer(source, sourceLength, static_cast<To*>(nullptr), 0, nullptr, false, step);
    auto* block = static_cast<To*>(HeapAllocate((static_cast<size_t>(needed) + 1) * sizeof(To)));
    _dword written = 0;
    if (block != nullptr) {
        written = ConvertBuffer(source, sourceLength, block, needed + 1, nullptr, dropConvertedZero, step);
    }
    if (length != nullptr) {
        *length = written;
    }
    return block;
}

} // namespace

_dword Utf16ToUtf8(const char16_t* source, int32_t sourceLength, char* destination, _dword capacity,
                   bool* truncated) {
    KX_ASSERT_TEXT(source != nullptr, u"str != _null");
    return ConvertBuffer(source, sourceLength, destination, capacity, truncated, false, EncodeStep);
}

_dword Utf8ToUtf16(const char* source, int32_t sourceLength, char16_t* destination, _dword capacity,
                   bool* truncated) {
    return ConvertBuffer(source, sourceLength, destination, capacity, truncated, false, DecodeStep);
}

_dword Utf16ToAnsi(const char16_t* source, int32_t sourceLength, char* destination, _dword capacity,
                   bool* truncated) {
    return ConvertBuffer(source, sourceLength, destination, capacity, truncated, true, EncodeStep);
}

_dword AnsiToUtf16(const char* source, int32_t sourceLength, char16_t* destination, _dword capacity,
                   bool* truncated) {
    return ConvertBuffer(source, sourceLength, destination, capacity, truncated, true, DecodeStep);
}

char* Utf16ToUtf8Allocate(const char16_t* source, int32_t sourceLength, _dword* length) {
    KX_ASSERT_TEXT(source != nullptr, u"str != _null");
    return ConvertAllocate<char>(source, sourceLength, length, false, EncodeStep);
}

char16_t* Utf8ToUtf16Allocate(const char* source, int32_t sourceLength, _dword* length) {
    return ConvertAllocate<char16_t>(source, sourceLength, length, false, DecodeStep);
}

char* Utf16ToAnsiAllocate(const char16_t* source, int32_t sourceLength, _dword* length) {
    return ConvertAllocate<char>(source, sourceLength, length, true, EncodeStep);
}

char16_t* AnsiToUtf16Allocate(const char* source, int32_t sourceLength, _dword* length) {
    return ConvertAllocate<char16_t>(source, sourceLength, length, true, DecodeStep);
}

std::string Utf16ToUtf8(std::u16string_view text) { return ConvertWhole<char>(text, EncodeStep); }

std::u16string Utf8ToUtf16(std::string_view bytes) { return ConvertWhole<char16_t>(bytes, DecodeStep); }

std::string Utf16ToAnsi(std::u16string_view text) { return ConvertWhole<char>(text, EncodeStep); }

std::u16string AnsiToUtf16(std::string_view bytes) { return ConvertWhole<char16_t>(bytes, DecodeStep); }

bool IsValidUtf8(std::string_view bytes) {
    // GLib stops at a zero byte, which is a valid character here.
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (at < end) {
        const gchar* stop = nullptr;
        if (g_utf8_validate_len(at, static_cast<gsize>(end - at), &stop)) {
            return true;
        }
        if (*stop != 0) {
            return false;
        }
        at = stop + 1;
    }
    return true;
}

size_t Utf8CutTailLength(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    // A cut character starts at most three bytes before the end.
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        unsigned char unit = data[size - back];
        if ((unit & 0xC0) == 0x80) {
            continue;
        }
        // C2 to F4 are the bytes that can start a sequence of two or more.
        bool lead = unit >= 0xC2 && unit <= 0xF4;
        bool cut = lead && AnnouncedLength(unit) > back && MalformedLength(data + size - back, back) == back;
        return cut ? back : 0;
    }
    return 0;
}

std::u16string Gb18030ToUtf16(std::string_view bytes) {
    std::string utf8;
    GIConv decoder = g_iconv_open("UTF-8", "GB18030");
    if (decoder == reinterpret_cast<GIConv>(-1)) {
        // Without the converter only ASCII survives; nothing else is guessed.
        for (char c : bytes) {
            utf8 += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string("\xEF\xBF\xBD");
        }
        return Utf8ToUtf16(utf8);
    }
    auto* in = const_cast<gchar*>(bytes.data());
    gsize inLeft = bytes.size();
    char chunk[4096];
    while (inLeft > 0) {
        gchar* out = chunk;
        gsize outLeft = sizeof chunk;
        gsize result = g_iconv(decoder, &in, &inLeft, &out, &outLeft);
        int error = errno;
        utf8.append(chunk, static_cast<size_t>(out - chunk));
        if (result != static_cast<gsize>(-1) || error == E2BIG) {
            continue;
        }
        // A malformed byte, or a character cut by the end: one U+FFFD.
        utf8 += "\xEF\xBF\xBD";
        if (error != EILSEQ) {
            break;
        }
        ++in;
        --inLeft;
    }
    g_iconv_close(decoder);
    return Utf8ToUtf16(utf8);
}

TextEncoding DetectTextEncoding(std::string_view bytes, _dword* markLength) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    _dword mark = 0;
    TextEncoding encoding;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        encoding = TextEncoding::Utf16;
        mark = 2;
    } else if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        encoding = TextEncoding::Utf16BigEndian;
        mark = 2;
    } else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        encoding = TextEncoding::Utf8;
        mark = 3;
    } else if (size >= 2 && data[0] != 0 && data[1] == 0) {
        encoding = TextEncoding::Utf16;
    } else {
        encoding = IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Gb18030;
    }
    if (markLength != nullptr) {
        *markLength = mark;
    }
    return encoding;
}

std::u16string DecodeText(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf16:
    case TextEncoding::Utf16BigEndian: {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        std::u16string units(bytes.size() / 2, u'\0');
        int low = encoding == TextEncoding::Utf16 ? 0 : 1;
        for (size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(data[2 * i + low] | (data[2 * i + 1 - low] << 8));
        }
        return units;
    }
    case TextEncoding::Gb18030:
        return Gb18030ToUtf16(bytes);
    default:
        return Utf8ToUtf16(bytes);
    }
}

std::string TextFileToUtf8(std::string_view bytes) {
    _dword mark = 0;
    TextEncoding encoding = DetectTextEncoding(bytes, &mark);
    if (encoding == TextEncoding::Utf8) {
        return std::string(bytes.substr(mark));
    }
    return Utf16ToUtf8(DecodeText(bytes.substr(mark), encoding));
}

} // namespace kavex
