// Regex over PCRE2's 16-bit library (see Regex.h).
#include "common/Regex.h"

// pcre2.h needs the code unit width defined before it is included; 16 matches char16_t.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "common/Log.h"

namespace kavex {

namespace {

// Subjects are outside input (addresses from pages and servers); a backtracking
// limit keeps a hostile subject from stalling the caller.
constexpr uint32_t _MATCH_LIMIT = 1000000;

// The class stores the compiled pattern as void*, and this cast turns it back into the PCRE2 type.
pcre2_code_16* CodeOf(void* code)
{
    return static_cast<pcre2_code_16*>(code);
}

} // namespace

Regex::Regex(const char16_t* pattern, bool ignoreCase)
{
    // A null pattern leaves mCode null, so IsValid is false and FindFirst returns false without
    // searching.
    if (pattern == nullptr) {
        Error(u"[KL] Regular expression missing");
        return;
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // No PCRE2_UTF and no PCRE2_UCP: units match on their own and the classes stay ASCII.
    const uint32_t options = ignoreCase ? PCRE2_CASELESS : 0;
    mCode = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern), PCRE2_ZERO_TERMINATED, options, &errorCode,
                             &errorOffset, nullptr);
    if (mCode == nullptr) {
        char16_t message[256];
        // The PCRE2 message is written into a fixed buffer of 256 units before it is logged with
        // the error offset.
        pcre2_get_error_message_16(errorCode, reinterpret_cast<PCRE2_UCHAR16*>(message), 256);
        Error(u"[KL] Regular expression \"%ls\" rejected at %d: %ls", pattern, int(errorOffset), message);
    }
}

Regex::~Regex()
{
    pcre2_code_free_16(CodeOf(mCode));
}

bool Regex::FindFirst(const String& subject, RegexMatch& match, _dword from) const
{
    // The match is reset first, so every false result also leaves an empty match.
    match = RegexMatch();
    // A start equal to the length is allowed, so an empty match at the very end can still be
    // found.
    if (mCode == nullptr || from > subject.Length())
        return false;
    // The match data and context are made for each call and freed on every path out.
    pcre2_match_data_16* data = pcre2_match_data_create_from_pattern_16(CodeOf(mCode), nullptr);
    pcre2_match_context_16* context = pcre2_match_context_create_16(nullptr);
    if (data == nullptr || context == nullptr) {
        pcre2_match_data_free_16(data);
        pcre2_match_context_free_16(context);
        return false;
    }
    // When the limit is reached, pcre2_match returns a negative error other than no-match; it is
    // logged below and the result is false.
    pcre2_set_match_limit_16(context, _MATCH_LIMIT);
    const int result = pcre2_match_16(CodeOf(mCode), reinterpret_cast<PCRE2_SPTR16>(subject.Text()),
                                      subject.Length(), from, 0, data, context);
    bool found = false;
    if (result > 0) {
        found = true;
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer_16(data);
        // The pair count covers every group of the pattern, so groups after the highest set one
        // are still added, with position -1.
        const uint32_t pairs = pcre2_get_ovector_count_16(data);
        for (uint32_t i = 0; i < pairs; ++i) {
            RegexGroup group;
            const PCRE2_SIZE start = vector[2 * i];
            const PCRE2_SIZE end = vector[2 * i + 1];
            // Groups past the returned count, and unset ones, hold PCRE2_UNSET.
            if (int(i) < result && start != PCRE2_UNSET && end >= start) {
                group.mPosition = int32_t(start);
                group.mLength = int32_t(end - start);
                group.mText = subject.Sub(_dword(start), group.mLength);
            }
            match.mGroups.Add(std::move(group));
        }
        // Group 0 is always set when the result is positive, so the whole match is copied from it.
        match.mPosition = match.mGroups[0].mPosition;
        match.mLength = match.mGroups[0].mLength;
    } else if (result != PCRE2_ERROR_NOMATCH) {
        Error(u"[KL] Regular expression search failed (%d)", result);
    }
    pcre2_match_context_free_16(context);
    pcre2_match_data_free_16(data);
    return found;
}

bool RegexFindFirst(const char16_t* pattern, const String& subject, RegexMatch& match, bool ignoreCase)
{
    // The pattern is compiled again on each call.
    const Regex regex(pattern, ignoreCase);
    return regex.FindFirst(subject, match);
}

} // namespace kavex
