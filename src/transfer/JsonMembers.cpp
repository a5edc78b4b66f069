/*
 * Validates a JSON text once with simdjson's document parser, then reads single members from the
 * kept copy with its on-demand parser. Each Read or HasMember call iterates that copy again from
 * its start. Parse must succeed first: it sets mValid, which every reader checks before touching
 * the text. Values come out either decoded, with simdjson resolving every escape and the bytes
 * converted through the system code page, or raw through RawForm. Numbers are returned as their
 * literal token in both forms.
 */
#include "transfer/JsonMembers.h"

#include <simdjson.h>

#include <optional>

#include "common/StringEncoding.h"

namespace kavex {

namespace {

// The size of the UTF-16 buffer that CodePageText converts into.
constexpr _dword _DECODED_CAPACITY = 1024; // 1023 characters and the terminator

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Removes the spaces, tabs and line ends at the end of a raw token, so "12 \n" becomes "12".
std::string_view TrimRight(std::string_view token) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\r' ||
                              token.back() == '\n')) {
        token.remove_suffix(1);
    }
    return token;
}

String CodePageText(std::string_view bytes) {
    std::u16string out(_DECODED_CAPACITY, u'\0');
    _dword length = AnsiToUtf16(bytes.data(), static_cast<int32_t>(bytes.size()), out.data(), _DECODED_CAPACITY);
    return String(out.data(), static_cast<int32_t>(length));
}


} // namespace

struct JsonMembers::State {
    simdjson::padded_string mText;
    // Both parsers keep their buffers between texts: a list of many small
    // pieces parsed through one object allocates once, not once a piece.
    simdjson::dom::parser mValidator;
    simdjson::ondemand::parser mParser;
};

JsonMembers::JsonMembers() : mState(std::make_unique<State>()) {}
JsonMembers::~JsonMembers() = default;

bool JsonMembers::Parse(std::string_view text) {
    // Cleared first, so a failed Parse leaves no earlier text readable.
    mValid = false;
    if (text.size() > _MAX_TEXT) {
        return false;
    }
    mState->mText = simdjson::padded_string(text);
    // The document parser checks everything (structure, strings, numbers,
    // UTF-8) up front; the on-demand parser used for reading would only look
    // at what it reads.
    const size_t capacity = std::max<size_t>(text.size(), 1);
    simdjson::dom::parser& validator = mState->mValidator;
    if ((validator.capacity() < capacity || validator.max_depth() != _MAX_DEPTH) &&
        validator.allocate(capacity, _MAX_DEPTH) != simdjson::SUCCESS) {
        return false;
    }
    simdjson::dom::element root;
    if (validator.parse(mState->mText).get(root) != simdjson::SUCCESS) {
        return false;
    }
    // The on-demand parser gets the same capacity and depth limit before mValid is set, so that
    // Read and HasMember can iterate the kept text.
    if ((mState->mParser.capacity() < capacity || mState->mParser.max_depth() != _MAX_DEPTH) &&
        mState->mParser.allocate(capacity, _MAX_DEPTH) != simdjson::SUCCESS) {
        return false;
    }
    mValid = true;
    return true;
}

// JSON text is UTF-8, so the bytes between escapes are decoded as UTF-8: a
// name sent as it stands arrives as it was sent, like one sent as \u
// escapes (where an escaped surrogate pair joins into one character).
String JsonMembers::RawForm(std::string_view inner) {
    std::u16string units;
    units.reserve(inner.size());
    size_t run = 0; // where the bytes not yet decoded start
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\\') {
            continue;
        }
        units += Utf8ToUtf16(inner.substr(run, i - run));
        if (i + 5 < inner.size() && inner[i + 1] == 'u' && HexValue(inner[i + 2]) >= 0 &&
            HexValue(inner[i + 3]) >= 0 && HexValue(inner[i + 4]) >= 0 && HexValue(inner[i + 5]) >= 0) {
            units.push_back(static_cast<char16_t>((HexValue(inner[i + 2]) << 12) | (HexValue(inner[i + 3]) << 8) |
                                                  (HexValue(inner[i + 4]) << 4) | HexValue(inner[i + 5])));
            i += 5;
        } else {
            // Any other escape is dropped together with the character after it.
            ++i;
        }
        // The next run starts after the last character the escape used.
        run = i + 1;
    }
    // Decodes the bytes after the last escape, or the whole text when it had none.
    if (run < inner.size()) units += Utf8ToUtf16(inner.substr(run));
    return String(std::u16string_view(units));
}

