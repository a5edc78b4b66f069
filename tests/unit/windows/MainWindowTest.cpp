// The main window's geometry on the simulated desktop: client insets with
// and without the custom title bar, maximising to the work area, the
// minimum tracking size, and the render window's forwarding.
#include <gtest/gtest.h>

#include <vector>

#include "launcher/windows/MainWindow.h"
#include "launcher/windows/RenderWindow.h"
#include "WindowFixture.h"

namespace kavex::test {
namespace {

using namespace ui;

class MainWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The picture's 30-pixel height is the title inset that the custom title bar cases and the
        // maximised case expect below.
        AddSolid("title.png", 40, 30, 0xFF202020u);
        Install();
    }
    void TearDown() override {
        // createMainWindow makes the window current (see the check against currentMainWindow), so
        // teardown destroys it and clears that pointer before the fixture goes.
        destroyMainWindow(mWindow);
        setCurrentMainWindow(nullptr);
        WindowFixture::TearDown();
    }
    // The client area on the screen, relative to the window's outer rectangle.
    RECT ClientInsets() {
        RECT outer, client;
        GetWindowRect(mWindow.mHwnd, &outer);
        GetClientRect(mWindow.mHwnd, &client);
        POINT origin{0, 0};
        ClientToScreen(mWindow.mHwnd, &origin);
        return RECT{origin.x - outer.left, origin.y - outer.top, outer.right - (origin.x + client.Width()),
                    outer.bottom - (origin.y + client.Height())};
    }

    MainWindow mWindow;
};

TEST_F(MainWindowTest, SystemCaptionWithoutTitlePicture) {
    ASSERT_TRUE(createMainWindow(mWindow, 100, 80, 800, 600, u"Game", _MAIN_FLAGS_DEFAULT));
    EXPECT_EQ(u"Kavex3D Main Window", GetClassName(mWindow.mHwnd).View());
    EXPECT_EQ(&mWindow, currentMainWindow());
    RECT outer;
    GetWindowRect(mWindow.mHwnd, &outer);
    // The 800x600 passed in is the outer size, so the rectangle runs from (100, 80) to (900, 680).
    EXPECT_EQ((RECT{100, 80, 900, 680}), outer);
    const uint32_t style = GetStyle(mWindow.mHwnd);
    EXPECT_EQ(WS_CAPTION, style & WS_CAPTION);
    EXPECT_NE(0u, style & WS_SYSMENU);
    EXPECT_NE(0u, style & WS_MAXIMIZEBOX);
    EXPECT_NE(0u, style & WS_MINIMIZEBOX);
    EXPECT_NE(0u, style & WS_THICKFRAME);
    // The non-client area is the system's: frame and caption.
    RECT frameOnly{0, 0, 0, 0};
    // On an empty rectangle AdjustWindowRectEx grows left and top negative, so they are negated to
    // become inset widths.
    AdjustWindowRectEx(&frameOnly, style, false, 0);
    EXPECT_EQ((RECT{-frameOnly.left, -frameOnly.top, frameOnly.right, frameOnly.bottom}), ClientInsets());
}

TEST_F(MainWindowTest, CustomTitleBarInsetsTheClientByBorderAndTitlePicture) {
    struct Case {
        int32_t border;
        bool loading;
        RECT insets;
    } cases[] = {
        {3, false, {3, 33, 3, 3}},
        {0, false, {0, 30, 0, 0}},
        {2, true, {2, 2, 2, 2}}, // loading mode: no title picture height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "border " << c.border << " loading " << c.loading);
        mWindow.mTitleMiddle = loadSkinPicture(u"title.png");
        mWindow.mBorderWidth = c.border;
        mWindow.mLoadingMode = c.loading;
        // The outer size stays 640x480 in every case; only the split between border, title and
        // client changes.
        ASSERT_TRUE(createMainWindow(mWindow, 50, 40, 640, 480, u"Game", 0x71 | _MAIN_FLAG_NOT_RESIZABLE));
        EXPECT_FALSE(mWindow.mResizable);
        EXPECT_EQ(0u, GetStyle(mWindow.mHwnd) & (WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME));
        EXPECT_NE(0u, GetStyle(mWindow.mHwnd) & WS_MINIMIZEBOX);
        RECT outer;
        GetWindowRect(mWindow.mHwnd, &outer);
        EXPECT_EQ((RECT{50, 40, 690, 520}), outer);
        EXPECT_EQ(c.insets, ClientInsets());
        destroyMainWindow(mWindow);
    }
}

