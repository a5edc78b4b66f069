#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/Memory.h"
#include "common/StringEncoding.h"

namespace kavex {
namespace {

// The border conversions, both directions. CJK, an emoji and a CJK
// Extension B character travel as 4-byte sequences and surrogate pairs;
// everything malformed becomes U+FFFD, one per maximal ill-formed part, and
// never a character that means something (a '/', a '.', a zero).
TEST(EncodingTest, BorderConversionsBothWays) {
    struct RoundTrip {
        std::u16string text;
        std::string bytes;
    } trips[] = {
        {u"", ""},
        {u"plain ASCII", "plain ASCII"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\u6E38\u5BA2", "\xE6\xB8\xB8\xE5\xAE\xA2"},                  // 游客
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},                          // U+1F600
        {u"\xD842\xDFB7", "\xF0\xA0\xAE\xB7"},                          // U+20BB7, Extension B
        {u"\xD800\xDC00\xDBFF\xDFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"}, // first and last
        {u"nick=\u6E38\u5BA2\xD83D\xDE00\xD842\xDFB7\u00E9", "nick=\xE6\xB8\xB8\xE5\xAE\xA2\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7\xC3\xA9"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const RoundTrip& c : trips) {
        EXPECT_EQ(Utf16ToUtf8(c.text), c.bytes);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(IsValidUtf8(c.bytes)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(String::FromUtf8(c.bytes).ToUtf8(), c.bytes.substr(0, c.bytes.find('\0')));
    }

    struct Encode {
        std::u16string text;
        std::string bytes;
    } encodes[] = {
        {u"x\xD800y", "x\xEF\xBF\xBDy"},                    // lone high surrogate
        {u"x\xDC00", "x\xEF\xBF\xBD"},                      // lone low surrogate
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // a pair in the wrong order
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}, // a high one, then a whole pair
        {u"\xD83D", "\xEF\xBF\xBD"},                        // cut by the end
    };
    for (const Encode& c : encodes) EXPECT_EQ(Utf16ToUtf8(c.text), c.bytes) << testing::PrintToString(c.bytes);

    struct Decode {
        std::string bytes;
        std::u16string text;
    } decodes[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},           // overlong '/', three bytes
        {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // and four
        {"\xC0\x80" "cut", u"\uFFFD\uFFFDcut"},            // overlong zero: the text goes on
        {"..\xC0\xAE", u"..\uFFFD\uFFFD"},                 // overlong '.'
        {"\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}, // CESU-8 pair
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"a\xE2\x82", u"a\uFFFD"},                         // cut by the end: one U+FFFD
        {"\xF0\x9F\x98" "b", u"\uFFFDb"},                  // cut in the middle
        {"\xE2\x82\xE2\x82\xAC", u"\uFFFD\u20AC"},         // a cut one before a whole one
        {"\x80" "a\xBF", u"\uFFFDa\uFFFD"},                // stray continuation bytes
        {"a\xFF" "b\xFE\xF8\x88\x80\x80\x80", u"a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xC3\x41", u"\uFFFDA"},                          // a lead without its continuation
        {"\xF5\x80", u"\uFFFD\uFFFD"},
    };
    for (const Decode& c : decodes) {
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(IsValidUtf8(c.bytes)) << testing::PrintToString(c.bytes);
        // The buffer and allocating forms decode the same way.
        char16_t units[32];
        _dword length = Utf8ToUtf16(c.bytes.data(), int32_t(c.bytes.size()), units, 32);
        EXPECT_EQ(std::u16string(units, length), c.text) << testing::PrintToString(c.bytes);
        char16_t* block = AnsiToUtf16Allocate(c.bytes.data(), int32_t(c.bytes.size()), &length);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::u16string(block, length), c.text) << testing::PrintToString(c.bytes);
        HeapFree(block);
    }
}

TEST(EncodingTest, CutTailIsTheUnfinishedLastCharacter) {
    struct Case {
        std::string bytes;
        size_t tail;
    } cases[] = {
        {"", 0}, {"abc", 0}, {"\xE6\xB8\xB8", 0}, {"\xE6\xB8", 2}, {"\xE6", 1}, {"a\xF0\x9F\x98", 3},
        {"\xF0\x9F\x98\x80", 0}, {"a\x80", 0}, {"a\xC0", 0}, {"\xE0\x80", 0}, {"\xED\xA0", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8CutTailLength(c.bytes), c.tail) << testing::PrintToString(c.bytes);
}

TEST(EncodingTest, Utf16ToUtf8BufferStopsBeforeAUnitThatDoesNotFit) {
    struct Case {
        _dword capacity;
        std::string expected;
        bool truncated;
    } cases[] = {
        {1, "", true}, {2, "a", true}, {4, "a", true}, {5, "a\xE2\x82\xAC", false}, {9, "a\xE2\x82\xAC", false},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof(buffer));
        bool truncated = !c.truncated;
        _dword length = Utf16ToUtf8(u"a\u20AC", _COUNT_TO_END, buffer, c.capacity, &truncated);
        EXPECT_EQ(length, c.expected.size()) << c.capacity;
        EXPECT_EQ(std::string(buffer), c.expected) << c.capacity;
        EXPECT_EQ(truncated, c.truncated) << c.capacity;
        EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the capacity";
    }

    // No room even for the terminator: nothing is written.
    char untouched = '#';
    bool truncated = false;
    EXPECT_EQ(Utf16ToUtf8(u"a", _COUNT_TO_END, &untouched, 0, &truncated), 0u);
    EXPECT_EQ(untouched, '#');
    EXPECT_TRUE(truncated);
    // An explicit length takes exactly that many units.
    char buffer[8];
    EXPECT_EQ(Utf16ToUtf8(u"abc", 2, buffer, sizeof(buffer)), 2u);
    EXPECT_STREQ(buffer, "ab");
}

TEST(EncodingTest, Utf16ToUtf8ReportsANullSource) {
    std::vector<std::u16string> lines;
    LogSink sink{[](const char16_t* text, void* context, bool) {
                     static_cast<std::vector<std::u16string>*>(context)->emplace_back(text);
                 },
                 &lines};
    SetLogSinks(sink, sink);
    char buffer[4] = "xyz";
    EXPECT_EQ(Utf16ToUtf8(nullptr, _COUNT_TO_END, buffer, sizeof(buffer)), 0u);
    SetLogSinks(LogSink(), LogSink());
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"Assertion Failed : str != _null"), std::u16string::npos);
}

