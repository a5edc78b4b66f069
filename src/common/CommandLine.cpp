// Command lines (see CommandLine.h).
#include "common/CommandLine.h"

namespace kavex {

namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

} // namespace

Array<String> SplitCommandLine(const char16_t* commandLine)
{
    Array<String> items;
    if (commandLine == nullptr)
        return items;
    String item;
    bool inQuotes = false;
    // An item is "open" from its first unit; quotes alone ("") do not make an item.
    for (const char16_t* p = commandLine; *p != u'\0'; ++p) {
        const char16_t unit = *p;
        if (unit == u'"') {
            if (inQuotes && p[1] == u'"') {
                item.AppendUnit(u'"');
                ++p;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (!inQuotes && IsBlank(unit)) {
            if (!item.IsEmpty()) {
                items.Add(item);
                item = String();
            }
        } else {
            item.AppendUnit(unit);
        }
    }
    if (!item.IsEmpty())
        items.Add(item);
    return items;
}

String QuoteCommandLineItem(const String& item)
{
    std::u16string_view units = item.View();
    const bool plain = !units.empty() && units.find_first_of(u" \t\"") == std::u16string_view::npos;
    if (plain)
        return item;
    String quoted(u"\"");
    for (char16_t unit : units) {
        if (unit == u'"')
            quoted.AppendUnit(u'"');
        quoted.AppendUnit(unit);
    }
    quoted.AppendUnit(u'"');
    return quoted;
}

CommandLine& CommandLine::Add(const String& item)
{
    Separate();
    mText += QuoteCommandLineItem(item);
    return *this;
}

CommandLine& CommandLine::AddFragment(const String& fragment)
{
    if (fragment.IsEmpty())
        return *this;
    Separate();
    mText += fragment;
    return *this;
}

void CommandLine::Separate()
{
    if (!mText.IsEmpty())
        mText.AppendUnit(u' ');
}

std::string JoinCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    for (int i = 0; i < argc; ++i)
        line.Add(String::FromUtf8(argv[i] != nullptr ? argv[i] : ""));
    return line.Text().ToUtf8();
}

String CommandLinePathArgument(const String& text)
{
    String path = text;
    path.Trim(u" ");
    if (path.IsEmpty() || path[0] != u'"')
        return path;
    Array<String> items = SplitCommandLine(path.Text());
    if (items.Length() == 1)
        return items[0];
    // Quotes that do not make one item (two quoted paths, a stray quote) are
    // no quoting of a path: the text stands as it came.
    return path;
}

} // namespace kavex
