// Environment variables and the clocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/ManualClock.h"

namespace kavex {
namespace {

// A number is stored as eight lower-case hex digits with zero padding, and GetNumber reads it back
// unchanged.
TEST(Environment, NumbersAreEightLowerCaseHexDigits) {
    ASSERT_TRUE(Environment::SetNumber(u"[MICRO-CLIENT]", 1));
    EXPECT_STREQ(getenv("[MICRO-CLIENT]"), "00000001");
    ASSERT_TRUE(Environment::SetNumber(u"[KavexLoader-7f]", 0xABCDEF12));
    EXPECT_STREQ(getenv("[KavexLoader-7f]"), "abcdef12");
    _dword value = 0;
    ASSERT_TRUE(Environment::GetNumber(u"[KavexLoader-7f]", value));
    EXPECT_EQ(value, 0xABCDEF12u);
}

// Reads as base 16. Leading spaces and "0x" are skipped, and reading stops at the first non-hex
// character. No digits gives 0. "-1" wraps to 0xFFFFFFFF, and the nine digits of "123456789"
// overflow and saturate to 0xFFFFFFFF.
TEST(Environment, GetNumberReadsLikeWcstoul) {
    struct Case {
        const char* text;
        _dword value;
    } cases[] = {
        {"00000000", 0},   {"1f", 0x1F},        {"  0x10", 0x10},        {"12zz", 0x12},
        {"zz", 0},         {"", 0},             {"0x", 0},               {"-1", 0xFFFFFFFF},
        {"+a", 0xA},       {"ffffffff", 0xFFFFFFFF}, {"123456789", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        setenv("KX_NUMBER", c.text, 1);
        // Starting from 12345 shows that a case giving 0 really wrote its result.
        _dword value = 12345;
        ASSERT_TRUE(Environment::GetNumber(u"KX_NUMBER", value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    unsetenv("KX_NUMBER");
    // On an unset variable GetNumber returns false and leaves the 7 in place.
    _dword value = 7;
    EXPECT_FALSE(Environment::GetNumber(u"KX_NUMBER", value));
    EXPECT_EQ(value, 7u);
}

TEST(Environment, TextRoundTripsAndIsCut) {
    ASSERT_TRUE(Environment::SetText(u"KX_TEXT", u"caf\u00e9 \u4e2d"));
    String value;
    ASSERT_TRUE(Environment::GetText(u"KX_TEXT", value));
    EXPECT_TRUE(value == String(u"caf\u00e9 \u4e2d"));

    // 2000 units are cut to _MAX_VALUE_UNITS.
    ASSERT_TRUE(Environment::SetText(u"KX_TEXT", String(std::u16string(2000, u'x'))));
    ASSERT_TRUE(Environment::GetText(u"KX_TEXT", value));
    EXPECT_EQ(value.Length(), Environment::_MAX_VALUE_UNITS);

    // An empty value still counts as present, unlike a removed variable.
    ASSERT_TRUE(Environment::SetText(u"KX_TEXT", String()));
    EXPECT_TRUE(Environment::GetText(u"KX_TEXT", value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_TRUE(Environment::Remove(u"KX_TEXT"));
    EXPECT_FALSE(Environment::GetText(u"KX_TEXT", value));

    // A name containing '=', or an empty name, is refused.
    EXPECT_FALSE(Environment::SetText(u"A=B", u"x"));
    EXPECT_FALSE(Environment::SetText(String(), u"x"));
}

TEST(Clock, SystemClockMovesForward) {
    _qword start = Clock::Counter();
    _dword tick = Clock::Tick();
    struct timespec pause = {0, 20 * 1000000};
    nanosleep(&pause, nullptr);
    EXPECT_GE(_dword(Clock::Tick() - tick), 19u);
    double elapsed = Clock::ElapsedMilliseconds(start, Clock::Counter());
    EXPECT_GE(elapsed, 19.0);
    EXPECT_GT(Clock::Frequency(), 0u);
}

TEST(Clock, ManualSourceDrivesTickCounterAndElapsedTime) {
    // Starts 16 ms before the 32-bit tick wraps, so advancing 32 ms lands on 0x10.
    ManualClock manual(0xFFFFFFF0u);
    {
        ScopedClock scope(manual);
        _dword before = Clock::Tick();
        _qword counter = Clock::Counter();
        manual.AdvanceMilliseconds(32);
        // The tick wraps at 32 bits; the difference stays right in unsigned arithmetic.
        EXPECT_EQ(Clock::Tick(), 0x10u);
        EXPECT_EQ(_dword(Clock::Tick() - before), 32u);
        // 32 ms plus 500 microseconds gives 32.5 ms of counter time.
        manual.AdvanceMicroseconds(500);
        EXPECT_DOUBLE_EQ(Clock::ElapsedMilliseconds(counter, Clock::Counter()), 32.5);
    }
    // After the scope closes, the source that SetSource hands back must be the system one, which
    // shows that the scope put it back.
    EXPECT_EQ(&Clock::SystemSource(), Clock::SetSource(nullptr));
}

TEST(Clock, ZeroFrequencyGivesZeroElapsed) {
    struct Frozen : IClockSource {
        _dword Tick() override { return 0; }
        _qword Counter() override { return 0; }
        _qword Frequency() override { return 0; }
    } frozen;
    ScopedClock scope(frozen);
    // A zero frequency gives 0 elapsed time rather than a division by zero.
    EXPECT_EQ(Clock::ElapsedMilliseconds(0, 1000), 0.0);
}

TEST(Clock, LocalTimeMatchesTheSystem) {
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    LocalTime local = Clock::Now();
    // The year comes out in full and the month counts from 1, where struct tm counts years from
    // 1900 and months from 0.
    EXPECT_EQ(local.year, parts.tm_year + 1900);
    EXPECT_EQ(local.month, parts.tm_mon + 1);
    EXPECT_GE(local.milliseconds, 0);
    EXPECT_LT(local.milliseconds, 1000);
}

} // namespace
} // namespace kavex
