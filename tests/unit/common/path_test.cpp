// Path and splitting helpers.
#include <gtest/gtest.h>

#include <vector>

#include "common/Path.h"
#include "common/Split.h"
#include "support/TestStrings.h"

namespace kavex {
namespace {

using test::Items;

using Units = std::vector<std::u16string>;

// Forward slashes become backslashes, repeated and trailing separators are dropped, a leading "./"
// goes but ".." stays, and a text of separators alone becomes empty.
TEST(Path, NormalizeSeparators)
{
    EXPECT_EQ(PathNormalizeSeparators(u"a/b/c//").View(), u"a\\b\\c");
    EXPECT_EQ(PathNormalizeSeparators(u"./x/y").View(), u"x\\y");
    EXPECT_EQ(PathNormalizeSeparators(u"../x").View(), u"..\\x");
    EXPECT_EQ(PathNormalizeSeparators(u"\\\\").View(), u"");
}

// Absolute means a start of two separators or of an ASCII letter and a colon; one leading
// backslash, a digit before the colon, or a drive part in the middle do not count, and empty or
// null gives false.
TEST(Path, IsAbsolute)
{
    EXPECT_TRUE(PathIsAbsolute(u"\\\\server\\share"));
    EXPECT_TRUE(PathIsAbsolute(u"c:\\x"));
    EXPECT_TRUE(PathIsAbsolute(u"Z:"));
    EXPECT_FALSE(PathIsAbsolute(u"\\single"));
    EXPECT_FALSE(PathIsAbsolute(u"1:\\x"));
    EXPECT_FALSE(PathIsAbsolute(u"dir\\c:"));
    EXPECT_FALSE(PathIsAbsolute(u""));
    EXPECT_FALSE(PathIsAbsolute(nullptr));
}

TEST(Path, NameParts)
{
    // Only the part after the last dot is the extension, so "b.tar.gz" loses just "gz"; a trailing
    // dot gives an empty extension.
    EXPECT_EQ(PathNameWithoutExtension(u"a\\b.tar.gz").View(), u"a\\b.tar");
    EXPECT_EQ(PathNameWithoutExtension(u"noext").View(), u"noext");
    EXPECT_EQ(PathExtension(u"a\\b.tar.gz").View(), u"gz");
    EXPECT_TRUE(PathExtension(u"noext").IsEmpty());
    EXPECT_TRUE(PathExtension(u"dot.").IsEmpty());

    // By default the cut falls at the last backslash, slash or colon, so "c:file" gives "c"; with
    // false both cases cut at the first backslash and ignore slashes.
    EXPECT_EQ(PathDirectory(u"a\\b/c\\d").View(), u"a\\b/c");
    EXPECT_EQ(PathDirectory(u"a/b/c").View(), u"a/b");
    EXPECT_EQ(PathDirectory(u"c:file").View(), u"c");
    EXPECT_TRUE(PathDirectory(u"file").IsEmpty());
    EXPECT_EQ(PathDirectory(u"a\\b\\c", false).View(), u"a");
    EXPECT_EQ(PathDirectory(u"a/b\\c/d", false).View(), u"a/b");

    // With no flags both directory and extension go; a true third argument keeps the extension,
    // and a true second argument keeps the directory.
    EXPECT_EQ(PathBaseName(u"dir\\sub\\name.ext").View(), u"name");
    EXPECT_EQ(PathBaseName(u"dir\\sub\\name.ext", false, true).View(), u"name.ext");
    EXPECT_EQ(PathBaseName(u"dir\\sub\\name.ext", true, false).View(), u"dir\\sub\\name");
    EXPECT_EQ(PathBaseName(u"dir/name.ext").View(), u"name");
}

TEST(Path, Sanitize)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"a\\b\\..\\c", u"a\\c"},
        {u"x\\.\\y", u"x\\y"},
        {u"a/b/../c", u"a\\c"},
        {u"http://h:80/a/b", u"h#80#a#b"},
        {u"http://h\\x", u"h#x"},
        {u"HTTP://h/x", u"HTTP:\\\\h\\x"},
        {u"./a/../b", u".\\a\\..\\b"},   // a leading dot is left as it is
        {u"a\\b\\..\\..\\c", u"c"},      // chained parent steps each take one directory
        {u"a\\b\\.\\..\\c", u"a\\c"},
        {u"x\\..\\y", u"y"},
        {u"what?.txt", u"what.txt"},     // the deletion mark removes an existing `?` too
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathSanitize(c.in).View(), std::u16string_view(c.out)) << String(c.in).ToUtf8();
}

TEST(Path, Join)
{
    // The result is lower-cased and normalized; an empty or "." base adds nothing, and an absolute
    // second part replaces the base. ".." takes one directory off the base.
    EXPECT_EQ(PathJoin(u"Data", u"UI/Skin.PNG").View(), u"data\\ui\\skin.png");
    EXPECT_EQ(PathJoin(u"", u"A/B").View(), u"a\\b");
    EXPECT_EQ(PathJoin(u".", u"A").View(), u"a");
    EXPECT_EQ(PathJoin(u"dir", u"C:\\X").View(), u"c:\\x");
    EXPECT_EQ(PathJoin(u"dir\\sub", u"..\\x").View(), u"dir\\x");
    // An http second part stays path text under a non-empty base, but with an empty base it is
    // sanitized into the '#' form.
    EXPECT_EQ(PathJoin(u"ignored", u"http://Host/P").View(), u"ignored\\http:\\\\host\\p");
    EXPECT_EQ(PathJoin(u"", u"http://Host/P").View(), u"host#p");
}

// Any of ",;|" splits and empty fields are kept, so empty text gives one empty item. With the trim
// set, a trailing field that trims to nothing is dropped, yet a middle one stays ("a, " gives {a},
// "a, ,b" gives {a, "", b}).
TEST(Split, BySet)
{
    struct Case {
        const char16_t* text;
        const char16_t* trim;
        Units items;
    };
    const Case cases[] = {
        {u"a,,b", nullptr, {u"a", u"", u"b"}},
        {u"a,", nullptr, {u"a", u""}},
        {u"", nullptr, {u""}},
        {u"a, ", u" ", {u"a"}},
        {u" a ; b |c", u" ", {u"a", u"b", u"c"}},
        {u",a", nullptr, {u"", u"a"}},
        {u"a, ,b", u" ", {u"a", u"", u"b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Items(SplitBySet(c.text, u",;|", c.trim)), c.items) << String(c.text).ToUtf8();
}

} // namespace
} // namespace kavex
