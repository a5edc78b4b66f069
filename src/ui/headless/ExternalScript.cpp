/*
 * Parses the headless page script into a list of method calls by hand-written recursive descent
 * over the UTF-8 bytes: ScriptParser keeps one byte position into the borrowed text and each Parse
 * method advances it past what it accepts or stops at the first byte it cannot accept. Parse
 * repeats ParseCall, which reads the object path, the method name and the argument list through
 * ParseLiteral, ParseNumber and ParseString. ParseExternalScript runs one parser per script, keeps
 * every call or none, and reports the position the parser stopped at as the error offset.
 */
#include "ui/headless/ExternalScript.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "common/StringEncoding.h"

namespace kavex::ui {

namespace {

// Holds a reference to the text, so the parser must not outlive the string it was given;
// ParseExternalScript keeps both on its own stack.
class ScriptParser {
public:
    explicit ScriptParser(const std::string& text) : mText(text) {}

    // Calls are appended as they parse, so on failure the vector holds the calls before the error;
    // ParseExternalScript discards them. A text of only separators, comments or nothing gives true
    // with no calls.
    bool Parse(std::vector<ExternalScriptCall>* calls) {
        while (true) {
            SkipSeparators();
            if (mPos >= mText.size()) {
                return true;
            }
            ExternalScriptCall call;
            if (!ParseCall(&call)) {
                return false;
            }
            calls->push_back(std::move(call));
            // After a call only blanks, a comment, ";" or a line end may follow.
            SkipBlanks();
            // Two calls on one line without ";" fail here: in "a() b()" the parser stops at the
            // "b".
            if (mPos < mText.size() && mText[mPos] != ';' && mText[mPos] != '\n' && mText[mPos] != '\r') {
                return false;
            }
        }
    }

    size_t Position() const { return mPos; }

private:
    static bool IsIdentStart(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    }
    static bool IsIdentPart(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

    // Spaces, tabs and comments, but not line ends.
    void SkipBlanks() {
        // A comment stops before its line end, so the newline is still there to end the call for
        // Parse or SkipSeparators.
        while (mPos < mText.size()) {
            char c = mText[mPos];
            if (c == ' ' || c == '\t' || c == '\f') {
                ++mPos;
            } else if (mText.compare(mPos, 2, "//") == 0) {
                size_t end = mText.find('\n', mPos);
                mPos = end == std::string::npos ? mText.size() : end;
            } else {
                return;
            }
        }
    }

    void SkipSeparators() {
        while (true) {
            SkipBlanks();
            if (mPos < mText.size() && (mText[mPos] == ';' || mText[mPos] == '\n' || mText[mPos] == '\r')) {
                ++mPos;
            } else {
                return;
            }
        }
    }

    // Blanks and line ends inside a call's parentheses.
    void SkipSpace() {
        while (true) {
            SkipBlanks();
            if (mPos < mText.size() && (mText[mPos] == '\n' || mText[mPos] == '\r')) {
                ++mPos;
            } else {
                return;
            }
        }
    }

    bool ParseIdentifier(std::string* name) {
        if (mPos >= mText.size() || !IsIdentStart(mText[mPos])) {
            return false;
        }
        size_t start = mPos;
        while (mPos < mText.size() && IsIdentPart(mText[mPos])) {
            ++mPos;
        }
        *name = mText.substr(start, mPos - start);
        return true;
    }

    // "x()", "external.x()" and "window.external.x()" pass; "foo.x()" or "window.x()" fail once
    // the whole dotted path is read, and only the last name becomes the method.
    bool ParseCall(ExternalScriptCall* call) {
        std::string name;
        if (!ParseIdentifier(&name)) {
            return false;
        }
        // The object path before the method: "window.external." or "external.".
        std::vector<std::string> path{name};
        while (mPos < mText.size() && mText[mPos] == '.') {
            ++mPos;
            if (!ParseIdentifier(&name)) {
                return false;
            }
            path.push_back(name);
        }
        bool validPath = path.size() == 1 || (path.size() == 2 && path[0] == "external") ||
                         (path.size() == 3 && path[0] == "window" && path[1] == "external");
        if (!validPath) {
            return false;
        }
        call->method = String::FromUtf8(path.back());
        SkipBlanks();
        if (mPos >= mText.size() || mText[mPos] != '(') {
            return false;
        }
        ++mPos;
        SkipSpace();
        // An empty list right after "(" is accepted here; a "," followed by ")" is not, because
        // the loop below then asks for a literal.
        if (mPos < mText.size() && mText[mPos] == ')') {
            ++mPos;
            return true;
        }
        while (true) {
            Variable value;
            if (!ParseLiteral(&value)) {
                return false;
            }
            call->arguments.push_back(std::move(value));
            SkipSpace();
            if (mPos >= mText.size()) {
                return false;
            }
            if (mText[mPos] == ')') {
                ++mPos;
                return true;
            }
            if (mText[mPos] != ',') {
                return false;
            }
            ++mPos;
            SkipSpace();
        }
    }

    bool ParseLiteral(Variable* value) {
        if (mPos >= mText.size()) {
            return false;
        }
        char c = mText[mPos];
        if (c == '"' || c == '\'') {
            std::u16string text;
            if (!ParseString(&text)) {
                return false;
            }
            value->SetText(String(text));
            return true;
        }
        // A sign or leading dot counts as the start of a number; any other word must be one of the
        // four keywords, so a bare name such as "NaN" is a syntax error.
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
            return ParseNumber(value);
        }
        std::string word;
        if (!ParseIdentifier(&word)) {
            return false;
        }
        if (word == "true" || word == "false") {
            value->SetBool(word == "true");
            return true;
        }
        if (word == "null" || word == "undefined") {
            value->Reset();
            return true;
        }
        return false;
    }

