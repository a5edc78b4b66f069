#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TextReader.h"

namespace kavex {
namespace {

std::string Utf16Le(const std::u16string& text, bool mark) {
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::vector<std::u16string> Tokens(TextReader& reader, bool lines) {
    std::vector<std::u16string> result;
    String item;
    while (lines ? reader.ReadLine(item) : reader.ReadToken(item)) result.emplace_back(item.View());
    return result;
}

TEST(TextReaderTest, DetectsTheEncodingFromTheFirstBytes) {
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        _dword mark;
    } cases[] = {
        {"", TextEncoding::Ansi, 0},
        {"\xFF", TextEncoding::Ansi, 0},
        {"\xFF\xFE", TextEncoding::Utf16, 2},
        {"\xFF\xFE" "a\0", TextEncoding::Utf16, 2},
        {"\xEF\xBB", TextEncoding::Ansi, 0},
        {"\xEF\xBB\xBF", TextEncoding::Utf8, 3},
        {"\xEF\xBB\xBFx", TextEncoding::Utf8, 3},
        {std::string("a\0b\0", 4), TextEncoding::Utf16, 0},
        {std::string("\0a", 2), TextEncoding::Ansi, 0},
        {"ab", TextEncoding::Ansi, 0},
    };
    for (const Case& c : cases) {
        TextReader reader(c.bytes.data(), static_cast<_dword>(c.bytes.size()));
        EXPECT_EQ(reader.Encoding(), c.encoding) << testing::PrintToString(c.bytes);
        EXPECT_EQ(reader.MarkLength(), c.mark) << testing::PrintToString(c.bytes);
    }
}

TEST(TextReaderTest, EveryEncodingDecodesToTheSameLines) {
    std::u16string text = u"\r\n  first line \u20AC\r\n\r\nsecond";
    std::string utf8 = "\r\n  first line \xE2\x82\xAC\r\n\r\nsecond";
    std::vector<std::string> inputs = {Utf16Le(text, true), Utf16Le(text, false), "\xEF\xBB\xBF" + utf8, utf8};
    for (const std::string& bytes : inputs) {
        TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
        // Blank lines and leading separators are skipped; the mark never shows.
        EXPECT_EQ(Tokens(reader, true), (std::vector<std::u16string> {u"first line \u20AC", u"second"}))
            << testing::PrintToString(bytes);
    }
}

TEST(TextReaderTest, OddUtf16SizeIgnoresTheLastByte) {
    std::string bytes = Utf16Le(u"ab", true) + "c";
    TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
    String rest;
    ASSERT_TRUE(reader.ReadRest(rest));
    EXPECT_EQ(rest, String(u"ab"));
    EXPECT_FALSE(reader.ReadRest(rest));
}

TEST(TextReaderTest, TokensSplitOnSeparatorsAndLineEnds) {
    std::string bytes = "one, two;three|four\tfive six\r\nseven";
    TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
    EXPECT_EQ(Tokens(reader, false),
              (std::vector<std::u16string> {u"one", u"two", u"three", u"four", u"five", u"six", u"seven"}));

    TextReader custom(bytes.data(), static_cast<_dword>(bytes.size()));
    custom.SetSeparators(String(u";"));
    EXPECT_EQ(Tokens(custom, false), (std::vector<std::u16string> {u"one, two", u"three|four\tfive six", u"seven"}));
}

TEST(TextReaderTest, StopAfterLineEndShowsEmptyLines) {
    std::string bytes = "a b\n\nc\n";
    TextReader plain(bytes.data(), static_cast<_dword>(bytes.size()));
    EXPECT_EQ(Tokens(plain, false), (std::vector<std::u16string> {u"a", u"b", u"c"}));

    TextReader stopping(bytes.data(), static_cast<_dword>(bytes.size()));
    stopping.SetStopAfterLineEnd(true);
    EXPECT_EQ(Tokens(stopping, false), (std::vector<std::u16string> {u"a", u"b", u"", u"c"}));
}

TEST(TextReaderTest, RestTakesEverythingAfterTheCursor) {
    std::string bytes = "\xEF\xBB\xBFhead tail, with\r\nmore";
    TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
    String token, rest;
    ASSERT_TRUE(reader.ReadToken(token));
    EXPECT_EQ(token, String(u"head"));
    ASSERT_TRUE(reader.ReadRest(rest));
    EXPECT_EQ(rest, String(u" tail, with\r\nmore"));
    EXPECT_FALSE(reader.ReadToken(token));
    reader.Rewind();
    ASSERT_TRUE(reader.ReadToken(token));
    EXPECT_EQ(token, String(u"head"));
}

const char* const _CONFIG =
    "; key = from a comment before any section\r\n"
    "[Other]\r\n"
    "key = other\r\n"
    "[Main]\r\n"
    ";key = commented\r\n"
    "  ; key = indented comment\r\n"
    "\r\n"
    "key = value\r\n"
    "\"a=b\" = c\r\n"
    "'q' = 'quoted value'\r\n"
    "Spaced Key \t=  x y  \r\n"
    "double = =v\r\n"
    "[Last]\r\n"
    "late = 1\r\n";

TEST(TextReaderTest, FindValueLooksUpKeysInTheirSection) {
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value; // null: no result
    } cases[] = {
        {u"Main", u"key", u"value"},
        {u"MAIN", u"KEY", u"value"},
        {u"Main", u"a=b", u"c"},
        {u"Main", u"q", u"'quoted value'"},
        {u"Main", u"spaced key", u"x y"},
        {u"Main", u"double", u"=v"},
        {u"Other", u"key", u"other"},
        {u"Last", u"late", u"1"},
        {u"Main", u"late", nullptr},  // the section ends before
        {u"Other", u"q", nullptr},
        {u"Main", u"missing", nullptr},
        {u"Missing", u"key", nullptr},
        {u"Main", u";key", nullptr},
        {u"Main", u"; key", nullptr},
    };
    TextReader reader(_CONFIG, static_cast<_dword>(std::char_traits<char>::length(_CONFIG)));
    for (const Case& c : cases) {
        String value(u"untouched");
        bool found = reader.FindValue(String(c.section), String(c.key), value);
        EXPECT_EQ(found, c.value != nullptr) << testing::PrintToString(std::u16string(c.key));
        if (c.value != nullptr) {
            EXPECT_EQ(value, String(c.value));
        }
    }
}

TEST(TextReaderTest, FindValueStopsOnMalformedLinesInTheSection) {
    struct Case {
        const char* text;
        bool found;
    } cases[] = {
        {"[S]\nk=v\n", true},
        {"[S]\nno equals sign\nk=v\n", false},
        {"[S]\n\"unclosed = 1\nk=v\n", false},
        {"[S]\n\"a\" b = 1\nk=v\n", false},
        {"no equals before the section\n[S]\nk=v\n", true},
        {"[S]\n;k=commented\nk=v\n", true},
    };
    for (const Case& c : cases) {
        TextReader reader(c.text, static_cast<_dword>(std::char_traits<char>::length(c.text)));
        String value;
        EXPECT_EQ(reader.FindValue(String(u"S"), String(u"k"), value), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(value, String(u"v")) << c.text;
        }
    }
}

TEST(TextReaderTest, FindValueWorksOnUtf16AndKeepsTheCursor) {
    std::string bytes = Utf16Le(u"first second\r\n[Main]\r\nname = \u20AC\r\n", true);
    TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
    String token, value;
    ASSERT_TRUE(reader.ReadToken(token));
    ASSERT_TRUE(reader.FindValue(String(u"main"), String(u"NAME"), value));
    EXPECT_EQ(value, String(u"\u20AC"));
    ASSERT_TRUE(reader.ReadToken(token));
    EXPECT_EQ(token, String(u"second"));
}

} // namespace
} // namespace kavex
