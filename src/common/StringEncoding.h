// Conversions between UTF-16, UTF-8 and the system code page (UTF-8 here).
#pragma once

#include <string>
#include <string_view>

#include "common/String.h"

namespace kavex {

// Whole-text conversions with the engine's rules (each UTF-16 unit encoded on
// its own; malformed UTF-8 lead bytes skipped; a cut sequence dropped).
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);

// Buffer forms. Each takes the source and its length in units or bytes
// (_COUNT_TO_END: up to the terminator) and a destination with its capacity
// in units or bytes, terminator included. The result is the output length
// without the terminator; `truncated` (optional) tells whether the output was
// cut to fit. The output is always terminated when the capacity is at least 1.
// Conversions never fail; they truncate.

// Engine UTF-8: every UTF-16 unit on its own (below 0x80: 1 byte, below
// 0x800: 2, otherwise 3; surrogate pairs are not combined). Stops before a
// unit whose bytes would reach the capacity. A null source is reported
// ("str != _null") and gives 0.
_dword Utf16ToUtf8(const char16_t* source, int32_t sourceLength, char* destination, _dword capacity,
                   bool* truncated = nullptr);
// Engine UTF-8 decoding: 110xxxxx takes 2 bytes, 1110xxxx takes 3, any other
// byte with the top bit set is skipped on its own; continuation bytes are not
// checked; a sequence cut by the end of the input is dropped. At most
// capacity - 1 units are written.
_dword Utf8ToUtf16(const char* source, int32_t sourceLength, char16_t* destination, _dword capacity,
                   bool* truncated = nullptr);

// The system code page, which is standard UTF-8 on this platform: surrogate
// pairs are combined, and malformed input (unpaired surrogates, bad byte
// sequences) becomes U+FFFD. Output is cut at a character boundary at
// capacity - 1.
_dword Utf16ToAnsi(const char16_t* source, int32_t sourceLength, char* destination, _dword capacity,
                   bool* truncated = nullptr);
_dword AnsiToUtf16(const char* source, int32_t sourceLength, char16_t* destination, _dword capacity,
                   bool* truncated = nullptr);

// The same conversions into a new terminated block from the engine heap (free
// it with HeapFree); null when the heap refuses. `length` (optional) receives
// the output length without the terminator.
char* Utf16ToUtf8Allocate(const char16_t* source, int32_t sourceLength, _dword* length = nullptr);
char16_t* Utf8ToUtf16Allocate(const char* source, int32_t sourceLength, _dword* length = nullptr);
char* Utf16ToAnsiAllocate(const char16_t* source, int32_t sourceLength, _dword* length = nullptr);
char16_t* AnsiToUtf16Allocate(const char* source, int32_t sourceLength, _dword* length = nullptr);

// Whole-text forms of the system code page conversions.
std::string Utf16ToAnsi(std::u16string_view text);
std::u16string AnsiToUtf16(std::string_view bytes);

} // namespace kavex
