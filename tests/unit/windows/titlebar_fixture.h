// A main window with the custom title bar on a simulated desktop: sample
// title pieces, caption buttons and menu items in solid colours, so that
// tests can find every piece by its pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SkinFixture.h"
#include "launcher/windows/BossKey.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "launcher/windows/MenuBar.h"
#include "launcher/windows/MenuCommands.h"
#include "launcher/windows/SkinPictures.h"
#include "launcher/windows/TitleBar.h"
#include "launcher/windows/TitleBarBlink.h"
#include "launcher/windows/TitleBarItem.h"
#include "launcher/windows/TitleBarPaint.h"
#include "launcher/windows/TrayIcon.h"
#include "ui/MessageLoop.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::test {

// Colours of the sample pictures (opaque).
inline constexpr uint32_t _LEFT_PIECE = 0xFFFF0000, _MIDDLE_PIECE = 0xFF00C000, _RIGHT_PIECE = 0xFF0000FF;
inline constexpr uint32_t _ICON = 0xFF808080, _BUTTON = 0xFF202020, _BUTTON_HOVER = 0xFFE0E0E0;
inline constexpr uint32_t _ITEM_PIXEL = 0xFF800080, _ITEM_HOVER_PIXEL = 0xFF00FFFF, _BLUR = 0xFFFFFF00;
// Unlike the other colours, this one has a zero top byte, so tests compare it through RgbOf.
inline constexpr uint32_t _BORDER = 0x806142;
// The height of all three title pieces, and so of the band; tests probe the client area below 2 +
// 40.
inline constexpr int32_t _BAND_HEIGHT = 40;

// Drops the alpha byte: 0xFFFF0000 becomes 0xFF0000, comparable with _BORDER.
inline uint32_t RgbOf(uint32_t argb) { return argb & 0xFFFFFFu; }

// One call of the window's command handler; the handler's middle argument is not kept.
struct Command {
    uint32_t id;
    String url;
};

