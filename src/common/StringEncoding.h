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

} // namespace kavex
