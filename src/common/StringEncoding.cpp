#include "common/StringEncoding.h"

#include <cstring>

#include "common/Log.h"
#include "common/Memory.h"

namespace kavex {

namespace {

constexpr char32_t _REPLACEMENT = 0xFFFD;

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

// Engine rule: one UTF-16 unit gives 1, 2 or 3 bytes on its own.
int EngineUtf8Bytes(char16_t unit, char* out) {
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<char>(0xC0 | (unit >> 6));
        out[1] = static_cast<char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (unit >> 12));
    out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
}

// Engine rule: decodes the unit at bytes[i]. Returns the bytes consumed and
// sets `produced` when a unit came out (skipped bytes and cut sequences
// produce nothing).
size_t EngineUtf8Decode(const unsigned char* bytes, size_t i, size_t size, char16_t& unit, bool& produced) {
    unsigned char lead = bytes[i];
    produced = false;
    if (lead < 0x80) {
        unit = lead;
        produced = true;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        if (size - i < 2) {
            return size - i;
        }
        unit = static_cast<char16_t>(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
        produced = true;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        if (size - i < 3) {
            return size - i;
        }
        unit = static_cast<char16_t>(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
        produced = true;
        return 3;
    }
    return 1;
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

int EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Standard UTF-8 decoding of the code point at bytes[i]. A malformed or cut
// sequence gives U+FFFD and consumes its longest valid prefix (at least one
// byte), so decoding always moves on.
char32_t DecodeUtf8(const unsigned char* bytes, size_t size, size_t& i) {
    unsigned char lead = bytes[i++];
    if (lead < 0x80) {
        return lead;
    }
    int extra;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return _REPLACEMENT;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= size || bytes[i] < low || bytes[i] > high) {
            return _REPLACEMENT;
        }
        cp = (cp << 6) | (bytes[i++] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

// One step of each conversion: consumes from source[i] and writes 0 to 4
// output units into `out`, returning how many (0: input skipped).
int EngineEncodeStep(const char16_t* source, size_t, size_t& i, char* out) { return EngineUtf8Bytes(source[i++], out); }

int EngineDecodeStep(const char* source, size_t size, size_t& i, char16_t* out) {
    bool produced;
    i += EngineUtf8Decode(reinterpret_cast<const unsigned char*>(source), i, size, out[0], produced);
    return produced ? 1 : 0;
}

int AnsiEncodeStep(const char16_t* source, size_t size, size_t& i, char* out) {
    return EncodeUtf8(NextCodePoint(source, size, i), out);
}

int AnsiDecodeStep(const char* source, size_t size, size_t& i, char16_t* out) {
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
        if (n == 0) {
            continue;
        }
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
    return ConvertBuffer(source, sourceLength, destination, capacity, truncated, false, EngineEncodeStep);
}

_dword Utf8ToUtf16(const char* source, int32_t sourceLength, char16_t* destination, _dword capacity,
                   bool* truncated) {
    return ConvertBuffer(source, sourceLength, destination, capacity, truncated, false, EngineDecodeStep);
}

_dword Utf16ToAnsi(const char16_t* source, int32_t sourceLength, char* destination, _dword capacity,
                   bool* truncated) {
    return ConvertBuffer(source, sourceLength, destination, capacity, truncated, true, AnsiEncodeStep);
}

_dword AnsiToUtf16(const char* source, int32_t sourceLength, char16_t* destination, _dword capacity,
                   bool* truncated) {
    return ConvertBuffer(source, sourceLength, destination, capacity, truncated, true, AnsiDecodeStep);
}

char* Utf16ToUtf8Allocate(const char16_t* source, int32_t sourceLength, _dword* length) {
    KX_ASSERT_TEXT(source != nullptr, u"str != _null");
    return ConvertAllocate<char>(source, sourceLength, length, false, EngineEncodeStep);
}

char16_t* Utf8ToUtf16Allocate(const char* source, int32_t sourceLength, _dword* length) {
    return ConvertAllocate<char16_t>(source, sourceLength, length, false, EngineDecodeStep);
}

char* Utf16ToAnsiAllocate(const char16_t* source, int32_t sourceLength, _dword* length) {
    return ConvertAllocate<char>(source, sourceLength, length, true, AnsiEncodeStep);
}

char16_t* AnsiToUtf16Allocate(const char* source, int32_t sourceLength, _dword* length) {
    return ConvertAllocate<char16_t>(source, sourceLength, length, true, AnsiDecodeStep);
}

std::string Utf16ToUtf8(std::u16string_view text) { return ConvertWhole<char>(text, EngineEncodeStep); }

std::u16string Utf8ToUtf16(std::string_view bytes) { return ConvertWhole<char16_t>(bytes, EngineDecodeStep); }

std::string Utf16ToAnsi(std::u16string_view text) { return ConvertWhole<char>(text, AnsiEncodeStep); }

std::u16string AnsiToUtf16(std::string_view bytes) { return ConvertWhole<char16_t>(bytes, AnsiDecodeStep); }

} // namespace kavex
