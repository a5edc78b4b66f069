// StringFormatter: conversions, flags, truncation and the argument checks.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/StringFormatter.h"

namespace kavex {
namespace {

// Gives each result as UTF-8 so it can be compared with narrow literals and with `snprintf`
// output, and printed readably when an expectation fails.
std::string Utf8(const String& s)
{
    return s.ToUtf8();
}

// `%ls` takes a `char16_t` string and `%s` a narrow one. In both, width pads, `-` pads on the
// right, and precision cuts the text to that many characters.
TEST(StringFormatter, TextConversions)
{
    const char16_t* nothing = nullptr;
    const char* nothingNarrow = nullptr;
    EXPECT_EQ(Utf8(StringFormatter::Format(u"[%ls]", u"wide")), "[wide]");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"[%s]", "\xE2\x82\xAC" "8")), "[\xE2\x82\xAC" "8]");
    EXPECT_EQ(StringFormatter::Format(u"%s", "\xE2\x82\xAC").View(), u"\u20AC");
    // A null pointer prints as `(null)` for both the wide and the narrow form, instead of being
    // read.
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%ls|%s", nothing, nothingNarrow)), "(null)|(null)");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"[%-10ls]", u"left")), "[left      ]");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"[%6ls]", u"right")), "[ right]");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"[%.3ls]", u"abcdef")), "[abc]");
    // `.*` takes the precision from the argument before the string, so 2 keeps "ab" of "abcdef".
    EXPECT_EQ(Utf8(StringFormatter::Format(u"[%.*ls]", 2, u"abcdef")), "[ab]");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"[%.2s]", "abcdef")), "[ab]");
    // `%c` takes a `char16_t`, so a CJK unit passes through whole; `%3c` pads 'b' to width 3 with
    // two spaces in front.
    EXPECT_EQ(StringFormatter::Format(u"%c%c%3c", u'\u4E2D', u'a', u'b').View(), u"\u4E2Da  b");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"100%%")), "100%");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"no conversions")), "no conversions");
    // An empty format yields a String with no capacity at all.
    EXPECT_EQ(StringFormatter::Format(u"").Capacity(), 0u);
}

