// String: the engine's UTF-16 text.
//
// A String owns a zero-terminated buffer of char16_t code units. An empty
// String points at one shared static empty text and has capacity 0; a
// String frees its buffer only when the capacity is non-zero. Allocation is
// exact (n + 1 units, no growth factor, never shrinking) and comes from the
// engine heap. After every assignment the length is recomputed from the
// terminator, so a source with an embedded zero gives a shorter string.
//
// "Case-insensitive" always means that only ASCII A-Z fold to a-z.
#pragma once

#include <string>
#include <string_view>

#include "common/Types.h"

namespace kavex {

class String {
public:
    String();
    String(const char16_t* text, int32_t count = _COUNT_TO_END); // NOLINT: implicit on purpose
    String(std::u16string_view text);                            // NOLINT
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char16_t* text);

    // Copies `count` units (-1: up to the terminator); a null text gives the empty string.
    void Assign(const char16_t* text, int32_t count = _COUNT_TO_END);

    // UTF-8 borders: standard UTF-8 both ways (see StringEncoding.h).
    static String FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    const char16_t* Text() const { return mBuffer; }
    const char16_t* c_str() const { return mBuffer; }
    _dword Length() const { return mLength; }
    _dword Capacity() const { return mCapacity; }
    bool IsEmpty() const { return mLength == 0; }
    std::u16string_view View() const { return std::u16string_view(mBuffer, mLength); }
    // Unit at index; 0 for an index at or beyond the length.
    char16_t operator[](_dword index) const { return index < mLength ? mBuffer[index] : u'\0'; }

    // Editing. Positions beyond the length leave the string unchanged.
    void Insert(_dword position, const char16_t* text, int32_t count = _COUNT_TO_END);
    void InsertUnit(_dword position, char16_t unit);
    // count -1 or past the end removes to the end; a position at or beyond the length does nothing.
    void Remove(_dword position, int32_t count = _COUNT_TO_END);
    void Append(const char16_t* text, int32_t count = _COUNT_TO_END);
    void AppendUnit(char16_t unit);
    String& operator+=(const String& other);
    String& operator+=(const char16_t* text);
    String& operator+=(char16_t unit);

    void TrimLeft(const char16_t* set, bool ignoreCase = false);
    void TrimRight(const char16_t* set, bool ignoreCase = false);
    void Trim(const char16_t* set, bool ignoreCase = false);
    void TrimUnitLeft(char16_t unit, bool ignoreCase = false);
    void TrimUnitRight(char16_t unit, bool ignoreCase = false);

    // Searches; -1 when not found. A unit of 0 and an empty needle give -1.
    int32_t IndexOf(char16_t unit, bool ignoreCase = false) const;
    int32_t LastIndexOf(char16_t unit, bool ignoreCase = false) const;
    int32_t IndexOf(const char16_t* text, bool ignoreCase = false) const;
    // False for an empty text.
    bool StartsWith(const char16_t* text, bool ignoreCase = false) const;
    bool EndsWith(const char16_t* text, bool ignoreCase = false) const;
    bool FirstUnitIs(char16_t unit, bool ignoreCase = false) const;

    // Replaces every occurrence left to right; text produced by a replacement
    // is never searched again; an empty find text changes nothing.
    void Replace(const char16_t* find, const char16_t* replacement, bool ignoreCase = false);
    void ReplaceUnit(char16_t from, char16_t to, bool ignoreCase = false);
    void ToLower();
    String Lower() const;

    // Units [position, position + count); count -1 to the end; clamped.
    String Sub(_dword position, int32_t count = _COUNT_TO_END) const;

    // Case-sensitive: unit by unit, -1/0/1. Case-insensitive: ASCII folding.
    // A null text counts as the empty text.
    int Compare(const char16_t* other, bool ignoreCase = false) const;
    bool Equals(const char16_t* other, bool ignoreCase = false) const { return Compare(other, ignoreCase) == 0; }

    // The three case-insensitive hashes (units a-z taken as A-Z, low 16 bits).
    _dword KeyHash() const;
    _dword Hash31() const;
    _dword LaneSum() const;

private:
    void Reserve(_dword units); // exact reallocation; keeps nothing
    char16_t* mBuffer;
    _dword mLength;
    _dword mCapacity;
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char16_t* b);
String operator+(const char16_t* a, const String& b);
bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char16_t* b);
bool operator<(const String& a, const String& b);

// The same hashes over raw text (length -1: to the terminator).
_dword KeyHash(const char16_t* text, int32_t length = _COUNT_TO_END);
_dword Hash31(const char16_t* text, int32_t length = _COUNT_TO_END);
_dword LaneSum(const char16_t* text, int32_t length = _COUNT_TO_END);

// ASCII-only case helpers.
inline char16_t FoldLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
inline char16_t FoldUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
_dword TextLength(const char16_t* text); // 0 for null

} // namespace kavex

template <> struct std::hash<kavex::String> {
    size_t operator()(const kavex::String& s) const noexcept { return std::hash<std::u16string_view>()(s.View()); }
};
