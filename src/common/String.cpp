// String: the engine's UTF-16 text (see String.h for the storage rules).
#include "common/String.h"

#include <cstring>

#include "common/Memory.h"
#include "common/StringEncoding.h"

namespace kavex {

namespace {

// Every empty String points here; it is never written and never freed.
char16_t sEmptyText[1] = {u'\0'};

// Both units pass through FoldLower when ignoring case, so only ASCII letters match across case;
// any other unit must be equal exactly.
bool UnitsEqual(char16_t a, char16_t b, bool ignoreCase)
{
    return ignoreCase ? FoldLower(a) == FoldLower(b) : a == b;
}

// A null set matches nothing, so trimming with a null set removes no units.
bool InSet(char16_t unit, const char16_t* set, bool ignoreCase)
{
    if (set == nullptr)
        return false;
    for (const char16_t* p = set; *p != u'\0'; ++p) {
        if (UnitsEqual(unit, *p, ignoreCase))
            return true;
    }
    return false;
}

// Number of units to copy for (text, count): -1 means to the terminator.
_dword CountOf(const char16_t* text, int32_t count)
{
    // A null text counts as zero units whatever `count` says; otherwise `count` is taken as given,
    // without checking it against the text's real length.
    if (text == nullptr)
        return 0;
    return count < 0 ? TextLength(text) : _dword(count);
}

// The key hash folds a-z to A-Z; the hashes only ever see 16-bit units.
inline _dword HashUnit(char16_t c)
{
    // Folding happens before the mask, so 'a' (0x61) hashes as 0x41, the same as 'A'.
    return _dword(FoldUpper(c)) & 0xFFFFu;
}

} // namespace

_dword TextLength(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    const char16_t* p = text;
    while (*p != u'\0')
        ++p;
    return _dword(p - text);
}

// Capacity 0 marks the buffer as the shared empty text. The destructor, both assignments and the
// editors test this to never free or write it.
String::String() : mBuffer(sEmptyText), mLength(0), mCapacity(0) {}

// Delegating to the default constructor first gives Assign a valid unowned state to work from.
String::String(const char16_t* text, int32_t count) : String()
{
    Assign(text, count);
}

String::String(std::u16string_view text) : String()
{
    Assign(text.data(), int32_t(text.size()));
}

String::String(const String& other) : String()
{
    Assign(other.mBuffer, int32_t(other.mLength));
}

// The source gets the shared empty text back, so its destructor frees nothing and it stays usable.
String::String(String&& other) noexcept : mBuffer(other.mBuffer), mLength(other.mLength), mCapacity(other.mCapacity)
{
    other.mBuffer = sEmptyText;
    other.mLength = 0;
    other.mCapacity = 0;
}

// A capacity of 0 means the shared empty text, which must not be freed.
String::~String()
{
    if (mCapacity != 0)
        HeapFree(mBuffer);
}

String& String::operator=(const String& other)
{
    if (this != &other)
        Assign(other.mBuffer, int32_t(other.mLength));
    return *this;
}

// The self check matters: without it the buffer would be freed and then taken over as the new one.
String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        if (mCapacity != 0)
            HeapFree(mBuffer);
        mBuffer = other.mBuffer;
        mLength = other.mLength;
        mCapacity = other.mCapacity;
        other.mBuffer = sEmptyText;
        other.mLength = 0;
        other.mCapacity = 0;
    }
    return *this;
}

String& String::operator=(const char16_t* text)
{
    Assign(text);
    return *this;
}

// Capacity counts the terminator, so Reserve(5) needs capacity 6. Any smaller buffer is dropped
// together with its text.
void String::Reserve(_dword units)
{
    if (mCapacity >= units + 1)
        return;
    if (mCapacity != 0)
        HeapFree(mBuffer);
    mBuffer = sEmptyText;
    mLength = 0;
    mCapacity = 0;
    auto* block = static_cast<char16_t*>(HeapAllocate((size_t(units) + 1) * sizeof(char16_t)));
    if (block == nullptr)
        return; // the heap has reported the failure; the string stays empty
    block[0] = u'\0';
    mBuffer = block;
    mCapacity = units + 1;
}