TEST(StringFormatter, IntegerConversions)
{
    struct Case {
        String result;
        const char* expected;
    };
    // Each case formats once, when the array is built. `%hd` of 70000 keeps the low 16 bits, 70000
    // − 65536 = 4464, and `%hhu` of 300 gives 300 − 256 = 44. A negative `*` width, −4, means
    // left-justify in 4. `%1$` may be used twice, and `%2$.*3$f` takes its precision from the
    // third argument.
    const Case cases[] = {
        {StringFormatter::Format(u"%d %i", -42, 7), "-42 7"},
        {StringFormatter::Format(u"%u", -1), "4294967295"},
        {StringFormatter::Format(u"%x %X %o", 0xBEEFu, 0xBEEFu, 8u), "beef BEEF 10"},
        {StringFormatter::Format(u"%.8x", 0x1234u), "00001234"},
        {StringFormatter::Format(u"%02d:%02d", 5, 12), "05:12"},
        {StringFormatter::Format(u"%ld", LONG_MIN), "-9223372036854775808"},
        {StringFormatter::Format(u"%lu %lx", ULONG_MAX, 0xABCDEF012345L), "18446744073709551615 abcdef012345"},
        {StringFormatter::Format(u"%lld %llu %llx", LLONG_MIN, ULLONG_MAX, 0x1ULL << 40),
         "-9223372036854775808 18446744073709551615 10000000000"},
        {StringFormatter::Format(u"%hd %hhu", 70000, 300), "4464 44"},
        {StringFormatter::Format(u"%zu %I64d", size_t(12), 5LL), "12 5"},
        {StringFormatter::Format(u"[%*d] [%-*d]", 5, 42, 4, 7), "[   42] [7   ]"},
        {StringFormatter::Format(u"[%*d]", -4, 1), "[1   ]"},
        {StringFormatter::Format(u"%+d % d %#x", 3, 3, 255u), "+3  3 0xff"},
        {StringFormatter::Format(u"%2$ls=%1$d", 9, u"key"), "key=9"},
        {StringFormatter::Format(u"%1$d %1$d %2$.*3$f", 4, 1.23456, 2), "4 4 1.23"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(c.result), c.expected);
}

// Integers are formatted without the C library; every combination of the
// flags, a width and a precision must still print exactly what C prints.
TEST(StringFormatter, IntegerFlagsMatchTheCLibrary)
{
    // The sets include pairs where C drops one flag: `-` wins over `0`, `+` over a space, and any
    // precision turns `0` off for integers.
    const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-0", "+0", "#0", "-#", "+ ", "-+ #0"};
    const char* widths[] = {"", "1", "6", "25"};
    // `.0` with the value 0 prints no digits at all in C, and `.22` pads past the widest 64-bit
    // decimal.
    const char* precisions[] = {"", ".0", ".1", ".5", ".22"};
    // `LLONG_MIN` has no positive counterpart in `long long`, so its magnitude cannot come from
    // plain negation.
    const long long values[] = {0, 1, -1, 7, 8, 255, -4096, 0x7FFFFFFFLL, LLONG_MIN, LLONG_MAX};
    // 12 flag sets × 4 widths × 5 precisions × 6 conversions × 10 values gives 14400 formats, all
    // checked against `snprintf`.
    for (const char* flags : flagSets)
        for (const char* width : widths)
            for (const char* precision : precisions)
                for (const char conversion : {'d', 'i', 'u', 'x', 'X', 'o'})
                    for (const long long value : values) {
                        // The `ll` length lets one `long long` argument serve both formatters; for
                        // example `-0`, `6`, `.1` and `x` build `[%-06.1llx]`.
                        const std::string narrow = std::string("[%") + flags + width + precision + "ll" + conversion + "]";
                        char expected[128];
                        std::snprintf(expected, sizeof expected, narrow.c_str(), value);
                        // Format takes a UTF-16 format, so the same text is converted before the
                        // call.
                        const String wide = String::FromUtf8(narrow);
                        const String result = StringFormatter::Format(wide.Text(), value);
                        // `ASSERT` stops at the first difference, so one broken rule reports one
                        // case instead of thousands.
                        ASSERT_EQ(Utf8(result), expected) << narrow << " of " << value;
                    }
}

// Fixed-point numbers are worked out without the C library where the digits
// fit; the rounding (to nearest, ties to even on the exact binary value), the
// sign of zero and every flag must still print exactly what C prints, and
// the numbers beyond the fast path must come out the same too.
TEST(StringFormatter, FixedPointMatchesTheCLibrary)
{
    // The ties 0.5, 1.5 and 2.5 round to even under `%.0f`: "0", "2", "2". 0.045 and 1.005 have no
    // exact binary form, so their digits follow the stored value. The list also covers infinities,
    // NaN, −0.0 and the smallest subnormal.
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 57.25, 1e-300, 5e-324,
                                  0.045, 1.005, 123456.789, 9.9999995, 999999.9999996, 4503599627370495.5,
                                  9007199254740993.0, 1.8e19, 1e22, -7e-5, DBL_MAX, HUGE_VAL, -HUGE_VAL, NAN};
    // A fixed seed makes every run draw the same numbers, so a failure can be repeated.
    std::mt19937_64 random(24);
    for (int i = 0; i < 400; ++i) {
        // Any bit pattern, and numbers of the size a log line shows.
        uint64_t bits = random();
        double any;
        // Copying raw bits can produce any double, including NaNs, infinities and subnormals.
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        // An integer in [−1000000, 999999] divided by 2^0 … 2^23 is exactly representable; for
        // example 3 / 8 = 0.375.
        values.push_back(double(int64_t(random() % 2000000) - 1000000) / double(1 << (random() % 24)));
    }
    // `%#.0f` keeps the point, `%F` uses capitals for INF and NAN, and the trailing `|` shows the
    // padding of `%-12.3f`.
    const char* formats[] = {"%f", "%.0f", "%#.0f", "%.1f", "%.2f", "%3.2f", "%.3f", "%.15f", "%.16f", "%+f",
                             "% .2f", "%012.3f", "%-12.3f|", "%+08.1f", "%F", "%20.10f"};
    for (const char* format : formats)
        for (const double value : values) {
            // `DBL_MAX` has 309 integer digits; with `.16f` the text is about 327 characters,
            // which fits in 512.
            char expected[512];
            std::snprintf(expected, sizeof expected, format, value);
            const String wide = String::FromUtf8(format);
            ASSERT_EQ(Utf8(StringFormatter::Format(wide.Text(), value)), expected) << format << " of " << value;
        }
}

