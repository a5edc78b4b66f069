// String: storage rules, editing, searching, comparison and the three hashes.
#include <gtest/gtest.h>

#include "common/String.h"

namespace kavex {
namespace {

TEST(String, EmptyTextIsSharedAndUnowned)
{
    // Every empty String, whether default, zero-count or null, points at one shared terminator and
    // owns no buffer, so Capacity is 0.
    String a;
    String b(u"abc", 0);
    String c(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_EQ(b.Capacity(), 0u);
    EXPECT_EQ(c.Capacity(), 0u);
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(a.Text(), c.Text());
    EXPECT_EQ(a.Text()[0], u'\0');
}

TEST(String, AssignmentCopiesCountAndRecomputesLength)
{
    String s(u"abcdef", 3);
    EXPECT_EQ(s.View(), u"abc");
    // Capacity counts the terminator: 3 units plus 1 is 4.
    EXPECT_EQ(s.Capacity(), 4u);

    const char16_t withZero[] = {u'a', u'b', u'\0', u'c', u'd'};
    // All 5 units are copied, but the length stops at the first zero unit, giving 2.
    s.Assign(withZero, 5);
    EXPECT_EQ(s.Length(), 2u);
    EXPECT_EQ(s.View(), u"ab");

    // A shorter text reuses the owned buffer; allocation never shrinks.
    s = u"0123456789";
    EXPECT_EQ(s.Capacity(), 11u);
    s = u"xy";
    EXPECT_EQ(s.Capacity(), 11u);
    EXPECT_EQ(s.View(), u"xy");
}

TEST(String, AllocationIsExactWhenAppending)
{
    String s;
    for (int i = 0; i < 5; ++i) {
        s.AppendUnit(u'a');
        // Each append reallocates to exactly length plus terminator, with no spare room.
        EXPECT_EQ(s.Capacity(), s.Length() + 1);
    }
    EXPECT_EQ(s.View(), u"aaaaa");
}

TEST(String, SourceInsideTheSameStringIsSafe)
{
    String s(u"hello world");
    // Each source below points into the string it edits, so the text must be taken before the
    // buffer is changed or freed.
    s.Assign(s.Text() + 6);
    EXPECT_EQ(s.View(), u"world");

    String t(u"ab");
    t.Insert(1, t.Text());
    EXPECT_EQ(t.View(), u"aabb");
    // After the insert t is "aabb", and its first 2 units "aa" are appended.
    t.Append(t.Text(), 2);
    EXPECT_EQ(t.View(), u"aabbaa");

    String r(u"abab");
    r.Replace(u"a", r.Text() + 1); // replacement text "bab" lives in r
    // Each 'a' becomes "bab": a→bab, b, a→bab, b gives "babbbabb".
    EXPECT_EQ(r.View(), u"babbbabb");
}

TEST(String, CopyAndMove)
{
    String a(u"text");
    String b(a);
    // A copy gets its own buffer; the moved-from string returns to the shared empty text with
    // capacity 0.
    EXPECT_NE(a.Text(), b.Text());
    String c(std::move(a));
    EXPECT_EQ(c.View(), u"text");
    EXPECT_TRUE(a.IsEmpty()); // NOLINT: a moved-from String is empty by design
    EXPECT_EQ(a.Capacity(), 0u);
    b = std::move(c);
    EXPECT_EQ(b.View(), u"text");
}

TEST(String, InsertAndRemove)
{
    struct Case {
        const char16_t* start;
        _dword position;
        int32_t count;
        const char16_t* removed;
    };
    // A count of -1 or a count past the end removes to the end; a position at or past the length,
    // or a count of 0, changes nothing.
    const Case removals[] = {
        {u"abcdef", 1, 2, u"adef"},  {u"abcdef", 2, -1, u"ab"},    {u"abcdef", 4, 99, u"abcd"},
        {u"abcdef", 6, 1, u"abcdef"}, {u"abcdef", 10, -1, u"abcdef"}, {u"abcdef", 0, 0, u"abcdef"},
    };
    for (const Case& c : removals) {
        String s(c.start);
        s.Remove(c.position, c.count);
        EXPECT_EQ(s.View(), std::u16string_view(c.removed)) << c.position << "," << c.count;
    }

    // Trace: "ace" → "abce" → "abcde", then the insert at 5, the length, appends "f" from "fgh"
    // (count 1) to give "abcdef".
    String s(u"ace");
    s.Insert(1, u"b");
    s.InsertUnit(3, u'd');
    s.Insert(5, u"fgh", 1);
    EXPECT_EQ(s.View(), u"abcdef");
    // Positions past the length are ignored, not clamped.
    s.Insert(7, u"x"); // beyond the length
    s.InsertUnit(9, u'x');
    EXPECT_EQ(s.View(), u"abcdef");
    s += String(u"!");
    s += u'?';
    EXPECT_EQ(s.View(), u"abcdef!?");
    EXPECT_EQ((u"<" + String(u"a") + u">").View(), u"<a>");
}

TEST(String, Trimming)
{
    String s(u"  a  ");
    s.Trim(u" ");
    EXPECT_EQ(s.View(), u"a");

    String only(u" \t \t");
    only.Trim(u" \t");
    EXPECT_TRUE(only.IsEmpty());

    // TrimLeft is case-sensitive, so the 'X' stays; TrimRight with true removes both 'x' and 'X',
    // turning "XaXx" into "Xa".
    String c(u"xXaXx");
    c.TrimLeft(u"x");
    EXPECT_EQ(c.View(), u"XaXx");
    c.TrimRight(u"x", true);
    EXPECT_EQ(c.View(), u"Xa");

    // TrimUnitRight and TrimUnitLeft remove every repeat of the unit, not just one.
    String u(u"\\\\dir\\\\");
    u.TrimUnitRight(u'\\');
    EXPECT_EQ(u.View(), u"\\\\dir");
    u.TrimUnitLeft(u'\\');
    EXPECT_EQ(u.View(), u"dir");
}

TEST(String, Searching)
{
    // Indices: P0 a1 t2 h3 /4 T5 … F8 … .12 T13 X14 T15; ignoring case, the first 't' is at 2 and
    // the last at 15.
    const String s(u"Path/To/File.TXT");
    EXPECT_EQ(s.IndexOf(u'/'), 4);
    EXPECT_EQ(s.LastIndexOf(u'/'), 7);
    EXPECT_EQ(s.IndexOf(u'T'), 5);
    EXPECT_EQ(s.IndexOf(u'T', true), 2);
    EXPECT_EQ(s.LastIndexOf(u't'), 2);
    EXPECT_EQ(s.LastIndexOf(u't', true), 15);
    // The terminator is never found as a unit, and an empty or null needle gives -1.
    EXPECT_EQ(s.IndexOf(u'\0'), -1);
    EXPECT_EQ(s.LastIndexOf(u'\0'), -1);
    EXPECT_EQ(s.IndexOf(u'#'), -1);

    EXPECT_EQ(s.IndexOf(u"To"), 5);
    EXPECT_EQ(s.IndexOf(u"file.txt"), -1);
    EXPECT_EQ(s.IndexOf(u"file.txt", true), 8);
    EXPECT_EQ(s.IndexOf(u""), -1);
    EXPECT_EQ(s.IndexOf(static_cast<const char16_t*>(nullptr)), -1);

    EXPECT_TRUE(s.StartsWith(u"Path"));
    EXPECT_FALSE(s.StartsWith(u"path"));
    EXPECT_TRUE(s.StartsWith(u"path", true));
    // An empty prefix or suffix never matches.
    EXPECT_FALSE(s.StartsWith(u""));
    EXPECT_FALSE(String(u"ab").StartsWith(u"abc"));
    EXPECT_TRUE(s.EndsWith(u".txt", true));
    EXPECT_FALSE(s.EndsWith(u""));
    EXPECT_TRUE(s.FirstUnitIs(u'p', true));
    EXPECT_FALSE(s.FirstUnitIs(u'p'));
    // An empty string's first unit is the terminator, yet FirstUnitIs reports false.
    EXPECT_FALSE(String().FirstUnitIs(u'\0'));
}

TEST(String, ReplaceNeverRescansReplacedText)
{
    struct Case {
        const char16_t* start;
        const char16_t* find;
        const char16_t* with;
        bool ignoreCase;
        const char16_t* result;
    };
    const Case cases[] = {
        {u"aaa", u"a", u"aa", false, u"aaaaaa"},
        {u"abcabc", u"bc", u"", false, u"aa"},
        {u"x.y.z", u".", u"..", false, u"x..y..z"},
        {u"AbAB", u"ab", u"-", true, u"--"},
        {u"AbAB", u"ab", u"-", false, u"AbAB"},
        {u"text", u"", u"x", false, u"text"},
        {u"text", u"text", static_cast<const char16_t*>(nullptr), false, u""},
    };
    for (const Case& c : cases) {
        String s(c.start);
        s.Replace(c.find, c.with, c.ignoreCase);
        EXPECT_EQ(s.View(), std::u16string_view(c.result)) << String(c.start).ToUtf8();
    }

    String u(u"a/B/b");
    // With true, both 'b' and 'B' are replaced.
    u.ReplaceUnit(u'b', u'\\', true);
    EXPECT_EQ(u.View(), u"a/\\/\\");
    // Writing a zero unit ends the text at the first '/', leaving "a".
    u.ReplaceUnit(u'/', u'\0');
    EXPECT_EQ(u.View(), u"a");
    String empty;
    empty.ReplaceUnit(u'\0', u'x'); // must not write into the shared empty text
    EXPECT_TRUE(empty.IsEmpty());
    // The shared empty text still holds its terminator.
    EXPECT_EQ(String().Text()[0], u'\0');
}

TEST(String, LowerFoldsOnlyAscii)
{
    // Only A–Z are folded; Ä and Greek Alpha stay as they are. Lower returns a copy, while ToLower
    // edits in place.
    String s(u"ABC xyz \u00C4\u0391");
    EXPECT_EQ(s.Lower().View(), u"abc xyz \u00C4\u0391");
    s.ToLower();
    EXPECT_EQ(s.View(), u"abc xyz \u00C4\u0391");
}

TEST(String, SubClampsToTheText)
{
    const String s(u"abcdef");
    // The count is clamped to the text, a start at or past the length gives empty, and indexing at
    // the length returns the terminator.
    EXPECT_EQ(s.Sub(2, 2).View(), u"cd");
    EXPECT_EQ(s.Sub(4).View(), u"ef");
    EXPECT_EQ(s.Sub(4, 10).View(), u"ef");
    EXPECT_TRUE(s.Sub(6).IsEmpty());
    EXPECT_TRUE(s.Sub(60, 2).IsEmpty());
    EXPECT_EQ(s[5], u'f');
    EXPECT_EQ(s[6], u'\0');
}

TEST(String, Comparison)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool ignoreCase;
        int result;
    };
    // Results are -1, 0 or 1. Case-sensitively 'A' (65) is below 'a' (97). Ignoring case, "a[" <
    // "AZ" shows letters are folded to lower case, since '[' (91) < 'z' (122). Null compares as
    // empty, and U+FFFF sorts above 'a', so units compare unsigned.
    const Case cases[] = {
        {u"abc", u"abc", false, 0},  {u"abc", u"abd", false, -1}, {u"abd", u"abc", false, 1},
        {u"ab", u"abc", false, -1},  {u"abc", u"ab", false, 1},   {u"ABC", u"abc", false, -1},
        {u"ABC", u"abc", true, 0},   {u"a[", u"AZ", true, -1},     {u"", nullptr, false, 0},
        {u"a", nullptr, false, 1},   {u"\uFFFF", u"a", false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.a).Compare(c.b, c.ignoreCase), c.result) << String(c.a).ToUtf8();

