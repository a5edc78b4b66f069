#include "transfer/UrlKey.h"

#include "common/Regex.h"

namespace kavex {

namespace {

bool FindValue(const String& text, const String& key, String& value) {
    if (key.IsEmpty()) {
        return false;
    }
    String pattern = key + u"=\\w+";
    RegexMatch match;
    if (!RegexFindFirst(pattern.Text(), text, match)) {
        return false;
    }
    // The key is a pattern of unknown length, but the word characters after
    // the last "=" of the match are exactly the value.
    String whole = text.Sub(static_cast<_dword>(match.mPosition), match.mLength);
    int32_t equals = whole.LastIndexOf(u'=');
    value = whole.Sub(static_cast<_dword>(equals + 1));
    return true;
}

} // namespace

String ValueOfKey(const String& text, const String& key, const String& secondKey) {
    String value;
    if (FindValue(text, key, value) || FindValue(text, secondKey, value)) {
        return value;
    }
    return String();
}

} // namespace kavex
