// The message pump's idle turns and rests, read with a hand-moved clock.
#include <gtest/gtest.h>

#include <vector>

#include "launcher/windows/MessagePump.h"
#include "platform/ManualClock.h"
#include "WindowFixture.h"

namespace kavex::test {
namespace {

using namespace ui;

// Globals because RecordSleep is installed as a plain function and can capture nothing.
ManualClock* gClock = nullptr;
std::vector<uint32_t> gSleeps;

// Records the rest and lets that much time pass.
void RecordSleep(uint32_t milliseconds) {
    gSleeps.push_back(milliseconds);
    // Advancing the clock by the rest is what makes the next idle call see exactly that many
    // elapsed milliseconds.
    gClock->AdvanceMilliseconds(milliseconds);
}

class MessagePumpTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        gClock = &mClock;
        gSleeps.clear();
        setMessagePumpSleep(&RecordSleep);
        ASSERT_TRUE(createFrameWindow(0, u"Pumped", 10, 10, 100, 100, FrameWindow::_TYPE_PAINTED));
        // A second window gives the foreground somewhere to go when the pumped window should be in
        // the background.
        ASSERT_TRUE(createFrameWindow(1, u"Other", 300, 10, 100, 100, FrameWindow::_TYPE_PAINTED));
        mPumped = frameWindowTable().Get(0)->mHwnd;
        mOther = frameWindowTable().Get(1)->mHwnd;
        ShowWindow(mOther, SW_SHOW);
        ShowWindow(mPumped, SW_SHOW);
        SetForegroundWindow(mPumped);
        Drain();
    }

    ManualClock mClock{5000};
    // Declared after mClock, so the clock it installs is constructed first.
    ScopedClock mScopedClock{mClock};
    HWND mPumped = nullptr, mOther = nullptr;
};

TEST_F(MessagePumpTest, RestsByTheStateOfThePumpedWindow) {
    for (bool fastIdle : {false, true}) {
        SCOPED_TRACE(fastIdle);
        gSleeps.clear();
        std::vector<uint32_t> elapsed;
        // Bounds the run to 20 seconds.
        PumpWatchdog watchdog(std::chrono::seconds(20));
        int turn = 0;
        runMessagePump(
            mPumped,
            [&](uint32_t ms) {
                elapsed.push_back(ms);
                // Each turn sets the state for the next rest: foreground, then minimised (200),
                // then restored but behind the other window (20), then foreground again; the fifth
                // call returns false and ends the pump.
                switch (turn++) {
                case 0: SetForegroundWindow(mPumped); break;
                case 1: ShowWindow(mPumped, SW_MINIMIZE); break;
                case 2: ShowWindow(mPumped, SW_RESTORE); SetForegroundWindow(mOther); break;
                case 3: SetForegroundWindow(mPumped); break;
                default: return false;
                }
                return true;
            },
            fastIdle);
        // With fast idle the foreground rest is 10 ms; without it the pump does not rest at all.
        const uint32_t foreground = fastIdle ? 10 : 0;
        EXPECT_EQ((std::vector<uint32_t>{foreground, 200, 20, foreground}), gSleeps);
        // Each idle turn hears how long the previous rest took.
        ASSERT_EQ(5u, elapsed.size());
        EXPECT_EQ((std::vector<uint32_t>{foreground, 200, 20, foreground}),
                  std::vector<uint32_t>(elapsed.begin() + 1, elapsed.end()));
    }
}

// A quiet idle function lets the pump rest long, whatever the window's state;
// once it has something to watch again the ordinary rests come back.
TEST_F(MessagePumpTest, QuietIdleRestsUntilAMessage) {
    // Static so the capture-free quiet lambda can read it.
    static bool sQuiet = true;
    sQuiet = true;
    PumpWatchdog watchdog(std::chrono::seconds(20));
    int turn = 0;
    runMessagePump(
        mPumped,
        [&](uint32_t) {
            switch (turn++) {
            case 0: break;
            case 1: ShowWindow(mPumped, SW_MINIMIZE); break;
            case 2: sQuiet = false; break;
            case 3: ShowWindow(mPumped, SW_RESTORE); SetForegroundWindow(mPumped); break;
            default: return false;
            }
            return true;
        },
        true, [] { return sQuiet; });
    // The first two rests are quiet even while minimised; once quiet is off, the still-minimised
    // window rests 200, then the restored foreground window rests 10.
    EXPECT_EQ((std::vector<uint32_t>{_PUMP_QUIET_REST_MS, _PUMP_QUIET_REST_MS, 200, 10}), gSleeps);
}

TEST_F(MessagePumpTest, PumpWithoutIdleFunctionRestsUntilAMessage) {
    PumpWatchdog watchdog(std::chrono::seconds(20));
    static int sRests = 0;
    sRests = 0;
    // This sleep leaves the clock alone and posts quit on the second rest, which ends the run.
    setMessagePumpSleep([](uint32_t milliseconds) {
        gSleeps.push_back(milliseconds);
        if (++sRests == 2) PostQuitMessage(0);
    });
    runMessagePump(mPumped, PumpIdleFunction(), true);
    EXPECT_EQ((std::vector<uint32_t>{_PUMP_QUIET_REST_MS, _PUMP_QUIET_REST_MS}), gSleeps);
}

TEST_F(MessagePumpTest, EndsOnQuitAndDispatchesWhatCameBefore) {
    PumpWatchdog watchdog(std::chrono::seconds(20));
    static int closes = 0;
    closes = 0;
    // The hook only counts the posted message and returns false.
    setFrameMessageHook([](UINT message, WPARAM, LPARAM, FrameWindow*) {
        if (message == WM_USER + 9) ++closes;
        return false;
    });
    PostMessage(mPumped, WM_USER + 9, 0, 0);
    // The message is posted before the quit, so the pump has to dispatch it first; the 1000-turn
    // limit shows that the quit, not the idle function, ended the run.
    PostQuitMessage(0);
    int idleTurns = 0;
    runMessagePump(mPumped, [&](uint32_t) { return ++idleTurns < 1000; }, false);
    EXPECT_EQ(1, closes);
    EXPECT_LT(idleTurns, 1000);
}

} // namespace
} // namespace kavex::test
