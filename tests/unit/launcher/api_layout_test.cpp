// The windows-and-layout methods of `_launcher`: frame window slots, frame
// geometry and pictures, the main window's caption pictures, sizes, flags
// and margins, and the numbers the main and render windows are made from.
#include "api_fixture.h"
#include "launcher/state/LauncherLayout.h"
#include "launcher/windows/FrameWindow.h"
#include "ui/Window.h"

namespace kavex::test {
namespace {

// Adds nothing to ApiTest, so each test starts from the reset launcher state, an empty frame table
// and the three 8 by 6 sample pictures.
class ApiLayoutTest : public ApiTest {};

TEST_F(ApiLayoutTest, FrameSlotsAreFilledOnceAndOnlyFromZeroToSix) {
    // newFrameWin returns `_launcher` itself, which is what lets the calls below be chained; the
    // comparison turns that into the text "true".
    EXPECT_EQ(RunText("return _launcher:newFrameWin(1, 'first', 10, 20, 300, 200, 1) == _launcher"), "true");
    // Slot 1 is already taken, so this call must leave the first window and its title alone.
    Run("_launcher:newFrameWin(1, 'second', 0, 0, 50, 50, 0)");
    // 7 and -1 lie outside 0 to 6; the loop at the end checks that neither call put a window into
    // any other slot.
    Run("_launcher:newFrameWin(7, 'seven', 0, 0, 50, 50, 0)");
    Run("_launcher:newFrameWin(-1, 'wrapped', 0, 0, 50, 50, 0)");
    FrameWindow* frame = frameWindowTable().Get(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(ui::GetWindowText(frame->mHwnd).ToUtf8(), "first");
    // The last argument 1 picked the painted kind of frame.
    EXPECT_EQ(frame->mType, FrameWindow::_TYPE_PAINTED);
    EXPECT_FALSE(ui::IsWindowVisible(frame->mHwnd)); // made hidden
    ui::RECT rect;
    ASSERT_TRUE(ui::GetWindowRect(frame->mHwnd, &rect));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.Width(), 300);
    for (int32_t id : {0, 2, 3, 4, 5, 6}) EXPECT_EQ(frameWindowTable().Get(id), nullptr) << id;
}

TEST_F(ApiLayoutTest, FrameCallsWithBadIndexesChangeNothingAndStillChain) {
    Run("_launcher:newFrameWin(2, 't', 5, 6, 100, 80, 1)");
    // The handle is kept so the geometry can be checked after the calls that must not touch it.
    const ui::HWND hwnd = frameWindowTable().Get(2)->mHwnd;
    // Index above 6, empty slot, missing index (reads 0, the empty launcher slot).
    const char* calls[] = {
        "return _launcher:resize(1, 2, 3, 4, 7)",
        "return _launcher:resize(1, 2, 3, 4, 5)",
        "return _launcher:resize(1, 2, 3, 4)",
        "return _launcher:setBackground('a.png', 9)",
        "return _launcher:setBackground('a.png', 4)",
        "return _launcher:setupRegion('a.png', 8)",
        "return _launcher:setBackground('missing.png', 2)",
    };
    for (const char* call : calls) {
        // Each call starts with `return`, so it is wrapped in a function to use its value as an
        // expression; every rejected call must still hand back `_launcher` for chaining.
        EXPECT_EQ(RunText(std::string("local r = (function() ") + call + " end)(); return r == _launcher"), "true")
            << call;
    }
    ui::RECT rect;
    ui::GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.Width(), 100);
    // Neither the out-of-range slots nor the missing picture set a background.
    EXPECT_EQ(frameWindowTable().Get(2)->mBackground, nullptr);

    // The chained setBackground sees the frame just resized; 'A.PNG' finds a.png, so resource
    // names ignore letter case here.
    Run("_launcher:resize(30, 40, 120, 90, 2):setBackground('A.PNG', 2)");
    ui::GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.Width(), 120);
    EXPECT_EQ(rect.Height(), 90);
    ASSERT_NE(frameWindowTable().Get(2)->mBackground, nullptr);
    // 8 is the width AddPicture gave a.png in SetUp.
    EXPECT_EQ(frameWindowTable().Get(2)->mBackground->Width(), 8);
}

TEST_F(ApiLayoutTest, MainWindowPicturesNeedExistingResources) {
    MainWindow& window = State().mMainWindow;
    // One missing piece of three keeps all three as they were.
    Run("_launcher:setCustomTitleBarBackground('a.png', 'missing.png', 'c.png')");
    EXPECT_EQ(window.mTitleLeft, nullptr);
    EXPECT_EQ(window.mTitleMiddle, nullptr);
    EXPECT_EQ(window.mTitleRight, nullptr);
    Run("_launcher:setCustomTitleBarBackground('a.png', 'b.png', 'c.png')");
    ASSERT_NE(window.mTitleMiddle, nullptr);
    const ui::Image* middle = window.mTitleMiddle.get();
    // With only two names the third is missing, and the pointer test below shows the middle
    // picture was not replaced.
    Run("_launcher:setCustomTitleBarBackground('a.png', 'b.png')");
    EXPECT_EQ(window.mTitleMiddle.get(), middle);

    Run("_launcher:setCustomTitleBarIcon('a.png'):setBackgroundLogo('b.png')");
    const ui::Image* icon = window.mTitleIcon.get();
    const ui::Image* logo = window.mBackgroundLogo.get();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(logo, nullptr);
    // An unknown name and nil both leave the earlier pictures in place, as the pointer comparisons
    // show.
    Run("_launcher:setCustomTitleBarIcon('nothing.png'):setBackgroundLogo(nil)");
    EXPECT_EQ(window.mTitleIcon.get(), icon);
    EXPECT_EQ(window.mBackgroundLogo.get(), logo);
}

