/*
 * Turns page text into a flat list of start-tag elements in one forward pass that cannot fail.
 * ParseHtml finds each "<", skips comments, declarations and end tags, lower-cases the tag name
 * and hands the rest of the tag to ReadAttributes. For script and style it copies the raw text up
 * to the matching end tag, found with FindCaseless. Attribute values pass through
 * DecodeReferences, which turns numeric references into UTF-8 with AppendUtf8. FrameSources and
 * ExternalScripts then filter the finished element list, and Attribute looks up one attribute by
 * name.
 */
#include "ui/headless/HtmlDocument.h"

#include <cstdlib>

namespace kavex::ui {

namespace {

// Compared against the lower-cased type attribute, so it must stay lower case itself.
constexpr const char* _EXTERNAL_SCRIPT_TYPE = "text/x-kavex-external";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII only, so the bytes of UTF-8 sequences pass through unchanged.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        c = AsciiLower(c);
    }
    return text;
}

// Encodes one code point as one to four UTF-8 bytes; for example U+00E9 gives 0xC3 0xA9 (0xE9 >> 6
// is 3, and 0xE9 & 0x3F is 0x29).
void AppendUtf8(std::string* out, unsigned long code) {
    // References to surrogates, zero or beyond the code space become U+FFFD,
    // as browsers do.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Decodes the five named references listed here and decimal or hex numeric ones, and copies
// anything else byte for byte, so "&copy;" or "&amp" without its semicolon stay as written.
std::string DecodeReferences(const std::string& raw) {
    // Each name includes its semicolon, so a match also consumes it.
    static const std::pair<const char*, const char*> _NAMED[] = {
        {"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"quot;", "\""}, {"apos;", "'"}, {"nbsp;", "\xC2\xA0"}};
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            out.push_back(raw[i++]);
            continue;
        }
        bool done = false;
        for (const auto& [name, text] : _NAMED) {
            if (raw.compare(i + 1, std::char_traits<char>::length(name), name) == 0) {
                out += text;
                i += 1 + std::char_traits<char>::length(name);
                done = true;
                break;
            }
        }
        // Example: "&#x41;" is hex, so its digits start three past the "&"; the number "41" reads
        // as 0x41 and becomes "A". "&#;" has no digits and stays text.
        if (!done && i + 2 < raw.size() && raw[i + 1] == '#') {
            bool hex = raw[i + 2] == 'x' || raw[i + 2] == 'X';
            size_t digits = i + (hex ? 3 : 2);
            size_t end = raw.find(';', digits);
            // Only short, well-formed references are decoded; anything else stays as text.
            if (end != std::string::npos && end > digits && end - digits <= 8) {
                std::string number = raw.substr(digits, end - digits);
                char* stop = nullptr;
                unsigned long code = std::strtoul(number.c_str(), &stop, hex ? 16 : 10);
                // The whole digit run must be consumed: in "&#12a;" stop lands on "a", so the
                // reference is copied as text.
                if (stop != nullptr && *stop == '\0') {
                    AppendUtf8(&out, code);
                    i = end + 1;
                    done = true;
                }
            }
        }
        if (!done) {
            out.push_back(raw[i++]);
        }
    }
    return out;
}

// Reads the attributes of a start tag from `pos` up to its ">"; returns the
// position after the tag (the end of the text when the tag never closes).
size_t ReadAttributes(const std::string& html, size_t pos, HtmlElement* element) {
    const size_t size = html.size();
    while (pos < size) {
        // Slashes are skipped like spaces, so "<br/>" and "<a / href=x>" both read cleanly.
        while (pos < size && (IsSpace(html[pos]) || html[pos] == '/')) {
            ++pos;
        }
        if (pos >= size) {
            break;
        }
        if (html[pos] == '>') {
            return pos + 1;
        }
        size_t nameStart = pos;
        // A bare name such as "disabled" ends here and is kept with an empty value.
        while (pos < size && !IsSpace(html[pos]) && html[pos] != '=' && html[pos] != '>' && html[pos] != '/') {
            ++pos;
        }
        std::string name = AsciiLower(html.substr(nameStart, pos - nameStart));
        while (pos < size && IsSpace(html[pos])) {
            ++pos;
        }
        std::string value;
        if (pos < size && html[pos] == '=') {
            ++pos;
            while (pos < size && IsSpace(html[pos])) {
                ++pos;
            }
            if (pos < size && (html[pos] == '"' || html[pos] == '\'')) {
                char quote = html[pos++];
                size_t end = html.find(quote, pos);
                // An unclosed quote takes the value to the end of the text.
                if (end == std::string::npos) {
                    end = size;
                }
                value = html.substr(pos, end - pos);
                pos = end < size ? end + 1 : size;
            } else {
                size_t valueStart = pos;
                // Unquoted values end only at whitespace or ">", so "/" and quote characters stay
                // in them.
                while (pos < size && !IsSpace(html[pos]) && html[pos] != '>') {
                    ++pos;
                }
                value = html.substr(valueStart, pos - valueStart);
            }
        }
        // Duplicate names are all kept in order; Attribute returns the first.
        if (!name.empty()) {
            element->attributes.emplace_back(std::move(name), DecodeReferences(value));
        }
    }
    return size;
}