TEST_F(MainWindowTest, MaximisedWindowCoversTheWorkAreaOfItsOwnMonitor) {
    // Two monitors: a window at x = 100 lies on the first, one at x = 2000 on the second, whose
    // work area starts 30 pixels down.
    mDesktop->SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}},
                           {RECT{1920, 0, 3200, 1024}, RECT{1920, 30, 3200, 1024}}});
    mWindow.mTitleMiddle = loadSkinPicture(u"title.png");
    mWindow.mBorderWidth = 2;
    for (const auto& [x, work] : {std::pair{100, RECT{0, 0, 1920, 1040}}, std::pair{2000, RECT{1920, 30, 3200, 1024}}}) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(createMainWindow(mWindow, x, 100, 800, 600, u"Game", _MAIN_FLAGS_DEFAULT));
        ShowWindow(mWindow.mHwnd, SW_SHOW);
        ShowWindow(mWindow.mHwnd, SW_MAXIMIZE);
        Drain();
        const int32_t fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
        RECT outer;
        GetWindowRect(mWindow.mHwnd, &outer);
        // When maximised, the frame hangs outside the work area by the system frame metrics on
        // each side.
        EXPECT_EQ((RECT{work.left - fx, work.top - fy, work.right + fx, work.bottom + fy}), outer);
        // The drawn window: title picture and client exactly over the work area.
        RECT client;
        GetClientRect(mWindow.mHwnd, &client);
        POINT origin{0, 0};
        ClientToScreen(mWindow.mHwnd, &origin);
        EXPECT_EQ(work.left, origin.x);
        // When maximised, the 2-pixel border is not inset; only the 30-pixel title picture pushes
        // the client down, e.g. to y = 60 on the second monitor.
        EXPECT_EQ(work.top + 30, origin.y);
        EXPECT_EQ(work.Width(), client.Width());
        destroyMainWindow(mWindow);
    }
}

TEST_F(MainWindowTest, MinimumTrackingSizeIsIgnoredInLoadingMode) {
    mWindow.mMinWidth = 1024;
    mWindow.mMinHeight = 700;
    for (bool loading : {false, true}) {
        mWindow.mLoadingMode = loading;
        ASSERT_TRUE(createMainWindow(mWindow, 0, 0, 800, 600, u"Game", _MAIN_FLAGS_DEFAULT));
        MINMAXINFO info;
        // The minimum track size is preset to 11x12 so the test can see whether the handler
        // overwrote it.
        info.ptMinTrackSize = POINT{11, 12};
        SendMessage(mWindow.mHwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(loading ? 11 : 1024, info.ptMinTrackSize.x);
        EXPECT_EQ(loading ? 12 : 700, info.ptMinTrackSize.y);
        destroyMainWindow(mWindow);
    }
}

TEST_F(MainWindowTest, RenderWindowForwardsToTheMainWindowHook) {
    // Static because the hook lambda captures nothing and still has to record into it.
    static std::vector<UINT> seen;
    seen.clear();
    ASSERT_TRUE(createMainWindow(mWindow, 0, 0, 800, 600, u"Game", _MAIN_FLAGS_DEFAULT));
    mWindow.mMessageHook = [](UINT message, WPARAM, LPARAM) {
        seen.push_back(message);
        // The hook claims both messages, yet the sends below return 0 for the user message and 1
        // for WM_IME_REQUEST.
        return message == WM_USER + 5 || message == WM_IME_REQUEST;
    };
    RenderWindow render;
    bool started = false;
    // The assignment's value is true, which lets creation go ahead.
    render.mOnCreated = [&started] { return started = true; };
    ASSERT_TRUE(createRenderWindow(render, mWindow.mHwnd, 0, 0, 640, 480, u"Render"));
    EXPECT_TRUE(started);
    EXPECT_EQ(u"Kavex Main Window", GetClassName(render.mHwnd).View());
    EXPECT_EQ(0, SendMessage(render.mHwnd, WM_USER + 5, 0, 0));
    EXPECT_EQ(1, SendMessage(render.mHwnd, WM_IME_REQUEST, 0, 0));
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), UINT(WM_USER + 5)));
    // WM_MOUSEACTIVATE answers 0 and moves keyboard focus to the render window.
    EXPECT_EQ(0, SendMessage(render.mHwnd, WM_MOUSEACTIVATE, 0, 0));
    EXPECT_EQ(render.mHwnd, GetFocus());

    RenderWindow refused;
    // A creation callback that returns false makes createRenderWindow fail; the refused window is
    // still passed to destroyRenderWindow.
    refused.mOnCreated = [] { return false; };
    EXPECT_FALSE(createRenderWindow(refused, mWindow.mHwnd, 0, 0, 10, 10, u"Refused"));
    destroyRenderWindow(refused);
    destroyRenderWindow(render);
}

} // namespace
} // namespace kavex::test