// Example: with capacity 4, assigning 5 units needs 6, so a new block is allocated. Assigning 3
// units needs 4 and reuses the buffer.
void String::Assign(const char16_t* text, int32_t count)
{
    const _dword n = CountOf(text, count);
    // With capacity 0 nothing is written, because the shared empty text must stay untouched.
    if (n == 0) {
        // An empty text keeps an owned buffer (it is reused later) but holds no units.
        if (mCapacity != 0)
            mBuffer[0] = u'\0';
        mLength = 0;
        return;
    }
    // Buffers are reused but never shrunk, so capacity can be well above length + 1.
    if (mCapacity >= n + 1) {
        // The source may be part of this very buffer (e.g. assigning a suffix).
        std::memmove(mBuffer, text, n * sizeof(char16_t));
        mBuffer[n] = u'\0';
    } else {
        // A new block is filled before the old one goes, so an aliasing source stays valid.
        auto* block = static_cast<char16_t*>(HeapAllocate((size_t(n) + 1) * sizeof(char16_t)));
        if (block == nullptr)
            return; // reported by the heap; the old text is kept
        std::memcpy(block, text, n * sizeof(char16_t));
        block[n] = u'\0';
        if (mCapacity != 0)
            HeapFree(mBuffer);
        mBuffer = block;
        mCapacity = n + 1;
    }
    // Example: Assign(u"ab\0c", 4) copies 4 units, but the length becomes 2.
    mLength = TextLength(mBuffer);
}

String String::FromUtf8(std::string_view utf8)
{
    return String(std::u16string_view(Utf8ToUtf16(utf8)));
}

std::string String::ToUtf8() const
{
    return Utf16ToUtf8(View());
}

// Example: inserting "XY" at 1 into "abc" builds "aXYbc" (total 5), which needs capacity 6. A
// position equal to the length appends, and Append relies on this.
void String::Insert(_dword position, const char16_t* text, int32_t count)
{
    if (position > mLength)
        return;
    const _dword n = CountOf(text, count);
    if (n == 0)
        return;
    const _dword total = mLength + n;
    auto* block = static_cast<char16_t*>(HeapAllocate((size_t(total) + 1) * sizeof(char16_t)));
    if (block == nullptr)
        return;
    // Built in a fresh block: the inserted text may point into this string.
    std::memcpy(block, mBuffer, position * sizeof(char16_t));
    std::memcpy(block + position, text, n * sizeof(char16_t));
    std::memcpy(block + position + n, mBuffer + position, (mLength - position) * sizeof(char16_t));
    block[total] = u'\0';
    // The scratch block is always allocated first, even when the old buffer already has room.
    if (mCapacity >= total + 1) {
        // The owned buffer is big enough: keep it and drop the scratch block.
        std::memcpy(mBuffer, block, (size_t(total) + 1) * sizeof(char16_t));
        HeapFree(block);
    } else {
        if (mCapacity != 0)
            HeapFree(mBuffer);
        mBuffer = block;
        mCapacity = total + 1;
    }
    mLength = TextLength(mBuffer);
}

void String::InsertUnit(_dword position, char16_t unit)
{
    const char16_t text[2] = {unit, u'\0'};
    Insert(position, text, 1);
}

// The move covers available - n + 1 units so the terminator moves too. Example: "abcde", Remove(1,
// 2): available 4, n 2, "de\0" moves to index 1, giving "ade".
void String::Remove(_dword position, int32_t count)
{
    if (position >= mLength)
        return;
    const _dword available = mLength - position;
    const _dword n = (count < 0 || _dword(count) > available) ? available : _dword(count);
    if (n == 0)
        return;
    std::memmove(mBuffer + position, mBuffer + position + n, (available - n + 1) * sizeof(char16_t));
    mLength -= n;
}

void String::Append(const char16_t* text, int32_t count)
{
    Insert(mLength, text, count);
}

void String::AppendUnit(char16_t unit)
{
    InsertUnit(mLength, unit);
}

String& String::operator+=(const String& other)
{
    Append(other.mBuffer, int32_t(other.mLength));
    return *this;
}

String& String::operator+=(const char16_t* text)
{
    Append(text);
    return *this;
}

String& String::operator+=(char16_t unit)
{
    AppendUnit(unit);
    return *this;
}

// If no leading unit is in the set, i is 0 and Remove(0, 0) returns at once.
void String::TrimLeft(const char16_t* set, bool ignoreCase)
{
    _dword i = 0;
    while (i < mLength && InSet(mBuffer[i], set, ignoreCase))
        ++i;
    Remove(0, int32_t(i));
}

// Remove(end) cuts from `end` to the end; when end equals the length, Remove returns without
// change.
void String::TrimRight(const char16_t* set, bool ignoreCase)
{
    _dword end = mLength;
    while (end > 0 && InSet(mBuffer[end - 1], set, ignoreCase))
        --end;
    Remove(end);
}

