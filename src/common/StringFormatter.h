// StringFormatter: the engine's printf over UTF-16 text.
//
// Conversions: `%ls` (also `%S`, `%ws`) a const char16_t* text, `%s` (also
// `%hs`) a const char* UTF-8 text converted to UTF-16, `%c` one UTF-16 unit,
// `%d %i %u %x %X %o` with the length modifiers `hh h l ll j z t` (and `I64`,
// `I32`, `I`), `%f %F %e %E %g %G %a %A` (with `L` for long double), `%p`,
// `%%`. Flags `- + space # 0`, width and precision (either may be `*`) and
// positional arguments (`%2$ls`, `%*3$d`) work as in C. A null text prints
// "(null)". `%n` is accepted but never writes through its pointer.
//
// Results longer than the target are cut, never an error.
#pragma once

#include <cstdarg>

#include "common/String.h"

namespace kavex {

class StringFormatter {
public:
    // Size in units of the internal buffer of Format / FormatV; results are cut at 8191 units.
    static constexpr _dword _FORMAT_BUFFER_UNITS = 8192;

    static String Format(const char16_t* format, ...);
    static String FormatV(const char16_t* format, va_list arguments);

    // Formats into `buffer` (size in units, including the terminator), cuts
    // the result to fit, forces buffer[size - 1] to 0 and returns the text.
    static String FormatBuffer(char16_t* buffer, _dword size, const char16_t* format, ...);
    static String FormatBufferV(char16_t* buffer, _dword size, const char16_t* format, va_list arguments);

    // The core: writes at most size - 1 units plus a terminator and returns
    // the number of units written (without the terminator). Size 0 writes nothing.
    static _dword FormatInto(char16_t* buffer, _dword size, const char16_t* format, va_list arguments);
};

} // namespace kavex