// The `1e300` check needs 301 integer digits, the point and six decimals: 308 units in all.
TEST(StringFormatter, FloatingAndPointerConversions)
{
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%3.2f", 3.14159)), "3.14");
    // 57.6 rounds to 58, width 3 pads it to " 58", and `%%` adds a literal percent sign.
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%3.0f%%", 57.6)), " 58%");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%f", 1.5)), "1.500000");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%e", 12345.678)), "1.234568e+04");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%g %g", 0.0001, 1e20)), "0.0001 1e+20");
    // Zero padding goes after the sign: width 8 turns −2.500 into "-002.500".
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%08.3f", -2.5)), "-002.500");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%Lf", 2.25L)), "2.250000");
    // A value whose fixed form is longer than the formatter's scratch space.
    EXPECT_EQ(StringFormatter::Format(u"%f", 1e300).Length(), 301u + 7u);

    int local = 0;
    char expected[64];
    // Pointer text is platform-specific, so `snprintf` gives the expected form.
    std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&local));
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%p", &local)), expected);
}

TEST(StringFormatter, OddConversionsAreHarmless)
{
    int target = 123;
    // `%n` takes its pointer argument but writes nothing, and its text is empty.
    EXPECT_EQ(Utf8(StringFormatter::Format(u"a%nb", &target)), "ab");
    EXPECT_EQ(target, 123); // %n never writes
    // The unknown `%y` is copied as it stands and uses no argument, so 5 goes to `%d`; a lone `%`
    // at the end is copied too.
    EXPECT_EQ(Utf8(StringFormatter::Format(u"%y %d", 5)), "%y 5");
    EXPECT_EQ(Utf8(StringFormatter::Format(u"end%")), "end%");
}

TEST(StringFormatter, ResultsAreCutToTheBuffer)
{
    const std::u16string longText(9000, u'x');
    const String cut = StringFormatter::Format(u"%ls", longText.c_str());
    // Format writes into a buffer of fixed size, so 9000 units come back as 8191.
    EXPECT_EQ(cut.Length(), 8191u);

    char16_t buffer[5];
    // A capacity of 5 holds 4 units and the terminator: "abc", then only the "1" of 12345.
    const String small = StringFormatter::FormatBuffer(buffer, 5, u"%ls%d", u"abc", 12345);
    EXPECT_EQ(small.View(), u"abc1");
    EXPECT_EQ(buffer[4], u'\0');

    char16_t wide[64];
    EXPECT_EQ(StringFormatter::FormatBuffer(wide, 64, u"%d-%ls", 7, u"x").View(), u"7-x");
    EXPECT_EQ(std::u16string_view(wide), u"7-x");

    // Size 1 leaves room only for the terminator, which overwrites the 'q'.
    char16_t one[1] = {u'q'};
    EXPECT_TRUE(StringFormatter::FormatBuffer(one, 1, u"abc").IsEmpty());
    EXPECT_EQ(one[0], u'\0');
}

// Collects what the Error channel receives.
struct ErrorCapture {
    // Stamps are turned off so captured text starts with the message; only the Error channel is
    // routed here.
    ErrorCapture()
    {
        SetLogTimeStamps(false);
        SetLogSinks(LogSink{}, LogSink{&Write, &mText});
    }
    // Puts back the default sinks and stamps so later tests see the usual state.
    ~ErrorCapture()
    {
        SetLogSinks(LogSink{}, LogSink{});
        SetLogTimeStamps(true);
    }
    static void Write(const char16_t* text, void* context, bool) { *static_cast<std::u16string*>(context) += text; }
    std::u16string mText;
};

// Gives `FormatBufferV` a real `va_list` built from this function's own arguments, ending it only
// after the call has used it.
String FormatList(char16_t* buffer, _dword size, const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    String result = StringFormatter::FormatBufferV(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

// A null buffer, a zero length and a null format are each reported on the Error channel as a
// failed check, and each gives an empty String.
TEST(StringFormatter, BadArgumentsAreReportedAndGiveEmptyText)
{
    char16_t buffer[8];
    {
        ErrorCapture capture;
        EXPECT_TRUE(StringFormatter::FormatBuffer(nullptr, 8, u"x").IsEmpty());
        EXPECT_NE(capture.mText.find(u"Assertion Failed : buffer != _null && length != 0 && format != _null\r\n"),
                  std::u16string::npos);
    }
    {
        ErrorCapture capture;
        EXPECT_TRUE(FormatList(buffer, 0, u"x").IsEmpty());
        // The list form's check also names the argument list.
        EXPECT_NE(capture.mText.find(u"buffer != _null && length != 0 && format != _null && arguments != _null"),
                  std::u16string::npos);
    }
    {
        ErrorCapture capture;
        EXPECT_TRUE(StringFormatter::Format(nullptr).IsEmpty());
        EXPECT_NE(capture.mText.find(u"Assertion Failed : format != _null"), std::u16string::npos);
    }
    // After the reports, valid input still formats normally through the same wrapper.
    EXPECT_EQ(FormatList(buffer, 8, u"%d+%ls", 1, u"2").View(), u"1+2");
}

} // namespace
} // namespace kavex
