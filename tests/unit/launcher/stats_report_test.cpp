// The start report's query and the pieces of the run loop that read game
// addresses and parameter texts.
#include <gtest/gtest.h>

#include <string>

#include "launcher/runloop/GameStage.h"
#include "launcher/runloop/RunLoop.h"
#include "launcher/services/Statistics.h"
#include "launcher/state/LauncherState.h"
#include "platform/Environment.h"

namespace kavex {
namespace {

// Fills every field with fixed values. Month, day, hour, minute and second are all below ten, so
// the query shows whether each one is padded to two digits.
StartReportFields Fields(const String& applicationId) {
    StartReportFields fields;
    fields.mApplicationId = applicationId;
    fields.mTime.year = 2024;
    fields.mTime.month = 2;
    fields.mTime.day = 3;
    fields.mTime.hour = 9;
    fields.mTime.minute = 5;
    fields.mTime.second = 7;
    fields.mSystemCode = 0;
    fields.mLanguageCode = 2;
    fields.mMachineAddress = u"0A:1B:2C:3D:4E:5F";
    return fields;
}

// The time 2024, 2, 3, 9, 5, 7 must come out as 20240203090507, with every part after the year
// zero-padded to two digits. This test pins the order of all the fields in the query.
TEST(stats_report, QueryHasEveryFieldInOrderWithPaddedTime) {
    StartReportFields fields = Fields(u"mygame");
    EXPECT_EQ(startReportQuery(fields).ToUtf8(),
              "?g=mygame&p=p&v=10005&l=d&t=20240203090507&z=0&m=0&o=0&y=2&d=0A:1B:2C:3D:4E:5F");
    // Turning on the micro-client flag changes p=p to p=m. Month 12 and hour 23 take the full two
    // digits, giving 20241203230507.
    fields.mMicroClient = true;
    fields.mTime.month = 12;
    fields.mTime.hour = 23;
    EXPECT_EQ(startReportQuery(fields).ToUtf8(),
              "?g=mygame&p=m&v=10005&l=d&t=20241203230507&z=0&m=0&o=0&y=2&d=0A:1B:2C:3D:4E:5F");
}

// Each case checks two things. The id is cut to 63 UTF-16 units. Every unit the cases replace
// becomes exactly one underscore: space, hyphen, &, =, ?, /, and each non-ASCII unit, so the two
// Chinese characters give two underscores.
TEST(stats_report, ApplicationIdIsCutAndSanitised) {
    struct Case {
        std::u16string id;
        std::string sent;
    } cases[] = {
        {u"my game-1", "my_game_1"},
        {u"", ""},
        {u"a&b=c?d/e", "a_b_c_d_e"},
        {u"游戏Z", "__Z"},
        {std::u16string(70, u'x'), std::string(63, 'x')},
        // The cut comes first: the 64th unit never shows, sanitised or not.
        {std::u16string(63, u'y') + u" tail", std::string(63, 'y')},
    };
    for (const Case& c : cases) {
        // The helper result and the head of the full query must agree.
        EXPECT_EQ(reportApplicationId(String(std::u16string_view(c.id))).ToUtf8(), c.sent);
        const std::string query = startReportQuery(Fields(String(std::u16string_view(c.id)))).ToUtf8();
        // An rfind that starts at position 0 can only match at the very start. So this checks that
        // the query begins with the sanitised id, directly followed by the next field.
        EXPECT_EQ(query.rfind("?g=" + c.sent + "&p=", 0), 0u) << query;
    }
}

// The marker counts only when the variable reads as a non-zero hex number. Unset, "0", all zeros,
// empty and the non-hex "zz" all count as absent.
TEST(stats_report, MarkerIsANonZeroHexNumber) {
    struct Case {
        const char16_t* value; // null: no variable
        bool present;
    } cases[] = {
        {nullptr, false}, {u"0", false}, {u"00000000", false}, {u"", false},
        {u"00000001", true}, {u"a", true}, {u"zz", false},
    };
    for (const Case& c : cases) {
        // A null case removes the variable. An empty value is a separate case.
        if (c.value == nullptr) {
            Environment::Remove(_MICRO_CLIENT_VARIABLE);
        } else {
            Environment::SetText(_MICRO_CLIENT_VARIABLE, c.value);
        }
        EXPECT_EQ(microClientMarkerPresent(), c.present) << (c.value ? String(c.value).ToUtf8() : "(unset)");
        // The current fields must carry the same marker answer that the marker check gives.
        EXPECT_EQ(currentStartReportFields(u"x").mMicroClient, c.present);
    }
    // Leaves the variable unset, so later tests do not inherit the last case's value.
    Environment::Remove(_MICRO_CLIENT_VARIABLE);
}

// Uses the real clock and machine. So only the id, a lower bound on the year and the shape of the
// time field can be checked.
TEST(stats_report, CurrentFieldsTakeTheClockAndMachine) {
    const StartReportFields fields = currentStartReportFields(u"app");
    EXPECT_EQ(fields.mApplicationId.ToUtf8(), "app");
    EXPECT_GE(fields.mTime.year, 2024);
    EXPECT_EQ(fields.mSystemCode, 0u);
    const std::string query = startReportQuery(fields).ToUtf8();
    // Fourteen time digits whatever the date.
    const size_t t = query.find("&t=");
    // Subtracting 3 skips the "&t=" itself, which leaves only the count of time digits before
    // "&z=".
    const size_t z = query.find("&z=");
    ASSERT_NE(t, std::string::npos);
    EXPECT_EQ(z - t - 3, 14u) << query;
}

// The size changes only when both w and h give a positive number; otherwise it stays 0, 0. In the
// last case an empty w followed by w=640 still gives 640, and h=480x gives 480.
TEST(runloop_size, LoadingSizeComesFromWidthAndHeightValues) {
    struct Case {
        const char16_t* url;
        int32_t width, height; // what the loading size becomes from 0, 0
    } cases[] = {
        {u"http://game.example/play?w=1024&h=768", 1024, 768},
        {u"http://game.example/play?h=600&w=800", 800, 600},
        {u"http://game.example/play?w=1024", 0, 0},
        {u"http://game.example/play?w=abc&h=768", 0, 0},
        {u"http://game.example/play?w=0&h=768", 0, 0},
        {u"http://game.example/play?w=1024&h=0", 0, 0},
        {u"http://game.example/play?w=&h=768", 0, 0},
        {u"http://game.example/play?w=&w=640&h=480x", 640, 480},
        {u"http://game.example/play", 0, 0},
    };
    for (const Case& c : cases) {
        // A rejected address leaves the state as it was, so a reset is needed before each case to
        // keep one case's size from showing in the next.
        ResetLauncherState();
        loadingSizeFromUrl(c.url);
        const LauncherState& state = GetLauncherState();
        EXPECT_EQ(state.mLoadingWidth, c.width) << String(c.url).ToUtf8();
        EXPECT_EQ(state.mLoadingHeight, c.height) << String(c.url).ToUtf8();
    }
    ResetLauncherState();
}

// Leading spaces are skipped and a sign is taken. Reading stops at the first non-digit. No digits
// gives 0, and a value too large for 32 bits is clamped to INT32_MAX.
TEST(runloop_size, LeadingIntegerReadsLikeTheEngine) {
    struct Case {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"900", 900}, {u"  12mb", 12}, {u"-5", -5}, {u"+7", 7}, {u"abc", 0}, {u"", 0},
        {u"99999999999", INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(leadingInteger(c.text), c.value) << String(c.text).ToUtf8();
}

} // namespace
} // namespace kavex
