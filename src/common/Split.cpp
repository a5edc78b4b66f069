// Splitting helpers (see Split.h).
#include "common/Split.h"

#include "common/Log.h"

namespace kavex {

Array<String> SplitBySet(const char16_t* text, const char16_t* delimiters, const char16_t* trimSet)
{
    // With an empty set, the assertion reports it and the loop then finds no delimiter, so the
    // whole text becomes one item.
    KX_ASSERT_TEXT(delimiters != nullptr && delimiters[0] != u'\0', u"division != L\"\"");
    if (delimiters == nullptr)
        delimiters = u"";
    if (text == nullptr)
        text = u"";

    Array<String> items;
    const char16_t* start = nullptr; // the open item, if any
    const auto isDelimiter = [delimiters](char16_t unit) {
        for (const char16_t* d = delimiters; *d != u'\0'; ++d) {
            if (*d == unit)
                return true;
        }
        return false;
    };
    const auto trimmed = [trimSet](const char16_t* from, const char16_t* to) {
        String item(from, int32_t(to - from));
        if (trimSet != nullptr)
            item.Trim(trimSet);
        return item;
    };

    const char16_t* p = text;
    for (; *p != u'\0'; ++p) {
        if (isDelimiter(*p)) {
            // Delimiters next to each other give empty items: "a,,b" gives "a", "", "b".
            if (start == nullptr) {
                items.Add(String());
            } else {
                items.Add(trimmed(start, p));
                start = nullptr;
            }
        } else if (start == nullptr) {
            start = p;
        }
    }
    // A text ending in a delimiter, or an empty text, ends with one empty item. A last item that
    // trims to empty is dropped, whereas inner items are kept even when empty.
    if (start == nullptr) {
        items.Add(String());
    } else {
        String last = trimmed(start, p);
        if (!last.IsEmpty())
            items.Add(last);
    }
    return items;
}

} // namespace kavex
