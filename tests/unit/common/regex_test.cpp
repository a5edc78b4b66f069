// Regex: first matches, positions and capture groups over UTF-16 text.
#include <gtest/gtest.h>

#include "common/Regex.h"

namespace kavex {
namespace {

TEST(Regex, FirstMatchWithGroups)
{
    RegexMatch m;
    ASSERT_TRUE(RegexFindFirst(u"sid=(\\w+)", u"http://h/p?a=1&sid=Ab_9-x&sid=zz", m));
    // Positions count UTF-16 units: "sid=" starts at unit 15, group 1 at 15 + 4 = 19, and \w stops
    // at '-', giving length 8. Only the first of the two matches is taken.
    EXPECT_EQ(m.mPosition, 15);
    EXPECT_EQ(m.mLength, 8);
    EXPECT_EQ(m.Group(0).View(), u"sid=Ab_9");
    EXPECT_EQ(m.Group(1).View(), u"Ab_9");
    EXPECT_EQ(m.mGroups[1].mPosition, 19);
    // A group number past the last group gives empty text rather than failing.
    EXPECT_TRUE(m.Group(7).IsEmpty());
}

TEST(Regex, WordClassIsAscii)
{
    RegexMatch m;
    // The non-ASCII letter ends the word.
    ASSERT_TRUE(RegexFindFirst(u"k=(\\w+)", u"k=ab\u00E9cd", m));
    EXPECT_EQ(m.Group(1).View(), u"ab");
    EXPECT_FALSE(RegexFindFirst(u"k=\\w+", u"k=\u4E2D", m));
    // A failed search resets the match to position -1 with no groups.
    EXPECT_EQ(m.mPosition, -1);
    EXPECT_EQ(m.mGroups.Length(), 0u);
}

TEST(Regex, OptionalGroupsAndReuse)
{
    const Regex re(u"(a)?(b+)");
    ASSERT_TRUE(re.IsValid());
    RegexMatch m;
    ASSERT_TRUE(re.FindFirst(u"xxbb", m));
    // An optional group that did not take part has position -1 and empty text.
    EXPECT_EQ(m.mGroups[1].mPosition, -1);
    EXPECT_TRUE(m.Group(1).IsEmpty());
    EXPECT_EQ(m.Group(2).View(), u"bb");
    // The third argument is the start offset: from 1 in "abab" the match is the 'b' at 1 with
    // group 1 absent; a start of 3 is past "ab" and finds nothing.
    ASSERT_TRUE(re.FindFirst(u"abab", m, 1));
    EXPECT_EQ(m.mPosition, 1);
    EXPECT_FALSE(re.FindFirst(u"ab", m, 3));

    // The second constructor argument true makes the match ignore case.
    const Regex caseless(u"KEY=(\\d+)", true);
    ASSERT_TRUE(caseless.FindFirst(u"?key=42", m));
    EXPECT_EQ(m.Group(1).View(), u"42");
}

TEST(Regex, BadPatternAndHostileSubject)
{
    const Regex bad(u"(unclosed");
    EXPECT_FALSE(bad.IsValid());
    RegexMatch m;
    // An invalid pattern simply finds nothing.
    EXPECT_FALSE(bad.FindFirst(u"(unclosed", m));

    // Catastrophic backtracking stops at the match limit instead of hanging.
    const std::u16string subject = std::u16string(40, u'a') + u"!";
    EXPECT_FALSE(RegexFindFirst(u"^(a+)+$", String(std::u16string_view(subject)), m));
}

} // namespace
} // namespace kavex
