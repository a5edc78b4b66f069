#include "PageText.h"

#include <cstdio>

#include "common/String.h"

namespace kavex::demo {

namespace {

void AppendUnitEscape(std::string& out, unsigned unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit & 0xFFFFu);
    out += buffer;
}

// Escapes every UTF-16 unit that `keep` refuses.
template <typename Keep>
std::string EscapedUnits(const std::string& utf8, Keep keep) {
    String wide = String::FromUtf8(utf8);
    std::string out = "\"";
    for (_dword i = 0; i < wide.Length(); ++i) {
        const unsigned unit = wide.Text()[i];
        // Quote and backslash get a backslash escape before keep is asked, so no filter can let
        // them through raw.
        if (unit == '"' || unit == '\\') {
            out += '\\';
            out += char(unit);
        } else if (unit >= 0x20 && unit < 0x7F && keep(char(unit))) {
            out += char(unit);
        } else {
            AppendUnitEscape(out, unit);
        }
    }
    out += '"';
    return out;
}

// Returns -1 for a non-hex character, so UrlDecode copies a malformed "%" unchanged.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string ScriptLiteral(const std::string& utf8) {
    return EscapedUnits(utf8, [](char c) { return c != '<' && c != '>' && c != '&' && c != '\''; });
}

std::string JsonString(const std::string& utf8) {
    return EscapedUnits(utf8, [](char c) { return c != '[' && c != ']' && c != '{' && c != '}'; });
}

std::string UrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // For example, "%e9" gives the single byte 0xE9; decoded bytes are not checked as
            // UTF-8.
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string UrlEncode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Each other byte becomes %XX with uppercase digits, so each byte of a multibyte character is
    // escaped separately.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string FillTemplate(const std::string& page, const std::map<std::string, std::string>& values) {
    std::string out;
    size_t at = 0;
    while (true) {
        size_t open = page.find("{{", at);
        if (open == std::string::npos) break;
        // A "{{{" opening needs a "}}}" closing, and its value skips HtmlEscape.
        const bool raw = page.compare(open, 3, "{{{") == 0;
        const size_t nameStart = open + (raw ? 3 : 2);
        const size_t close = page.find(raw ? "}}}" : "}}", nameStart);
        // With no closing, scanning stops, and the rest of the page, braces included, is copied
        // unchanged.
        if (close == std::string::npos) break;
        out.append(page, at, open - at);
        auto found = values.find(page.substr(nameStart, close - nameStart));
        if (found != values.end()) out += raw ? found->second : HtmlEscape(found->second);
        at = close + (raw ? 3 : 2);
    }
    out.append(page, at, std::string::npos);
    return out;
}

} // namespace kavex::demo
