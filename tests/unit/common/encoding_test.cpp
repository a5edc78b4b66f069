#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/Memory.h"
#include "common/StringEncoding.h"

namespace kavex {
namespace {

TEST(EncodingTest, EngineUtf8WholeTextRules) {
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        // Surrogates are encoded one unit at a time, never combined.
        {u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.text), c.bytes);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text);
    }
}

TEST(EncodingTest, EngineUtf8DecodingOfMalformedInput) {
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"a\xE2\x82", u"a"},             // a sequence cut by the end is dropped
        {"\xC3", u""},
        {"\x80" "a\xF0" "b\xFF", u"ab"}, // stray continuation and 4-byte leads are skipped alone
        {"\xC3\x41", u"\u00C1"},         // continuation bytes are not checked
        {"\xE2\x82\xAC" "x", u"\u20ACx"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text) << c.bytes;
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
        {"ab\x80", 3, u"ab", false}, // skipped bytes need no room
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

} // namespace
} // namespace kavex
