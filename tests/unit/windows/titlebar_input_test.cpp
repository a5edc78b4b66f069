// Hover, clicks and double clicks on the custom title bar, the blinking
// item, and the native menu bar.
#include "titlebar_fixture.h"

#include "platform/ManualClock.h"

namespace kavex::test {
namespace {

using ui::POINT;
using ui::RECT;

class TitleBarInput : public TitleBarFixture {
protected:
    void SetUp() override {
        TitleBarFixture::SetUp();
        AddChrome();
        addTitleBarItem(*mWindow, false, 0, 1, u"item.png", u"itemhover.png", u"", u"", _SHOW_ALWAYS, u"", 0, u"",
                        u"");
        addTitleBarItem(*mWindow, true, 7, 1, u"item.png", u"itemhover.png", u"", u"http://page/", _SHOW_ALWAYS,
                        u"", 0, u"", u"");
        addTitleBarItem(*mWindow, true, 1012, 1, u"item.png", u"itemhover.png", u"", u"", 0, u"VIP", 2,
                        u"blur.png", u"blur.png");
        Create();
    }
};

TEST_F(TitleBarInput, PressRunsCommandAndIsConsumed) {
    mDesktop->Click(ScreenPointIn(Item(7)));
    Drain();
    ASSERT_EQ(mCommands.size(), 1u);
    EXPECT_EQ(mCommands[0].id, 7u);
    EXPECT_EQ(mCommands[0].url, String(u"http://page/"));
    EXPECT_FALSE(mDesktop->Dragging()) << "a press on an item must not start a drag";

    // A caption button goes the same way.
    mDesktop->Click(ScreenPointIn(Item(1007)));
    Drain();
    ASSERT_EQ(mCommands.size(), 2u);
    EXPECT_EQ(mCommands[1].id, 1007u);

    // The edge of an item is outside it.
    const RECT outer = Outer();
    mDesktop->Click(POINT{outer.left + Item(7).x1, outer.top + Item(7).y1 + 3});
    Drain();
    EXPECT_EQ(mCommands.size(), 2u);
}

TEST_F(TitleBarInput, HiddenItemCannotBeClickedUntilShown) {
    const RECT go = Rect(Item(7));
    // Where the hidden item would stand: left of the first right item.
    const RECT outer = Outer();
    mDesktop->Click(POINT{outer.left + go.left - 5, outer.top + go.top + 3});
    Drain();
    EXPECT_TRUE(mCommands.empty());
    EXPECT_EQ(Rect(Item(1012)), (RECT{-100, -100, -100, -100}));

    updateTitleBarItem(*mWindow, 1012, u"", u"", _SHOW_ALWAYS);
    Repaint();
    mDesktop->Click(ScreenPointIn(Item(1012)));
    Drain();
    ASSERT_EQ(mCommands.size(), 1u);
    EXPECT_EQ(mCommands[0].id, 1012u);
}

TEST_F(TitleBarInput, HoverRedrawsAndLeavingRestores) {
    const TitleBarItem& left = Item(0);
    const TitleBarItem& close = Item(1007);
    mDesktop->MoveMouse(ScreenPointIn(left));
    Drain();
    EXPECT_EQ(left.state, kavex::_ITEM_HOVER);
    EXPECT_EQ(Pixel(left.x1 + 3, left.y1 + 3), _ITEM_HOVER_PIXEL);

    // Moving to another item: the first returns to its normal look.
    mDesktop->MoveMouse(ScreenPointIn(close));
    Drain();
    EXPECT_EQ(left.state, _ITEM_NORMAL);
    EXPECT_EQ(Pixel(left.x1 + 3, left.y1 + 3), _ITEM_PIXEL);
    EXPECT_EQ(close.state, kavex::_ITEM_HOVER);
    EXPECT_EQ(Pixel(close.x1 + 3, close.y1 + 3), _BUTTON_HOVER);

    // Into the client area: the non-client area is left and every item is normal.
    const RECT outer = Outer();
    mDesktop->MoveMouse(POINT{outer.left + 400, outer.top + 300});
    Drain();
    EXPECT_EQ(close.state, _ITEM_NORMAL);
    EXPECT_EQ(Pixel(close.x1 + 3, close.y1 + 3), _BUTTON);
    EXPECT_TRUE(mCommands.empty());
}

// The refresh and clean items open a question, the tray button hides the
// window: the cursor goes without a move over the band, and no item keeps
// its hover look.
TEST_F(TitleBarInput, HoverEndsWhenTheWindowLosesActivationOrIsHidden) {
    const TitleBarItem& item = Item(7);
    const ui::HWND hwnd = mWindow->mHwnd;
    const RECT outer = Outer();
    auto hover = [&] {
        mDesktop->MoveMouse(POINT{outer.left + 400, outer.top + 300});
        mDesktop->MoveMouse(ScreenPointIn(item));
        Drain();
        ASSERT_EQ(item.state, kavex::_ITEM_HOVER);
    };
    hover();
    ui::SendMessage(hwnd, ui::WM_ACTIVATE, ui::WA_INACTIVE, 0);
    Drain();
    EXPECT_EQ(item.state, _ITEM_NORMAL);
    EXPECT_EQ(Pixel(item.x1 + 3, item.y1 + 3), _ITEM_PIXEL);

    hover();
    ui::ShowWindow(hwnd, ui::SW_HIDE);
    Drain();
    EXPECT_EQ(item.state, _ITEM_NORMAL);
    ui::ShowWindow(hwnd, ui::SW_SHOW);
    Drain();
    EXPECT_EQ(Pixel(item.x1 + 3, item.y1 + 3), _ITEM_PIXEL);
    EXPECT_TRUE(mCommands.empty());
}

TEST_F(TitleBarInput, DoubleClickAboveTheMenuRowMaximisesAndRestores) {
    const ui::HWND hwnd = mWindow->mHwnd;
    auto doubleClickAt = [&](int32_t windowY) {
        const RECT outer = Outer();
        ui::SendMessage(hwnd, ui::WM_NCLBUTTONDBLCLK, ui::HTCAPTION,
                        ui::MAKELPARAM(outer.left + 400, outer.top + windowY));
        Drain();
    };
    // Below the band (top 2 + margin0 24): ignored.
    doubleClickAt(2 + 24 + 1);
    EXPECT_FALSE(ui::IsZoomed(hwnd));
    doubleClickAt(2 + 24);
    EXPECT_TRUE(ui::IsZoomed(hwnd));
    // Maximised, the band starts at the frame's edge.
    RECT bar;
    ASSERT_TRUE(ui::GetTitleBarRect(hwnd, &bar));
    const int32_t top = bar.top - Outer().top;
    doubleClickAt(top + 24 + 1);
    EXPECT_TRUE(ui::IsZoomed(hwnd));
    doubleClickAt(top + 10);
    EXPECT_FALSE(ui::IsZoomed(hwnd));
}

TEST_F(TitleBarInput, BlinkPhasesFollowTheClock) {
    ManualClock clock(1000);
    ScopedClock scoped(clock);
    updateTitleBarItem(*mWindow, 1012, u"", u"", _SHOW_ALWAYS);
    Repaint();
    const TitleBarItem& im = Item(1012);
    const POINT probe{im.x1 + 3, im.y1 + 3};
    ASSERT_EQ(Pixel(probe.x, probe.y), _ITEM_PIXEL);

    setBlinkingItem(*mWindow, 1012);
    titleBarBlinkTick(*mWindow); // remembers the time
    clock.AdvanceMilliseconds(499);
    titleBarBlinkTick(*mWindow);
    EXPECT_EQ(blinkPhaseCounter(), 0u);
    EXPECT_EQ(Pixel(probe.x, probe.y), _ITEM_PIXEL);
    clock.AdvanceMilliseconds(1);
    titleBarBlinkTick(*mWindow);
    EXPECT_EQ(blinkPhaseCounter(), 1u);
    EXPECT_EQ(Pixel(probe.x, probe.y), _BLUR) << "even phase: covered by the blur picture";

    // The next phase counts from the first tick after the last one.
    clock.AdvanceMilliseconds(600);
    titleBarBlinkTick(*mWindow);
    clock.AdvanceMilliseconds(499);
    titleBarBlinkTick(*mWindow);
    EXPECT_EQ(Pixel(probe.x, probe.y), _BLUR);
    clock.AdvanceMilliseconds(1);
    titleBarBlinkTick(*mWindow);
    EXPECT_EQ(blinkPhaseCounter(), 2u);
    EXPECT_EQ(Pixel(probe.x, probe.y), _ITEM_PIXEL) << "odd phase: the normal look";

    titleBarBlinkTick(*mWindow);
    clock.AdvanceMilliseconds(500);
    titleBarBlinkTick(*mWindow);
    ASSERT_EQ(Pixel(probe.x, probe.y), _BLUR);
    // Stopping while covered shows the item again.
    setBlinkingItem(*mWindow, 0);
    EXPECT_EQ(blinkingItemId(), 0);
    EXPECT_EQ(blinkPhaseCounter(), 0u);
    EXPECT_EQ(Pixel(probe.x, probe.y), _ITEM_PIXEL);
    clock.AdvanceMilliseconds(5000);
    titleBarBlinkTick(*mWindow);
    titleBarBlinkTick(*mWindow);
    EXPECT_EQ(Pixel(probe.x, probe.y), _ITEM_PIXEL);
}

TEST_F(TitleBarInput, NativeMenuFromRegisteredEntries) {
    registerMenuEntry(1000, u"Game", u"", 0, false, false);
    registerMenuEntry(1017, u"Boss", u"", 0, false, true);
    registerMenuEntry(3, u"Forum", u"http://forum/", 0, true, false);
    registerMenuEntry(1003, u"", u"", 130, false, false);
    buildNativeMenu(*mWindow);
    EXPECT_TRUE(registeredMenuEntries().empty());
    const auto* native = mDesktop->Find(mWindow->mHwnd);
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(native->hasMenu);
    ASSERT_EQ(native->menu.size(), 3u) << "custom entries never reach the menu bar";
    EXPECT_EQ(native->menu[0].id, 1000u);
    EXPECT_EQ(native->menu[1].text, String(u"Forum"));
    EXPECT_FALSE(native->menu[2].text.IsEmpty()) << "a picture entry still has something to click";
    ASSERT_EQ(mWindow->mCommands.size(), 3u);

    ASSERT_TRUE(mDesktop->ChooseMenuCommand(mWindow->mHwnd, 3));
    Drain();
    ASSERT_EQ(mCommands.size(), 1u);
    EXPECT_EQ(mCommands[0].id, 3u);
    EXPECT_EQ(mCommands[0].url, String(u"http://forum/"));

    // The teardown of an unhandled close takes the menu and every item.
    destroyTitleBar(*mWindow);
    EXPECT_FALSE(mDesktop->Find(mWindow->mHwnd)->hasMenu);
    EXPECT_TRUE(mWindow->mButtons.empty());
    EXPECT_TRUE(mWindow->mLeftItems.empty());
    EXPECT_TRUE(mWindow->mCommands.empty());
    EXPECT_FALSE(mWindow->CustomTitleBar());
}

TEST_F(TitleBarInput, TeardownWithoutNativeMenuKeepsItems) {
    destroyTitleBar(*mWindow);
    EXPECT_FALSE(mWindow->mButtons.empty());
    EXPECT_TRUE(mWindow->CustomTitleBar());
}

} // namespace
} // namespace kavex::test
