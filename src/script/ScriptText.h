// Text crossing between scripts and native code.
//
// Inside the script engine a text is a string of UTF-8 bytes; natively it is
// UTF-16. Both directions use standard UTF-8 (common/StringEncoding.h), so an
// emoji or a CJK Extension B character a script hands over arrives whole.
// One rule of the script engine stays, and only here: a script that cuts a
// text with string.sub can cut its last character in two, and that cut
// character is left out rather than shown as U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "common/String.h"

namespace kavex {

// The bytes up to the last whole character (a cut character at the end left out).
std::string_view ScriptWholeCharacters(std::string_view utf8);
// A text a script handed over, decoded under the rule above.
String ScriptTextFromUtf8(std::string_view utf8);

// The bytes of a script source as the compiler takes them: precompiled chunks
// as they are, source text in UTF-8 whatever the operator saved it in (UTF-16
// with its mark, UTF-8, or the legacy GB18030). `converted` receives the
// UTF-8 copy when one was needed; the result views either it or `bytes`.
std::string_view ScriptSourceAsUtf8(std::string_view bytes, std::string& converted);

} // namespace kavex