TEST_F(ApiLayoutTest, MainWindowSettingsTakeTheirArgumentsInOrder) {
    struct Case {
        const char* lua;
        std::function<bool(const LauncherState&)> check;
    } cases[] = {
        {"_launcher:setCustomMenuBarMargins(1, 2, 3, 4)",
         [](const LauncherState& s) { return s.mMainWindow.mMenuBarMargins == std::array<int32_t, 4>{1, 2, 3, 4}; }},
        // Missing arguments read as 0.
        {"_launcher:setCustomMenuBarMargins(9)",
         [](const LauncherState& s) { return s.mMainWindow.mMenuBarMargins == std::array<int32_t, 4>{9, 0, 0, 0}; }},
        {"_launcher:setCustomMenuTextColor(0x112233, 0x445566)",
         [](const LauncherState& s) {
             return s.mMainWindow.mMenuTextColor == 0x112233u && s.mMainWindow.mMenuTextHoverColor == 0x445566u;
         }},
        {"_launcher:setMinSize(640, 480)",
         [](const LauncherState& s) { return s.mMainWindow.mMinWidth == 640 && s.mMainWindow.mMinHeight == 480; }},
        {"_launcher:setLoadingSize(800, 600)",
         [](const LauncherState& s) { return s.mLoadingWidth == 800 && s.mLoadingHeight == 600; }},
        {"_launcher:setGameMargins(10, 20, 30, 40)",
         [](const LauncherState& s) { return s.WebSettings().mGameMargins == std::array<int32_t, 4>{10, 20, 30, 40}; }},
        {"_launcher:enableSystemButton(false)", [](const LauncherState& s) { return s.mWindowFlags == 0x61u; }},
        {"_launcher:enableMaxButton(false):enableMinButton(false)",
         [](const LauncherState& s) { return s.mWindowFlags == 0x01u; }},
        {"_launcher:enableMaxButton(true):enableSystemButton(1)",
         [](const LauncherState& s) { return s.mWindowFlags == 0x31u; }},
        // A dot instead of a colon: no object, nothing happens.
        {"_launcher.setMinSize(1, 1)",
         [](const LauncherState& s) { return s.mMainWindow.mMinWidth == 640 && s.mMainWindow.mMinHeight == 480; }},
    };
    // The cases run in order on one state, so each check sees the earlier calls: the expected flag
    // values build on each other, and the dot case expects the 640 by 480 set three cases before.
    for (const Case& c : cases) {
        Run(c.lua);
        EXPECT_TRUE(c.check(State())) << c.lua;
    }
}

TEST_F(ApiLayoutTest, MainAndRenderWindowNumbersFollowTheSettings) {
    struct Case {
        const char* lua;
        int32_t x, y, width, height;
        bool loading;
    } cases[] = {
        {"", 360, 90, 1200, 900, false},
        // One loading value missing is no loading size.
        {"_launcher:setLoadingSize(0, 500)", 360, 90, 1200, 900, false},
        {"_launcher.width = 1001; _launcher.height = 701", 459, 189, 1001, 701, false},
        {"_launcher:setLoadingSize(400, 300)", 760, 390, 400, 300, true},
    };
    // Maximising at start is switched on before the loop so every case can show whether the
    // loading size drops it.
    State().mWindowFlags |= _MAIN_FLAG_MAXIMIZE_AT_START;
    for (const Case& c : cases) {
        Run(c.lua);
        // For the first case the 1200 by 900 window on a 1920 by 1080 screen sits at ((1920 -
        // 1200) / 2, (1080 - 900) / 2) = (360, 90); for 1001 by 701 the halves 459.5 and 189.5 are
        // cut to 459 and 189, and 400 by 300 gives (760, 390).
        const MainWindowPlacement placement = mainWindowPlacement(State(), 1920, 1080);
        EXPECT_EQ(placement.mX, c.x) << c.lua;
        EXPECT_EQ(placement.mY, c.y) << c.lua;
        EXPECT_EQ(placement.mWidth, c.width) << c.lua;
        EXPECT_EQ(placement.mHeight, c.height) << c.lua;
        // Only the last case gives both loading values nonzero; the 0 in setLoadingSize(0, 500)
        // leaves the mode off.
        EXPECT_EQ(placement.mLoadingMode, c.loading) << c.lua;
        // The loading size drops maximising at start.
        EXPECT_EQ((placement.mFlags & _MAIN_FLAG_MAXIMIZE_AT_START) != 0, !c.loading) << c.lua;
    }

    Run("_launcher:setGameMargins(10, 20, 30, 40)");
    // The margins are taken as left, top, right, bottom: the render area starts at (10, 20) and is
    // 800 - 10 - 30 = 760 wide and 600 - 20 - 40 = 540 high.
    const ui::RECT render = renderWindowRect(ui::RECT{0, 0, 800, 600}, State().WebSettings().mGameMargins);
    EXPECT_EQ(render.left, 10);
    EXPECT_EQ(render.top, 20);
    EXPECT_EQ(render.Width(), 760);
    EXPECT_EQ(render.Height(), 540);
}

} // namespace
} // namespace kavex::test