void String::Trim(const char16_t* set, bool ignoreCase)
{
    // Trimming the right first leaves fewer units for the left trim's memmove to shift.
    TrimRight(set, ignoreCase);
    TrimLeft(set, ignoreCase);
}

void String::TrimUnitLeft(char16_t unit, bool ignoreCase)
{
    const char16_t set[2] = {unit, u'\0'};
    // A unit of 0 would give an empty set, so the call is skipped.
    if (unit != u'\0')
        TrimLeft(set, ignoreCase);
}

void String::TrimUnitRight(char16_t unit, bool ignoreCase)
{
    const char16_t set[2] = {unit, u'\0'};
    if (unit != u'\0')
        TrimRight(set, ignoreCase);
}

int32_t String::IndexOf(char16_t unit, bool ignoreCase) const
{
    if (unit == u'\0')
        return -1;
    for (_dword i = 0; i < mLength; ++i) {
        if (UnitsEqual(mBuffer[i], unit, ignoreCase))
            return int32_t(i);
    }
    return -1;
}

int32_t String::LastIndexOf(char16_t unit, bool ignoreCase) const
{
    if (unit == u'\0')
        return -1;
    // The loop counts i down from the length and reads i - 1, so the unsigned index never wraps
    // below 0.
    for (_dword i = mLength; i > 0; --i) {
        if (UnitsEqual(mBuffer[i - 1], unit, ignoreCase))
            return int32_t(i - 1);
    }
    return -1;
}

namespace {

// This is a plain scan that returns the first match at or after `from`. If `from` leaves no room
// for the needle, the loop body never runs.
int32_t FindText(const char16_t* haystack, _dword length, _dword from, const char16_t* needle, _dword needleLength,
                 bool ignoreCase)
{
    if (needleLength == 0 || needleLength > length)
        return -1;
    for (_dword i = from; i + needleLength <= length; ++i) {
        _dword k = 0;
        while (k < needleLength && UnitsEqual(haystack[i + k], needle[k], ignoreCase))
            ++k;
        if (k == needleLength)
            return int32_t(i);
    }
    return -1;
}

} // namespace

int32_t String::IndexOf(const char16_t* text, bool ignoreCase) const
{
    return FindText(mBuffer, mLength, 0, text, TextLength(text), ignoreCase);
}

bool String::StartsWith(const char16_t* text, bool ignoreCase) const
{
    const _dword n = TextLength(text);
    if (n == 0 || n > mLength)
        return false;
    for (_dword i = 0; i < n; ++i) {
        if (!UnitsEqual(mBuffer[i], text[i], ignoreCase))
            return false;
    }
    return true;
}

bool String::EndsWith(const char16_t* text, bool ignoreCase) const
{
    const _dword n = TextLength(text);
    if (n == 0 || n > mLength)
        return false;
    // `tail` starts at the last n units; n <= mLength was checked above, so this pointer stays in
    // range.
    const char16_t* tail = mBuffer + (mLength - n);
    for (_dword i = 0; i < n; ++i) {
        if (!UnitsEqual(tail[i], text[i], ignoreCase))
            return false;
    }
    return true;
}

bool String::FirstUnitIs(char16_t unit, bool ignoreCase) const
{
    return mLength > 0 && UnitsEqual(mBuffer[0], unit, ignoreCase);
}

// Matches never overlap. Example: "aaa" with find "aa" and replacement "b": the match at 0 moves
// `from` to 2, no further match is found, and the result is "ba".
void String::Replace(const char16_t* find, const char16_t* replacement, bool ignoreCase)
{
    const _dword findLength = TextLength(find);
    if (findLength == 0 || mLength == 0)
        return;
    int32_t at = FindText(mBuffer, mLength, 0, find, findLength, ignoreCase);
    if (at < 0)
        return;
    // The replacement may itself be part of this string, so it is copied first.
    const std::u16string with(replacement != nullptr ? replacement : u"");
    std::u16string result;
    result.reserve(mLength);
    _dword from = 0;
    while (at >= 0) {
        result.append(mBuffer + from, _dword(at) - from);
        result.append(with);
        from = _dword(at) + findLength;
        // The search resumes in the unchanged buffer after the match, so replacement text is never
        // searched.
        at = FindText(mBuffer, mLength, from, find, findLength, ignoreCase);
    }
    result.append(mBuffer + from, mLength - from);
    // Assign reuses the owned buffer when the result fits and allocates otherwise.
    Assign(result.data(), int32_t(result.size()));
}

