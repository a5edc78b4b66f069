// Conversions between the program's UTF-16 text and the bytes at its borders.
//
// Every border speaks standard UTF-8 (RFC 3629): the web engine, JSON, HTTP,
// cookies, URLs, file names, desktop files, the script host and the system
// code page, which is UTF-8 here. Encoding, a surrogate pair becomes one
// 4-byte sequence and an unpaired surrogate becomes U+FFFD. Decoding, a 4-byte
// sequence becomes a surrogate pair, and every malformed sequence (a byte that
// starts nothing, an overlong form, an encoded surrogate, a value above
// U+10FFFF, a sequence cut short) becomes one U+FFFD per maximal ill-formed
// part, as the Unicode standard recommends. So no malformed input can decode
// to a '/', a '.' or a zero that would end the text early.
//
// Text files an operator writes are read in what their bytes say: UTF-16 with
// its mark, UTF-8 when the bytes are valid UTF-8, else GB18030, the legacy
// code page of the players' systems. Whatever the program writes is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "common/String.h"

namespace kavex {

// Whole-text conversions.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);

// Buffer forms. Each takes the source and its length in units or bytes
// (_COUNT_TO_END: up to the terminator) and a destination with its capacity
// in units or bytes, terminator included. The result is the output length
// without the terminator; `truncated` (optional) tells whether the output was
// cut to fit, which always happens at a character boundary (never inside a
// sequence or a surrogate pair). The output is always terminated when the
// capacity is at least 1. Conversions never fail; they truncate. A null
// source gives 0; Utf16ToUtf8 also reports it ("str != _null").
_dword Utf16ToUtf8(const char16_t* source, int32_t sourceLength, char* destination, _dword capacity,
                   bool* truncated = nullptr);
_dword Utf8ToUtf16(const char* source, int32_t sourceLength, char16_t* destination, _dword capacity,
                   bool* truncated = nullptr);

// The system code page: the same conversions, except that a zero converted
// from the end of the source is not counted in the length, like a terminator
// the conversion produced itself.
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

// True when the bytes are valid UTF-8 throughout (zero bytes included).
bool IsValidUtf8(std::string_view bytes);
// The bytes at the end that begin a character the text does not finish: a
// lead byte and the continuation bytes that may follow it, short of the
// length the lead announces. 0 when the text ends on a whole character.
size_t Utf8CutTailLength(std::string_view bytes);

// GB18030 (a superset of GBK and GB2312) to UTF-16; a malformed byte becomes
// U+FFFD and decoding goes on with the next one.
std::u16string Gb18030ToUtf16(std::string_view bytes);

// Text files.
enum class TextEncoding { Unknown, Utf16, Utf16BigEndian, Utf8, Gb18030 };

// What the bytes of a text file are, and how many bytes of byte order mark
// lead them:
//   FF FE                            UTF-16 little endian, mark 2
//   FE FF                            UTF-16 big endian, mark 2
//   EF BB BF                         UTF-8, mark 3
//   byte 0 not 0 and byte 1 is 0     UTF-16 little endian without a mark
//   valid UTF-8 (empty text too)     UTF-8
//   anything else                    GB18030
TextEncoding DetectTextEncoding(std::string_view bytes, _dword* markLength = nullptr);
// Decodes bytes in the given encoding (no mark expected); UTF-16 ignores an
// odd last byte.
std::u16string DecodeText(std::string_view bytes, TextEncoding encoding);
// A whole text file in UTF-8, its mark left out: the form the script engine
// compiles. Valid UTF-8 comes back as it is.
std::string TextFileToUtf8(std::string_view bytes);

} // namespace kavex