    EXPECT_TRUE(String(u"x") == u"x");
    EXPECT_TRUE(String() == static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(String(u"a") < String(u"b"));
    EXPECT_TRUE(String(u"Key").Equals(u"kEY", true));
}

TEST(String, Hashes)
{
    // Worked by hand: s = 'A' ^ (0x7FED7FED + 0xEEEEEEEE).
    EXPECT_EQ(KeyHash(u"a"), 0x6EDC6E9Au);
    // KeyHash ignores case, and its count argument limits the text: "abcdef" with 3 hashes like
    // "ABC"; empty text returns the seed 0x7FED7FED.
    EXPECT_EQ(String(u"abc").KeyHash(), String(u"ABC").KeyHash());
    EXPECT_NE(KeyHash(u"abc"), KeyHash(u"abd"));
    EXPECT_EQ(KeyHash(u"abcdef", 3), KeyHash(u"ABC"));
    EXPECT_EQ(KeyHash(u""), 0x7FED7FEDu);

    // The expected value uses 'A' (65) and 'B' (66), so Hash31 folds to upper case before 31·h +
    // unit: 65·31 + 66 = 2081.
    EXPECT_EQ(Hash31(u"ab"), 65u * 31u + 66u);
    EXPECT_EQ(String(u"ab").Hash31(), Hash31(u"AB"));

    // The lanes are ORed, so a sum above 8 bits overlaps its neighbour.
    const _dword z = u'Z';
    // Nine units put three in lane 0 and two in each other lane; 3·90 = 270 (0x10E) spills its bit
    // 8 into lane 1, and 'z' counts as 'Z' (90).
    EXPECT_EQ(LaneSum(u"zzzzzzzzz"), (3 * z) | ((2 * z) << 8) | ((2 * z) << 16) | ((2 * z) << 24));
    EXPECT_EQ(LaneSum(u"\u0141"), 0x41u); // only the low byte of a unit counts
    EXPECT_EQ(String(u"Abc").LaneSum(), LaneSum(u"aBC"));
}

TEST(String, Utf8Borders)
{
    // A three-byte UTF-8 sequence decodes to one UTF-16 unit and encodes back to the same bytes.
    const String euro = String::FromUtf8("\xE2\x82\xAC x");
    EXPECT_EQ(euro.View(), u"\u20AC x");
    EXPECT_EQ(euro.ToUtf8(), "\xE2\x82\xAC x");
    EXPECT_TRUE(String::FromUtf8("").IsEmpty());
    EXPECT_EQ(TextLength(nullptr), 0u);
}

} // namespace
} // namespace kavex