void String::ReplaceUnit(char16_t from, char16_t to, bool ignoreCase)
{
    if (mCapacity == 0)
        return; // the shared empty text holds nothing to replace
    for (_dword i = 0; i < mLength; ++i) {
        if (UnitsEqual(mBuffer[i], from, ignoreCase))
            mBuffer[i] = to;
    }
    mLength = TextLength(mBuffer); // a replacement by 0 shortens the text
}

// This changes units in place; on the shared empty text the length is 0, so nothing is written.
void String::ToLower()
{
    for (_dword i = 0; i < mLength; ++i)
        mBuffer[i] = FoldLower(mBuffer[i]);
}

String String::Lower() const
{
    String result(*this);
    result.ToLower();
    return result;
}

// Example: Sub(1, 10) on "hello": available 4, count clamped to 4, giving "ello".
String String::Sub(_dword position, int32_t count) const
{
    if (position >= mLength)
        return String();
    const _dword available = mLength - position;
    const _dword n = (count < 0 || _dword(count) > available) ? available : _dword(count);
    return String(mBuffer + position, int32_t(n));
}

// Both sides must be terminated, and comparison stops at the first zero. A proper prefix compares
// less, because 0 is the smallest unit. Order uses the folded values, so ignoring case "A"
// compares greater than "_" (0x61 > 0x5F).
int String::Compare(const char16_t* other, bool ignoreCase) const
{
    const char16_t* a = mBuffer;
    const char16_t* b = other != nullptr ? other : u"";
    for (;; ++a, ++b) {
        const char16_t ca = ignoreCase ? FoldLower(*a) : *a;
        const char16_t cb = ignoreCase ? FoldLower(*b) : *b;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == u'\0')
            return 0;
    }
}

_dword String::KeyHash() const
{
    return kavex::KeyHash(mBuffer, int32_t(mLength));
}

_dword String::Hash31() const
{
    return kavex::Hash31(mBuffer, int32_t(mLength));
}

_dword String::LaneSum() const
{
    return kavex::LaneSum(mBuffer, int32_t(mLength));
}

String operator+(const String& a, const String& b)
{
    String result(a);
    result += b;
    return result;
}

String operator+(const String& a, const char16_t* b)
{
    String result(a);
    result += b;
    return result;
}

String operator+(const char16_t* a, const String& b)
{
    String result(a);
    result += b;
    return result;
}

// Equality goes through Compare, so it matches up to the first terminator of each text.
bool operator==(const String& a, const String& b)
{
    return a.Compare(b.Text()) == 0;
}

bool operator==(const String& a, const char16_t* b)
{
    return a.Compare(b) == 0;
}

bool operator<(const String& a, const String& b)
{
    return a.Compare(b.Text()) < 0;
}

// Each folded unit is mixed into two running words: s takes c XOR (s + t), and t takes c + s + 33t
// + 3. Only s is returned, so an empty text returns the initial s.
_dword KeyHash(const char16_t* text, int32_t length)
{
    const _dword n = CountOf(text, length);
    _dword s = 0x7FED7FEDu;
    _dword t = 0xEEEEEEEEu;
    for (_dword i = 0; i < n; ++i) {
        const _dword c = HashUnit(text[i]);
        s = c ^ (s + t);
        t = c + s + 33u * t + 3u;
    }
    return s;
}

// This is a polynomial hash with 32-bit wraparound. Example: "AB" gives 31·65 + 66 = 2081, and
// "ab" gives the same value.
_dword Hash31(const char16_t* text, int32_t length)
{
    const _dword n = CountOf(text, length);
    _dword h = 0;
    for (_dword i = 0; i < n; ++i)
        h = 31u * h + HashUnit(text[i]);
    return h;
}

// Unit i adds its low byte to lane i % 4. Example: "ABCDE" gives lane0 0x41 + 0x45 = 0x86, lanes
// 1–3 0x42, 0x43, 0x44, and the result is 0x44434286.
_dword LaneSum(const char16_t* text, int32_t length)
{
    const _dword n = CountOf(text, length);
    _dword sums[4] = {0, 0, 0, 0};
    for (_dword i = 0; i < n; ++i)
        sums[i % 4] += HashUnit(text[i]) & 0xFFu;
    // The lanes overlap once a sum passes 8 bits; they are ORed on purpose, as
    // stored values depend on exactly this form.
    return sums[0] | (sums[1] << 8) | (sums[2] << 16) | (sums[3] << 24);
}

} // namespace kavex