// The key and the object name are converted to code-page bytes and compared with each member's
// unescaped name, so a name must match byte for byte.
String JsonMembers::Read(const char16_t* object, const String& key, Form form) {
    if (!mValid || key.IsEmpty()) {
        return String();
    }
    std::string keyBytes = Utf16ToAnsi(key.View());
    std::string objectBytes = object != nullptr ? Utf16ToAnsi(std::u16string_view(object)) : std::string();
    simdjson::ondemand::document document;
    if (mState->mParser.iterate(mState->mText).get(document) != simdjson::SUCCESS) {
        return String();
    }
    simdjson::ondemand::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS) {
        return String();
    }
    simdjson::ondemand::object target = root;
    if (object != nullptr) {
        bool found = false;
        // The root's members are walked in order up to the first one with the object's name; if
        // its value is not an object, the read fails rather than looking further.
        for (auto field : root) {
            std::string_view name;
            if (field.unescaped_key().get(name) != simdjson::SUCCESS) {
                return String();
            }
            if (name == objectBytes) {
                if (field.value().get_object().get(target) != simdjson::SUCCESS) {
                    return String();
                }
                found = true;
                break;
            }
        }
        if (!found) {
            return String();
        }
    }
    for (auto field : target) {
        std::string_view name;
        if (field.unescaped_key().get(name) != simdjson::SUCCESS) {
            return String();
        }
        if (name != keyBytes) {
            continue;
        }
        simdjson::ondemand::value value;
        if (field.value().get(value) != simdjson::SUCCESS) {
            return String();
        }
        simdjson::ondemand::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS) {
            return String();
        }
        // A number gives its token text in both forms, so 3.50 stays "3.50" and is not reparsed.
        if (type == simdjson::ondemand::json_type::number) {
            std::string_view token = TrimRight(value.raw_json_token());
            return form == Form::Raw ? RawForm(token) : CodePageText(token);
        }
        if (type != simdjson::ondemand::json_type::string) {
            return String();
        }
        if (form == Form::Raw) {
            // A string's raw token includes its quotes, which are cut off before RawForm; fewer
            // than two bytes cannot hold both quotes.
            std::string_view token = TrimRight(value.raw_json_token());
            if (token.size() < 2) {
                return String();
            }
            return RawForm(token.substr(1, token.size() - 2));
        }
        std::string_view decoded;
        // get_string resolves every escape; the result then goes through the code page like a
        // number's token.
        if (value.get_string().get(decoded) != simdjson::SUCCESS) {
            return String();
        }
        return CodePageText(decoded);
    }
    return String();
}

bool JsonMembers::HasMember(const String& key) {
    if (!mValid) {
        return false;
    }
    // Only the root object's members are searched, never nested ones.
    std::string keyBytes = Utf16ToAnsi(key.View());
    simdjson::ondemand::document document;
    simdjson::ondemand::object root;
    if (mState->mParser.iterate(mState->mText).get(document) != simdjson::SUCCESS ||
        document.get_object().get(root) != simdjson::SUCCESS) {
        return false;
    }
    for (auto field : root) {
        std::string_view name;
        if (field.unescaped_key().get(name) != simdjson::SUCCESS) {
            return false;
        }
        if (name == keyBytes) {
            return true;
        }
    }
    return false;
}

} // namespace kavex