TEST(EncodingTest, Utf8ToUtf16BufferHoldsCapacityMinusOneUnits) {
    struct Case {
        const char* source;
        _dword capacity;
        std::u16string expected;
        bool truncated;
    } cases[] = {
        {"abcd", 3, u"ab", true},
        {"ab", 3, u"ab", false},
        {"ab\x80", 3, u"ab", true}, // a malformed byte needs room for its U+FFFD
        {"a\xF0\x9F\x98\x80", 3, u"a", true}, // a pair goes in whole or not at all
        {"\xE2\x82\xAC\xE2\x82\xAC", 2, u"\u20AC", true},
        {"a", 1, u"", true},
    };
    for (const Case& c : cases) {
        char16_t buffer[8];
        bool truncated = !c.truncated;
        _dword length = Utf8ToUtf16(c.source, _COUNT_TO_END, buffer, c.capacity, &truncated);
        EXPECT_EQ(length, c.expected.size()) << c.source;
        EXPECT_EQ(std::u16string(buffer), c.expected) << c.source;
        EXPECT_EQ(truncated, c.truncated) << c.source;
    }
}

TEST(EncodingTest, SystemCodePageIsStandardUtf8) {
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"}, // pairs are combined here
        {u"x\xD800y", "x\xEF\xBF\xBDy"},      // an unpaired surrogate becomes U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16ToAnsi(c.text), c.bytes);
    EXPECT_EQ(AnsiToUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
    EXPECT_EQ(AnsiToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(AnsiToUtf16("a\xE2\x82"), u"a\uFFFD");
    EXPECT_EQ(AnsiToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // encoded surrogates are refused

    // Output is cut at a character boundary, never inside a sequence or pair.
    char bytes[8];
    bool truncated = false;
    EXPECT_EQ(Utf16ToAnsi(u"a\xD83D\xDE00", _COUNT_TO_END, bytes, 5, &truncated), 1u);
    EXPECT_STREQ(bytes, "a");
    EXPECT_TRUE(truncated);
    char16_t units[8];
    EXPECT_EQ(AnsiToUtf16("a\xF0\x9F\x98\x80", _COUNT_TO_END, units, 3, &truncated), 1u);
    EXPECT_EQ(std::u16string(units), u"a");
    EXPECT_TRUE(truncated);

    // A terminator converted from the source is not counted in the length.
    EXPECT_EQ(Utf16ToAnsi(u"ab", 3, bytes, sizeof(bytes), &truncated), 2u);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(AnsiToUtf16("ab", 3, units, 8, &truncated), 2u);
}

TEST(EncodingTest, AllocatingFormsFitTheWholeText) {
    _dword length = 0;
    char* utf8 = Utf16ToUtf8Allocate(u"a\u20ACb", _COUNT_TO_END, &length);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(utf8, "a\xE2\x82\xAC" "b");
    char16_t* back = Utf8ToUtf16Allocate(utf8, _COUNT_TO_END, &length);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::u16string(back), u"a\u20ACb");
    HeapFree(utf8);
    HeapFree(back);

    char* ansi = Utf16ToAnsiAllocate(u"\xD83D\xDE00", _COUNT_TO_END, &length);
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(length, 4u);
    char16_t* wide = AnsiToUtf16Allocate(ansi, _COUNT_TO_END, &length);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide, length), u"\xD83D\xDE00");
    HeapFree(ansi);
    HeapFree(wide);

    char16_t* empty = Utf8ToUtf16Allocate("", _COUNT_TO_END, &length);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(empty[0], 0);
    HeapFree(empty);
}

TEST(EncodingTest, Gb18030DecodesGbkAndFourByteForms) {
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"\xD3\xCE\xBF\xCD", u"\u6E38\u5BA2"},             // 游客, two bytes each as in GBK
        {"\x94\x39\xFC\x36\x95\x34\xB2\x35", u"\xD83D\xDE00\xD842\xDFB7"}, // four-byte forms
        {"\x81\x7C", u"\u4E85"},                            // a trail byte in the ASCII range
        {"a\x80" "b", u"a\uFFFD" "b"},                        // no character starts with 80
        {"a\xFF\xFF" "b", u"a\uFFFD\uFFFD" "b"},
        {"\xD3\xCE\xBF", u"\u6E38\uFFFD"},                  // cut by the end
    };
    for (const Case& c : cases) EXPECT_EQ(Gb18030ToUtf16(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

TEST(EncodingTest, TextFilesBecomeUtf8ForTheScriptEngine) {
    struct Case {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"print('\xE6\xB8\xB8')", "print('\xE6\xB8\xB8')"},
        {"\xEF\xBB\xBFx = 1", "x = 1"},
        {"x = '\xD3\xCE\xBF\xCD'", "x = '\xE6\xB8\xB8\xE5\xAE\xA2'"},
        {std::string("\xFF\xFEx\0=\0", 6), "x="},
    };
    for (const Case& c : cases) EXPECT_EQ(TextFileToUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

} // namespace
} // namespace kavex
