// Member values of a JSON text in the two forms the server information
// uses: decoded (every escape resolved) and raw (the characters as sent,
// with only \uXXXX escapes turned into their UTF-16 unit).
//
// The whole text is validated before anything is read, with limits on size
// and nesting, so a text that is not JSON, nests too deeply or is too large
// gives no values at all rather than some of them.
#pragma once

#include <memory>
#include <string_view>

#include "common/String.h"

namespace kavex {

class JsonMembers {
public:
    // Texts larger than this are not read.
    static constexpr size_t _MAX_TEXT = 16 * 1024 * 1024;
    // Deeper nesting than this is refused.
    static constexpr size_t _MAX_DEPTH = 64;

    enum class Form { Decoded, Raw };

    JsonMembers();
    ~JsonMembers();
    JsonMembers(const JsonMembers&) = delete;
    JsonMembers& operator=(const JsonMembers&) = delete;

    // Validates and keeps a copy of the text; false when it is not JSON.
    bool Parse(std::string_view text);
    bool IsValid() const { return mValid; }

    // The value of the first member named `key` (exactly) of the root object,
    // or, when `object` is given, of the object that is the value of the
    // root's first member of that name. A missing member or object, or a
    // value that is neither a string nor a number, gives the empty string;
    // so does an empty key.
    String Read(const char16_t* object, const String& key, Form form);
    // True when the root object has a member of that name.
    bool HasMember(const String& key);

    // The raw form of the characters between a string's quotes.
    static String RawForm(std::string_view inner);

private:
    struct State;
    std::unique_ptr<State> mState;
    bool mValid = false;
};

} // namespace kavex
