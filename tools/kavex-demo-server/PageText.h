// Text forms the demo pages need: escapes for HTML, for script literals and
// for the server information JSON, and the page templates.
#pragma once

#include <map>
#include <string>

#include "common/HtmlText.h"

namespace kavex::demo {

// &, <, >, " and ' as character references (the program's own escape).
using kavex::HtmlEscape;

// A double-quoted literal that reads the same in JavaScript and in the
// headless engine's call scripts. Everything outside printable ASCII, and
// the characters that could end the literal or the script element, become
// \uXXXX escapes, so the literal is safe inside a <script> element.
std::string ScriptLiteral(const std::string& utf8);

// A JSON string of printable ASCII only: other characters, and the brackets
// and braces, become \uXXXX escapes. The program's server-list reader cuts
// the text at the first "[" and at each ",{" before it parses anything, and
// keeps names in a form that turns raw bytes into single characters; escaped
// text passes both intact.
std::string JsonString(const std::string& utf8);

// Percent-decoding of a query or cookie value ("+" is a blank).
std::string UrlDecode(const std::string& text);
std::string UrlEncode(const std::string& text);

// Replaces "{{name}}" by the HTML-escaped value and "{{{name}}}" by the
// value as it is (for markup and literals the server built itself). Names
// without a value give the empty text.
std::string FillTemplate(const std::string& page, const std::map<std::string, std::string>& values);

} // namespace kavex::demo
