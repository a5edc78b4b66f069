/*
 * Tests TextReader, which detects a text encoding from the first bytes, decodes to UTF-16 and
 * reads tokens, lines or the rest from a cursor. It also looks up INI-style keys inside sections.
 * The helpers build UTF-16LE bytes, load fixture files from the source tree and drain a reader
 * into a vector. Every encoding is shown to give the same decoded text. FindValue searches the
 * whole text without moving the cursor that ReadToken uses.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/TextReader.h"

namespace kavex {
namespace {

// Writes each unit low byte first, after an optional FF FE mark; surrogate pairs pass through as
// two units.
std::string Utf16Le(const std::u16string& text, bool mark) {
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Reads the file raw; a missing file gives an empty string, which the caller asserts against.
std::string FixtureBytes(const char* name) {
    std::ifstream in(std::string(KAVEX_SOURCE_DIR) + "/tests/data/text/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls ReadLine or ReadToken until it returns false, copying each item.
std::vector<std::u16string> Tokens(TextReader& reader, bool lines) {
    std::vector<std::u16string> result;
    String item;
    while (lines ? reader.ReadLine(item) : reader.ReadToken(item)) result.emplace_back(item.View());
    return result;
}

TEST(TextReaderTest, DetectsTheEncodingFromTheFirstBytes) {
    // Detection cases: empty text is UTF-8; a lone FF or an incomplete EF BB is not valid UTF-8
    // and falls to GB18030. A two- or three-byte mark sets the mark length. ASCII with zero second
    // bytes, as in "a\0b\0", is read as unmarked UTF-16, while a zero first byte in "\0a" is not.
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        _dword mark;
    } cases[] = {
        {"", TextEncoding::Utf8, 0},
        {"\xFF", TextEncoding::Gb18030, 0},
        {"\xFF\xFE", TextEncoding::Utf16, 2},
        {"\xFF\xFE" "a\0", TextEncoding::Utf16, 2},
        {std::string("\xFE\xFF\0a", 4), TextEncoding::Utf16BigEndian, 2},
        {"\xEF\xBB", TextEncoding::Gb18030, 0},
        {"\xEF\xBB\xBF", TextEncoding::Utf8, 3},
        {"\xEF\xBB\xBFx\xFF", TextEncoding::Utf8, 3}, // the mark decides, even before bad bytes
        {std::string("a\0b\0", 4), TextEncoding::Utf16, 0},
        {std::string("\0a", 2), TextEncoding::Utf8, 0},
        {"ab", TextEncoding::Utf8, 0},
        {"\xE6\xB8\xB8\xE5\xAE\xA2", TextEncoding::Utf8, 0}, // 游客 in UTF-8
        {"\xD3\xCE\xBF\xCD", TextEncoding::Gb18030, 0},       // 游客 in GBK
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
    std::string utf16be = "\xFE\xFF";
    // Big-endian writes the high byte first, after the FE FF mark.
    for (char16_t unit : text) {
        utf16be.push_back(static_cast<char>(unit >> 8));
        utf16be.push_back(static_cast<char>(unit & 0xFF));
    }
    // The six inputs are UTF-16LE with and without a mark, UTF-16BE, UTF-8 with and without a
    // mark, and GB18030.
    std::vector<std::string> inputs = {Utf16Le(text, true), Utf16Le(text, false), utf16be, "\xEF\xBB\xBF" + utf8,
                                       utf8, "\r\n  first line \xA2\xE3\r\n\r\nsecond"}; // the last in GB18030
    for (const std::string& bytes : inputs) {
        TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
        // Blank lines and leading separators are skipped; the mark never shows.
        EXPECT_EQ(Tokens(reader, true), (std::vector<std::u16string> {u"first line \u20AC", u"second"}))
            << testing::PrintToString(bytes);
    }
}

TEST(TextReaderTest, OddUtf16SizeIgnoresTheLastByte) {
    // After the 2-byte mark, 5 bytes remain: two whole units, plus the 'c' that cannot form a
    // unit.
    std::string bytes = Utf16Le(u"ab", true) + "c";
    TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
    String rest;
    ASSERT_TRUE(reader.ReadRest(rest));
    EXPECT_EQ(rest, String(u"ab"));
    // Once the cursor is at the end, ReadRest reports nothing more.
    EXPECT_FALSE(reader.ReadRest(rest));
}

TEST(TextReaderTest, TokensSplitOnSeparatorsAndLineEnds) {
    std::string bytes = "one, two;three|four\tfive six\r\nseven";
    TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
    // The default separators include comma, semicolon, pipe, tab and space; runs such as ", "
    // yield no empty tokens.
    EXPECT_EQ(Tokens(reader, false),
              (std::vector<std::u16string> {u"one", u"two", u"three", u"four", u"five", u"six", u"seven"}));

    TextReader custom(bytes.data(), static_cast<_dword>(bytes.size()));
    // The set is replaced, not extended, yet "\r\n" still splits "seven" off, so line ends always
    // end a token.
    custom.SetSeparators(String(u";"));
    EXPECT_EQ(Tokens(custom, false), (std::vector<std::u16string> {u"one, two", u"three|four\tfive six", u"seven"}));
}

TEST(TextReaderTest, StopAfterLineEndShowsEmptyLines) {
    std::string bytes = "a b\n\nc\n";
    TextReader plain(bytes.data(), static_cast<_dword>(bytes.size()));
    EXPECT_EQ(Tokens(plain, false), (std::vector<std::u16string> {u"a", u"b", u"c"}));

    TextReader stopping(bytes.data(), static_cast<_dword>(bytes.size()));
    stopping.SetStopAfterLineEnd(true);
    // Each line end now closes a token, so the blank line between "\n\n" yields one empty token,
    // and the final "\n" adds nothing.
    EXPECT_EQ(Tokens(stopping, false), (std::vector<std::u16string> {u"a", u"b", u"", u"c"}));
}

TEST(TextReaderTest, RestTakesEverythingAfterTheCursor) {
    std::string bytes = "\xEF\xBB\xBFhead tail, with\r\nmore";
    TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
    String token, rest;
    // The UTF-8 mark is skipped, and ReadToken stops on the space, leaving the cursor there, so
    // the rest starts with " tail" and keeps its separators and line ends.
    ASSERT_TRUE(reader.ReadToken(token));
    EXPECT_EQ(token, String(u"head"));
    ASSERT_TRUE(reader.ReadRest(rest));
    EXPECT_EQ(rest, String(u" tail, with\r\nmore"));
    EXPECT_FALSE(reader.ReadToken(token));
    // Rewind goes back to the start of the text, after the mark.
    reader.Rewind();
    ASSERT_TRUE(reader.ReadToken(token));
    EXPECT_EQ(token, String(u"head"));
}

// Lines that begin with ';', indented or not, are comments; keys before the first section belong
// to no section.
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

// Sections and keys match ignoring case. A double-quoted key may hold '=' and loses its quotes;
// single quotes are stripped from a key but kept in a value. Key and value are trimmed of spaces
// and tabs, the split is at the first '=' ("double" gives "=v"), and a key is found only in its
// own section.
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

// A line in the searched section with no '=', an unclosed quote, or text between the closing quote
// and '=' ends the search, even though k=v follows. The same bad line before the section is
// ignored, and a comment line is not bad.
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
    // The token read first leaves the cursor after "first".
    ASSERT_TRUE(reader.ReadToken(token));
    ASSERT_TRUE(reader.FindValue(String(u"main"), String(u"NAME"), value));
    EXPECT_EQ(value, String(u"\u20AC"));
    // The next token is "second", so FindValue left the cursor where it was.
    ASSERT_TRUE(reader.ReadToken(token));
    EXPECT_EQ(token, String(u"second"));
}

// The operator's INI files, saved by the editors players use: GBK (the code
// page of their systems), GB18030 (its superset, which also holds emoji and
// CJK Extension B), UTF-8 with and without a mark, UTF-16 with its mark.
TEST(TextReaderTest, OperatorFilesInEveryEncodingGiveTheSameValues) {
    // Only the fixtures other than GBK are asked for "nick", whose value holds surrogate pairs.
    struct Case {
        const char* file;
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } cases[] = {
        {"game-gbk.ini", u"main", u"name", u"\u6E38\u5BA2 Guest"},
        {"game-gbk.ini", u"main", u"accent", u"\u00E9"},
        {"game-gbk.ini", u"\u670D\u52A1\u5668", u"\u533A", u"\u6E31|\u4E00\u533A"},
        {"game-gb18030.ini", u"Main", u"nick", u"\u6E38\u5BA2\xD83D\xDE00\xD842\xDFB7\u00E9"},
        {"game-gb18030.ini", u"\u670D\u52A1\u5668", u"\u533A", u"\u6E31|\u4E00\u533A"},
        {"game-utf8.ini", u"Main", u"nick", u"\u6E38\u5BA2\xD83D\xDE00\xD842\xDFB7\u00E9"},
        {"game-utf8.ini", u"Main", u"name", u"\u6E38\u5BA2 Guest"},
        {"game-utf8-mark.ini", u"Main", u"nick", u"\u6E38\u5BA2\xD83D\xDE00\xD842\xDFB7\u00E9"},
        {"game-utf8-mark.ini", u"\u670D\u52A1\u5668", u"\u533A", u"\u6E31|\u4E00\u533A"},
        {"game-utf16.ini", u"Main", u"nick", u"\u6E38\u5BA2\xD83D\xDE00\xD842\xDFB7\u00E9"},
        {"game-utf16.ini", u"Main", u"name", u"\u6E38\u5BA2 Guest"},
    };
    for (const Case& c : cases) {
        ByteBuffer bytes;
        std::string content = FixtureBytes(c.file);
        ASSERT_FALSE(content.empty()) << c.file;
        // Attach with true copies the bytes into the buffer, which the reader then takes over by
        // move.
        bytes.Attach(content.data(), static_cast<_dword>(content.size()), true);
        TextReader reader(std::move(bytes));
        String value;
        ASSERT_TRUE(reader.FindValue(String(c.section), String(c.key), value)) << c.file;
        EXPECT_EQ(value, String(c.value)) << c.file;
    }
}

// In GBK the second byte of a character can be an ASCII byte: 渱 is 9C 7C,
// and 7C is '|'. Reading the decoded text keeps such a character whole.
TEST(TextReaderTest, LegacyTrailBytesAreNeverSeparators) {
    std::string bytes = "\x9C\x7C|\xD2\xBB\xC7\xF8\r\n\x81"; // 渱|一区, then a cut character
    TextReader reader(bytes.data(), static_cast<_dword>(bytes.size()));
    EXPECT_EQ(reader.Encoding(), TextEncoding::Gb18030);
    // The character whose second byte equals '|' stays whole, the real '|' after it splits, CRLF
    // ends the second token, and the lone lead byte at the end decodes to U+FFFD as a token of its
    // own.
    EXPECT_EQ(Tokens(reader, false), (std::vector<std::u16string> {u"\u6E31", u"\u4E00\u533A", u"\uFFFD"}));
}

} // namespace
} // namespace kavex
