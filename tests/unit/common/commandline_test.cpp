// Command lines: what one copy of the program writes on another's command
// line comes back item for item, whatever the items hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "support/TestStrings.h"

namespace kavex {
namespace {

using test::Items;

TEST(CommandLine, SplitRule)
{
    EXPECT_EQ(Items(SplitCommandLine(u"prog  -a\t\"two words\" x\"y z\"w \"\"")),
              (std::vector<std::u16string>{u"prog", u"-a", u"two words", u"xy zw"}));
    EXPECT_EQ(Items(SplitCommandLine(u"   ")), std::vector<std::u16string>{});
    EXPECT_EQ(Items(SplitCommandLine(u"\"open")), std::vector<std::u16string>{u"open"});
    EXPECT_EQ(Items(SplitCommandLine(nullptr)), std::vector<std::u16string>{});
}

TEST(CommandLine, EveryItemComesBackWhole)
{
    const std::vector<std::u16string> items = {
        u"/home/p q/.local/share/kavex/Kavex Demo/Kavex Demo[0123456789abcdef0123456789abcdef]",
        u"/copy",
        u"say \"hi\"",
        u"\"",
        u"\"\"",
        u"ends with a quote\"",
        u"tab\there",
        u"游戏 😀 𠀀",
        u"C:\\Program Files\\x\\",
        u"/noshortcut",
    };
    CommandLine line;
    for (const std::u16string& item : items)
        line.Add(String(item));
    EXPECT_EQ(Items(SplitCommandLine(line.Text().Text())), items) << line.Text().ToUtf8();
}

TEST(CommandLine, QuotingAndFragments)
{
    EXPECT_EQ(QuoteCommandLineItem(u"/plain/path").ToUtf8(), "/plain/path");
    EXPECT_EQ(QuoteCommandLineItem(u"/my games/x").ToUtf8(), "\"/my games/x\"");
    EXPECT_EQ(QuoteCommandLineItem(u"say \"hi\"").ToUtf8(), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(QuoteCommandLineItem(u"").ToUtf8(), "\"\"");
    // A fragment a script passes along goes in as it stands; an empty one adds nothing.
    EXPECT_EQ(CommandLine().Add(u"/a b/relay").AddFragment(u"/noshortcut /x").AddFragment(u"").Add(u"/copy").Text().ToUtf8(),
              "\"/a b/relay\" /noshortcut /x /copy");
}

TEST(CommandLine, JoinQuotesWhatTheSplitRuleWouldBreak)
{
    const char* arguments[] = {"/copy", "/home/p q/kavex", "", "x\ty", "a\"b"};
    const std::string joined = JoinCommandLine(5, arguments);
    EXPECT_EQ(joined, "/copy \"/home/p q/kavex\" \"\" \"x\ty\" \"a\"\"b\"");
    EXPECT_EQ(Items(SplitCommandLine(String::FromUtf8(joined).Text())),
              (std::vector<std::u16string>{u"/copy", u"/home/p q/kavex", u"x\ty", u"a\"b"}));
    EXPECT_EQ(JoinCommandLine(0, arguments), "");
}

// copyTo and deleteFile get the rest of the command line after the switch,
// which is how a script finds the path.
TEST(CommandLine, APathArgumentQuotedOrNot)
{
    const struct {
        const char16_t* text;
        const char16_t* path;
    } cases[] = {
        {u"\"/home/p q/Kavex Demo/Kavex Demo\"", u"/home/p q/Kavex Demo/Kavex Demo"},
        {u"  \"/home/p q/x\"  ", u"/home/p q/x"},
        {u"/home/p q/x", u"/home/p q/x"},
        {u"  /plain/x ", u"/plain/x"},
        {u"\"/a \"\"quoted\"\" name\"", u"/a \"quoted\" name"},
        {u"\"/游戏 😀 𠀀/x\"", u"/游戏 😀 𠀀/x"},
        // Two quoted items are no one quoted path: left as they came.
        {u"\"/a b\" \"/c d\"", u"\"/a b\" \"/c d\""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::u16string(CommandLinePathArgument(String(c.text)).View()), std::u16string(c.path))
            << String(c.text).ToUtf8();
    }
}

} // namespace
} // namespace kavex
