#include "script/ScriptText.h"

#include "common/StringEncoding.h"

namespace kavex {

namespace {

// Precompiled chunks of the script engine start with the escape byte.
constexpr char _BYTECODE_SIGNATURE = '\x1B';

} // namespace

std::string_view ScriptWholeCharacters(std::string_view utf8) {
    return utf8.substr(0, utf8.size() - Utf8CutTailLength(utf8));
}

String ScriptTextFromUtf8(std::string_view utf8) { return String(Utf8ToUtf16(ScriptWholeCharacters(utf8))); }

std::string_view ScriptSourceAsUtf8(std::string_view bytes, std::string& converted) {
    if (bytes.empty() || bytes[0] == _BYTECODE_SIGNATURE) {
        return bytes;
    }
    _dword mark = 0;
    // Valid UTF-8 goes to the compiler untouched: the compiler skips a mark itself.
    if (DetectTextEncoding(bytes, &mark) == TextEncoding::Utf8) {
        return bytes;
    }
    converted = TextFileToUtf8(bytes);
    return converted;
}

} // namespace kavex
