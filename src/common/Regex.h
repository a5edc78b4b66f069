// Regex: first-match search with Perl-style patterns over UTF-16 text.
//
// Used for short patterns over URLs and page addresses (e.g. u"key=(\\w+)").
// Units are matched one by one (no surrogate pairing); `\w`, `\d` and `\s`
// are ASCII only.
#pragma once

#include "Common/Array.h"
#include "common/String.h"

namespace kavex {

struct RegexGroup {
    int32_t mPosition = -1; // -1 when the group took no part in the match
    int32_t mLength = 0;
    String mText;
};

struct RegexMatch {
    int32_t mPosition = -1; // of the whole match; -1 when nothing matched
    int32_t mLength = 0;
    Array<RegexGroup> mGroups; // index 0 is the whole match, then each capture group

    // Text of a capture group; empty for a group that did not take part or does not exist.
    String Group(_dword index) const { return index < mGroups.Length() ? mGroups[index].mText : String(); }
};

class Regex {
public:
    explicit Regex(const char16_t* pattern, bool ignoreCase = false);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // False when the pattern did not compile (reported once to the log).
    bool IsValid() const { return mCode != nullptr; }

    // Finds the first match at or after `from`; false (and an empty match) when there is none.
    bool FindFirst(const String& subject, RegexMatch& match, _dword from = 0) const;

private:
    void* mCode = nullptr; // pcre2_code_16
};

// One-shot form: compiles the pattern and finds its first match.
bool RegexFindFirst(const char16_t* pattern, const String& subject, RegexMatch& match, bool ignoreCase = false);

} // namespace kavex