class TitleBarFixture : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        // Widths the tests derive places from: left piece 10, middle 8, right 12, items 14 by 12;
        // the right piece starts at width - 2 - 12.
        AddSolid("tl.png", 10, _BAND_HEIGHT, _LEFT_PIECE);
        AddSolid("tm.png", 8, _BAND_HEIGHT, _MIDDLE_PIECE);
        AddSolid("tr.png", 12, _BAND_HEIGHT, _RIGHT_PIECE);
        AddSolid("icon.png", 6, 6, _ICON);
        AddSolid("min.png", 16, 16, _BUTTON);
        AddSolid("max.png", 18, 16, _BUTTON);
        AddSolid("restore.png", 18, 16, _BUTTON);
        AddSolid("tray.png", 16, 16, _BUTTON);
        AddSolid("close.png", 20, 16, _BUTTON);
        AddSolid("hover.png", 20, 16, _BUTTON_HOVER);
        AddSolid("item.png", 14, 12, _ITEM_PIXEL);
        AddSolid("itemhover.png", 14, 12, _ITEM_HOVER_PIXEL);
        AddSolid("blur.png", 4, 14, _BLUR);
        Install();
        mDesktop = ui::HeadlessBackend::Install();
        installTitleBar();
        mWindow = std::make_unique<MainWindow>();
        // Every command the window runs is appended here, in order, for tests to count.
        mWindow->mCommandHandler = [this](uint32_t id, const String&, const String& url) {
            mCommands.push_back(Command{id, url});
        };
    }

    void TearDown() override {
        // The window is destroyed and the queue drained before the hooks, menu entries and
        // blinking are reset to their defaults, so no global state reaches the next test.
        destroyMainWindow(*mWindow);
        setCurrentMainWindow(nullptr);
        destroyAllFrameWindows();
        Drain();
        setMainWindowChromeHooks(MainWindowChromeHooks{});
        setMenuCommandHooks(MenuCommandHooks{});
        setBossKeyHooks(BossKeyHooks{});
        stopTitleBarBlinking();
        clearMenuEntries();
        ui::ResetWindowSystem();
        SkinFixture::TearDown();
    }

    // The default chrome: border 2, margins (24, 150, 97, 2), the three
    // pieces, the icon and the five caption buttons.
    void AddChrome() {
        MainWindow& w = *mWindow;
        w.mBorderWidth = 2;
        w.SetBorderColor(_BORDER);
        // As the tests read them: 24 is the item row's offset below the band's top, 150 the left
        // items' start, 97 the right items' offset from the right edge, and 2 the gap before each
        // item or button.
        w.mMenuBarMargins = {24, 150, 97, 2};
        w.mTitleLeft = loadSkinPicture(u"tl.png");
        w.mTitleMiddle = loadSkinPicture(u"tm.png");
        w.mTitleRight = loadSkinPicture(u"tr.png");
        w.mTitleIcon = loadSkinPicture(u"icon.png");
        // Buttons stand right to left by ascending order; with right = 798, minimise spans
        // 780..796, maximise 760..778, close 738..758 and tray 720..736. Maximise and restore
        // share order 2 and swap by window state.
        addCaptionButton(w, 1007, 3, u"close.png", u"hover.png", u"close.png", _SHOW_ALWAYS);
        addCaptionButton(w, 1010, 1, u"min.png", u"hover.png", u"min.png", _SHOW_ALWAYS);
        addCaptionButton(w, 1008, 2, u"max.png", u"hover.png", u"max.png", _SHOW_MASK_MAXIMIZE_BUTTON);
        addCaptionButton(w, 1009, 2, u"restore.png", u"hover.png", u"restore.png", _SHOW_MASK_RESTORE_BUTTON);
        addCaptionButton(w, 1011, 3, u"tray.png", u"hover.png", u"tray.png", _SHOW_ALWAYS);
    }

    // Creates and shows the window at (100, 100), 800 x 600, and paints it.
    void Create() {
        // A failed ASSERT returns only from Create; the calling test keeps running.
        ASSERT_TRUE(createMainWindow(*mWindow, 100, 100, 800, 600, u"Game", _MAIN_FLAGS_DEFAULT));
        ui::ShowWindow(mWindow->mHwnd, ui::SW_SHOW);
        ui::UpdateWindow(mWindow->mHwnd);
        Drain();
        Repaint();
    }

    void Repaint() {
        // Tests call this after changing an item or the window's state, then read item rectangles
        // and pixels.
        ui::SendMessage(mWindow->mHwnd, ui::WM_NCACTIVATE, 1, 0);
        Drain();
    }

    void Drain() {
        // A set watchdog flag fails the test without stopping it.
        ui::DrainResult result = ui::DrainMessages(10000, 5000);
        EXPECT_FALSE(result.watchdog) << "the message queue never emptied";
    }

    TitleBarItem& Item(int32_t id) {
        TitleBarItem* item = findTitleBarItem(*mWindow, id);
        EXPECT_NE(item, nullptr) << "no item " << id;
        // Returned after a recorded failure so callers still get a reference; this one object is
        // shared by every call and test.
        static TitleBarItem none;
        return item != nullptr ? *item : none;
    }
    // A hidden or never-drawn item reads as {-100, -100, -100, -100}.
    static ui::RECT Rect(const TitleBarItem& item) { return ui::RECT{item.x1, item.y1, item.x2, item.y2}; }

    ui::RECT Outer() const {
        ui::RECT outer;
        // The screen rectangle; item coordinates are relative to its corner.
        ui::GetWindowRect(mWindow->mHwnd, &outer);
        return outer;
    }
    // The shown pixel at window coordinates, opaque 0xAARRGGBB.
    uint32_t Pixel(int32_t x, int32_t y) const { return mDesktop->PixelAt(mWindow->mHwnd, x, y); }
    // A point inside an item's rectangle on the screen.
    ui::POINT ScreenPointIn(const TitleBarItem& item, int32_t dx = 2, int32_t dy = 2) const {
        ui::RECT outer = Outer();
        // The default offsets of 2 keep the point off the item's edge, which does not hit the
        // item.
        return ui::POINT{outer.left + item.x1 + dx, outer.top + item.y1 + dy};
    }
    // An item's width is its picture's plus this: Home spans x1 to x1 + 14 + TextWidth("Home").
    int32_t TextWidth(const String& text) const { return measureMenuText(*mWindow, text).cx + _MENU_TEXT_PADDING; }

    ui::HeadlessBackend* mDesktop = nullptr;
    std::unique_ptr<MainWindow> mWindow;
    std::vector<Command> mCommands;
};

} // namespace kavex::test