// Matches ignoring ASCII case; the needle must already be lower case, since only the text is
// lowered.
size_t FindCaseless(const std::string& text, const std::string& lowerNeedle, size_t from) {
    for (size_t i = from; i + lowerNeedle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < lowerNeedle.size() && AsciiLower(text[i + k]) == lowerNeedle[k]) {
            ++k;
        }
        if (k == lowerNeedle.size()) {
            return i;
        }
    }
    return std::string::npos;
}

} // namespace

// Exact comparison: attribute names are stored in lower case, so callers must pass lower-case
// names.
const std::string* HtmlElement::Attribute(const std::string& name) const {
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Sources are returned raw, not resolved against the document's address.
std::vector<std::string> HtmlDocument::FrameSources() const {
    std::vector<std::string> sources;
    for (const HtmlElement& element : elements) {
        if (element.tag != "iframe" && element.tag != "frame") {
            continue;
        }
        const std::string* src = element.Attribute("src");
        if (src != nullptr && !src->empty()) {
            sources.push_back(*src);
        }
    }
    return sources;
}

std::vector<std::string> HtmlDocument::ExternalScripts() const {
    std::vector<std::string> scripts;
    for (const HtmlElement& element : elements) {
        // Only script elements are considered; the type matches in any case, and the script text
        // is returned without reference decoding.
        const std::string* type = element.tag == "script" ? element.Attribute("type") : nullptr;
        if (type != nullptr && AsciiLower(*type) == _EXTERNAL_SCRIPT_TYPE) {
            scripts.push_back(element.text);
        }
    }
    return scripts;
}

HtmlDocument ParseHtml(const std::string& html) {
    HtmlDocument document;
    const size_t size = html.size();
    size_t pos = 0;
    while (pos < size) {
        size_t open = html.find('<', pos);
        // A "<" as the last character cannot start a tag, so scanning stops.
        if (open == std::string::npos || open + 1 >= size) {
            break;
        }
        pos = open + 1;
        if (html.compare(pos, 3, "!--") == 0) {
            size_t end = html.find("-->", pos + 3);
            pos = end == std::string::npos ? size : end + 3;
            continue;
        }
        char first = html[pos];
        if (first == '!' || first == '?' || first == '/') {
            // Declarations, processing instructions and end tags carry nothing we read.
            size_t end = html.find('>', pos);
            pos = end == std::string::npos ? size : end + 1;
            continue;
        }
        if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
            // pos already sits one past the "<", so the scan resumes with the next character.
            continue; // a lone "<" in text
        }
        size_t nameEnd = pos;
        while (nameEnd < size && !IsSpace(html[nameEnd]) && html[nameEnd] != '>' && html[nameEnd] != '/') {
            ++nameEnd;
        }
        HtmlElement element;
        element.tag = AsciiLower(html.substr(pos, nameEnd - pos));
        pos = ReadAttributes(html, nameEnd, &element);
        // An unclosed script or style element takes everything to the end of the page as its text.
        // The end tag is matched without case, so "</SCRIPT>" closes "<script>".
        if (element.tag == "script" || element.tag == "style") {
            // Raw text: markup inside a script is not markup.
            size_t end = FindCaseless(html, "</" + element.tag, pos);
            size_t textEnd = end == std::string::npos ? size : end;
            element.text = html.substr(pos, textEnd - pos);
            if (end == std::string::npos) {
                pos = size;
            } else {
                size_t close = html.find('>', end);
                pos = close == std::string::npos ? size : close + 1;
            }
        }
        document.elements.push_back(std::move(element));
    }
    return document;
}

} // namespace kavex::ui