    // strtod decides how far the number reaches, and mPos moves by exactly that many bytes. "42"
    // and "-5" become int32, "1.0", "1e3" and "3000000000" become double; a value too large for a
    // double (ERANGE) is a syntax error.
    bool ParseNumber(Variable* value) {
        const char* start = mText.c_str() + mPos;
        char* end = nullptr;
        errno = 0;
        double number = std::strtod(start, &end);
        if (end == start || errno == ERANGE) {
            return false;
        }
        std::string token(start, static_cast<size_t>(end - start));
        mPos += token.size();
        bool whole = token.find_first_of(".eE") == std::string::npos;
        if (whole && number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
            value->SetInt32(static_cast<int32_t>(number));
        } else {
            value->SetDouble(number);
        }
        return true;
    }

    // The page's bytes are UTF-8; a \u escape is one UTF-16 unit, so an
    // escaped surrogate pair (two escapes) joins into one character.
    bool ParseString(std::u16string* out) {
        char quote = mText[mPos++];
        std::string bytes;
        auto flush = [&]() {
            *out += Utf8ToUtf16(bytes);
            bytes.clear();
        };
        while (mPos < mText.size()) {
            char c = mText[mPos++];
            if (c == quote) {
                flush();
                return true;
            }
            if (c == '\n' || c == '\r') {
                return false; // strings do not span lines
            }
            if (c != '\\') {
                bytes.push_back(c);
                continue;
            }
            if (mPos >= mText.size()) {
                return false;
            }
            char escape = mText[mPos++];
            switch (escape) {
            case 'n': bytes.push_back('\n'); break;
            case 'r': bytes.push_back('\r'); break;
            case 't': bytes.push_back('\t'); break;
            case 'u': {
                if (mPos + 4 > mText.size()) {
                    return false;
                }
                std::string hex = mText.substr(mPos, 4);
                char* stop = nullptr;
                unsigned long code = std::strtoul(hex.c_str(), &stop, 16);
                if (stop == nullptr || *stop != '\0') {
                    return false;
                }
                mPos += 4;
                // Flushing first keeps the pending bytes ahead of the escaped unit in the output.
                flush();
                out->push_back(static_cast<char16_t>(code));
                break;
            }
            // Any other escaped character stands for itself, which is how \\, \" and \' yield a
            // backslash or quote.
            default: bytes.push_back(escape); break;
            }
        }
        return false;
    }

    const std::string& mText;
    size_t mPos = 0;
};

} // namespace

// The error offset is the byte where the parser stopped, for example 4 for "a() b()".
bool ParseExternalScript(const std::string& script, std::vector<ExternalScriptCall>* calls, size_t* errorOffset) {
    ScriptParser parser(script);
    std::vector<ExternalScriptCall> parsed;
    if (!parser.Parse(&parsed)) {
        if (errorOffset != nullptr) {
            *errorOffset = parser.Position();
        }
        calls->clear();
        return false;
    }
    *calls = std::move(parsed);
    return true;
}

} // namespace kavex::ui
