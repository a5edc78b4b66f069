// Frame windows on the simulated desktop: the layered skin, hover, press and
// click with strict containment, caption drags, regions and the table.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "launcher/windows/FrameButtonAction.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/RunStates.h"
#include "WindowFixture.h"

namespace kavex::test {
namespace {

using namespace ui;

// Distinct colours that name, in desktop pixels, the skin and each button look.
constexpr uint32_t _SKIN = 0xFF336699u;
constexpr uint32_t _UP = 0xFFFF0000u;
constexpr uint32_t _HOVER = 0xFF00FF00u;
constexpr uint32_t _PRESSED = 0xFF0000FFu;

struct Click {
    int32_t kind;
    FrameWindow* frame;
};
// A global, because the handler is a plain function pointer with no place for context. It is
// cleared in SetUp and after each loop pass that clicked.
std::vector<Click> gClicks;
void RecordClick(int32_t kind, ScriptObject*, FrameWindow* frame) { gClicks.push_back({kind, frame}); }

class FrameWindowTest : public WindowFixture {
protected:
    // The frame's screen position. Screen() and MoveTo() add it to frame coordinates.
    static constexpr POINT _ORIGIN{300, 200};
    // The button's rectangle in the frame: (150, 10) to (180, 30).
    static constexpr RECT _BUTTON{150, 10, 180, 30};

    void SetUp() override {
        WindowFixture::SetUp();
        // Transparent corners of 2 x 2 pixels (20 x 20 in the window) shape the window.
        AddPicture("skin.png", 20, 10, [](int32_t x, int32_t y) -> uint32_t {
            // The 20 x 10 skin is clear where x is below 2 or at least 18 and y is below 2 or at
            // least 8. Each skin pixel becomes a 10 x 10 block of the 200 x 100 window.
            return ((x < 2 || x >= 18) && (y < 2 || y >= 8)) ? 0u : _SKIN;
        });
        AddSolid("up.png", 4, 4, _UP);
        AddSolid("hover.png", 4, 4, _HOVER);
        AddSolid("pressed.png", 4, 4, _PRESSED);
        Install();
        gClicks.clear();
        // Installed before any frame is made, so every click in these tests lands in gClicks.
        setFrameButtonClickHandler(&RecordClick);
    }

    HWND MakeFrame(int32_t id, int32_t type) {
        // EXPECT_TRUE and not ASSERT_TRUE, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(createFrameWindow(id, u"Frame", _ORIGIN.x, _ORIGIN.y, 200, 100, type));
        EXPECT_TRUE(setFrameBackground(id, u"skin.png"));
        // The close button is 30 x 20 at (150,10). With strict containment, only x 151..179 and y
        // 11..29 hit it.
        EXPECT_TRUE(addCloseButton(_BUTTON.left, _BUTTON.top, _BUTTON.right - _BUTTON.left,
                                   _BUTTON.bottom - _BUTTON.top, u"up.png", u"hover.png", u"pressed.png", id));
        HWND hwnd = frameWindowTable().Get(id)->mHwnd;
        ShowWindow(hwnd, SW_SHOW);
        Drain();
        return hwnd;
    }
    // Index 0 is the close button that MakeFrame added.
    FrameButton& Button(int32_t id) { return frameWindowTable().Get(id)->mButtons[0]; }
    POINT Screen(int32_t x, int32_t y) const { return POINT{_ORIGIN.x + x, _ORIGIN.y + y}; }
    void MoveTo(int32_t x, int32_t y) {
        mDesktop->MoveMouse(Screen(x, y));
        Drain();
    }
};

TEST_F(FrameWindowTest, LayeredSkinKeepsItsTransparentPixels) {
    HWND hwnd = MakeFrame(0, FrameWindow::_TYPE_LAYERED);
    EXPECT_NE(0u, GetExStyle(hwnd) & WS_EX_LAYERED);
    // The 20 x 10 skin is stretched ten times over the 200 x 100 window.
    EXPECT_EQ(0u, mDesktop->PixelAt(hwnd, 0, 0) >> 24);
    // (199,99) is the last pixel, inside the bottom-right 20 x 20 clear block. (10,95) falls in
    // the bottom-left one.
    EXPECT_EQ(0u, mDesktop->PixelAt(hwnd, 199, 99) >> 24);
    EXPECT_EQ(0u, mDesktop->PixelAt(hwnd, 10, 95) >> 24);
    EXPECT_EQ(_SKIN, mDesktop->PixelAt(hwnd, 100, 50));
    // (165,20) is the middle of the close button.
    EXPECT_EQ(_UP, mDesktop->PixelAt(hwnd, 165, 20));
}

// On a HiDPI desktop the frame keeps its logical size, place and hit tests
// while its skin is drawn with twice the pixels each way: the button is
// found and clicked where the player sees it, transparent corners stay
// transparent and let clicks through.
TEST_F(FrameWindowTest, AtDeviceScaleTwoTheSkinHasTwiceThePixelsAndHitsStayLogical) {
    // With a device scale of 2, PixelAt takes device pixels, while window rectangles, the input
    // shape and mouse positions stay logical.
    mDesktop->SetDeviceScale(2);
    for (int32_t type : {FrameWindow::_TYPE_LAYERED, FrameWindow::_TYPE_PAINTED}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // Separate table slots for the two types. Each frame is destroyed at the end of its pass.
        const int32_t id = type == FrameWindow::_TYPE_LAYERED ? 0 : 1;
        HWND hwnd = MakeFrame(id, type);
        RECT rect;
        GetWindowRect(hwnd, &rect);
        EXPECT_EQ(rect, (RECT{_ORIGIN.x, _ORIGIN.y, _ORIGIN.x + 200, _ORIGIN.y + 100}));
        const auto* native = mDesktop->Find(hwnd);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->rect, rect);
        // The pixel buffer is doubled each way, from 200 x 100 to 400 x 200.
        EXPECT_EQ(native->pixels.PixelWidth(), 400);
        EXPECT_EQ(native->pixels.PixelHeight(), 200);
        // Device (200,100) is logical (100,50), on the skin. Device (330,40) is logical (165,20),
        // the button's middle.
        EXPECT_EQ(_SKIN, mDesktop->PixelAt(hwnd, 200, 100));
        EXPECT_EQ(_UP, mDesktop->PixelAt(hwnd, 330, 40));
        if (type == FrameWindow::_TYPE_LAYERED) {
            EXPECT_EQ(0u, mDesktop->PixelAt(hwnd, 0, 0) >> 24);
            EXPECT_EQ(0u, mDesktop->PixelAt(hwnd, 399, 199) >> 24);
            // The input shape is logical: the opaque middle is in it, the corners are not.
            auto inShape = [native](POINT p) {
                // The rectangles are tested as half-open. (199,50) is the last column of the
                // opaque middle. (5,5) and (195,95) lie in clear corners, which must let clicks
                // through.
                for (const RECT& r : native->inputShape)
                    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
                return false;
            };
            EXPECT_TRUE(inShape(POINT{100, 50}));
            EXPECT_TRUE(inShape(POINT{199, 50}));
            EXPECT_FALSE(inShape(POINT{5, 5}));
            EXPECT_FALSE(inShape(POINT{195, 95}));
        }
        // (151,11) is the first logical pixel inside the button. Device (303,23) falls within that
        // pixel at scale 2.
        MoveTo(151, 11);
        EXPECT_EQ(FrameButton::_STATE_HOVER, Button(id).mState);
        EXPECT_EQ(_HOVER, mDesktop->PixelAt(hwnd, 303, 23));
        mDesktop->PressButton();
        Drain();
        mDesktop->ReleaseButton();
        Drain();
        EXPECT_EQ(1u, gClicks.size());
        // Column 181 is past the button's right edge, so hover must end there.
        MoveTo(181, 20);
        EXPECT_EQ(FrameButton::_STATE_UP, Button(id).mState) << "just outside the button";
        destroyFrameWindow(frameWindowTable().Get(id));
        Drain();
        gClicks.clear();
    }
}

TEST_F(FrameWindowTest, ButtonsHoverPressAndClickOnlyInside) {
    for (int32_t type : {FrameWindow::_TYPE_LAYERED, FrameWindow::_TYPE_PAINTED}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const int32_t id = type == FrameWindow::_TYPE_LAYERED ? 0 : 1;
        HWND hwnd = MakeFrame(id, type);

        MoveTo(165, 20);
        EXPECT_EQ(FrameButton::_STATE_HOVER, Button(id).mState);
        EXPECT_EQ(_HOVER, mDesktop->PixelAt(hwnd, 165, 20));
        // The close button keeps the arrow cursor. Only user buttons switch to the hand.
        EXPECT_EQ(IDC_ARROW, mDesktop->CursorShape());

        mDesktop->PressButton();
        Drain();
        EXPECT_EQ(FrameButton::_STATE_PRESSED, Button(id).mState);
        EXPECT_EQ(_PRESSED, mDesktop->PixelAt(hwnd, 165, 20));
        // A press inside the button must not start a window drag, unlike a press on its edge.
        EXPECT_FALSE(mDesktop->Dragging());
        EXPECT_TRUE(gClicks.empty());

        mDesktop->ReleaseButton();
        Drain();
        // The click is reported on release, with the button's kind and the frame from the table.
        ASSERT_EQ(1u, gClicks.size());
        EXPECT_EQ(FrameButton::_KIND_CLOSE, gClicks[0].kind);
        EXPECT_EQ(frameWindowTable().Get(id), gClicks[0].frame);
        // The cursor is still over the button after the release, so it goes back to hover and not
        // up.
        EXPECT_EQ(FrameButton::_STATE_HOVER, Button(id).mState);
        EXPECT_EQ(_HOVER, mDesktop->PixelAt(hwnd, 165, 20));

        MoveTo(100, 50);
        EXPECT_EQ(FrameButton::_STATE_UP, Button(id).mState);
        EXPECT_EQ(_UP, mDesktop->PixelAt(hwnd, 165, 20));
        destroyFrameWindow(frameWindowTable().Get(id));
        Drain();
        gClicks.clear();
    }
}

// A click that opens a dialog or hides the window takes the cursor away
// without a move over the button: leaving, hiding and losing the activation
// each put the button back in its normal look.
TEST_F(FrameWindowTest, HoverEndsOnLeaveHideAndLostActivation) {
    for (int32_t type : {FrameWindow::_TYPE_LAYERED, FrameWindow::_TYPE_PAINTED}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const int32_t id = type == FrameWindow::_TYPE_LAYERED ? 0 : 1;
        HWND hwnd = MakeFrame(id, type);
        // Each ending runs after a fresh show, a move onto the skin and a move onto the button, so
        // every pass starts from the hover look.
        const std::function<void()> endings[] = {
            // The cursor left for another window, which took no move here.
            [&] {
                mDesktop->MoveMouse(POINT{_ORIGIN.x - 50, _ORIGIN.y - 50});
                // The mouse moves well outside the frame, and WM_MOUSELEAVE is sent by hand
                // because the frame gets no move of its own.
                SendMessage(hwnd, WM_MOUSELEAVE, 0, 0);
            },
            [&] { SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0); },
            [&] { ShowWindow(hwnd, SW_HIDE); },
        };
        int number = 0;
        for (const auto& end : endings) {
            SCOPED_TRACE(testing::Message() << "ending " << ++number);
            ShowWindow(hwnd, SW_SHOW);
            MoveTo(100, 50);
            MoveTo(165, 20);
            ASSERT_EQ(FrameButton::_STATE_HOVER, Button(id).mState);
            end();
            Drain();
            EXPECT_EQ(FrameButton::_STATE_UP, Button(id).mState);
            // A hidden window's pixels are not checked, only its button state.
            if (IsWindowVisible(hwnd)) {
                EXPECT_EQ(_UP, mDesktop->PixelAt(hwnd, 165, 20));
            }
        }
        destroyFrameWindow(frameWindowTable().Get(id));
        Drain();
    }
}

TEST_F(FrameWindowTest, APressOnAButtonEdgeDragsTheWindow) {
    HWND hwnd = MakeFrame(0, FrameWindow::_TYPE_LAYERED);
    // The left, right, top and bottom edges of the button. Strict containment leaves each of them
    // to the window, so a press there drags.
    for (POINT edge : {POINT{150, 20}, POINT{180, 20}, POINT{165, 10}, POINT{165, 30}}) {
        SCOPED_TRACE(testing::Message() << edge.x << ", " << edge.y);
        RECT before;
        GetWindowRect(hwnd, &before);
        mDesktop->MoveMouse(POINT{before.left + edge.x, before.top + edge.y});
        Drain();
        EXPECT_EQ(FrameButton::_STATE_UP, Button(0).mState);
        mDesktop->PressButton();
        Drain();
        EXPECT_TRUE(mDesktop->Dragging());
        EXPECT_EQ(FrameButton::_STATE_UP, Button(0).mState);
        // The mouse moves by (7,5) while held and is then released. The window must move by the
        // same amount.
        mDesktop->MoveMouse(POINT{before.left + edge.x + 7, before.top + edge.y + 5});
        mDesktop->ReleaseButton();
        Drain();
        RECT after;
        GetWindowRect(hwnd, &after);
        EXPECT_EQ(before.left + 7, after.left);
        EXPECT_EQ(before.top + 5, after.top);
    }
    // None of the edge presses counted as a click.
    EXPECT_TRUE(gClicks.empty());
}

TEST_F(FrameWindowTest, OnlyAReleaseOverAButtonClicks) {
    MakeFrame(0, FrameWindow::_TYPE_LAYERED);
    // Pressed on the button, released on the skin: no click, and the look is back to up.
    MoveTo(165, 20);
    mDesktop->PressButton();
    Drain();
    // Leaving while held puts the look back to up. The following release on the skin gives no
    // click.
    MoveTo(120, 60);
    EXPECT_EQ(FrameButton::_STATE_UP, Button(0).mState);
    mDesktop->ReleaseButton();
    Drain();
    EXPECT_TRUE(gClicks.empty());

    // Pressed on the bare desktop, released over the button: a click.
    mDesktop->MoveMouse(POINT{20, 20});
    // (20,20) is outside the frame. Only the release position decides the click, so a release over
    // the button still clicks.
    mDesktop->PressButton();
    Drain();
    MoveTo(170, 25);
    mDesktop->ReleaseButton();
    Drain();
    EXPECT_EQ(1u, gClicks.size());
}

TEST_F(FrameWindowTest, HandCursorOverUserButtons) {
    HWND hwnd = MakeFrame(0, FrameWindow::_TYPE_LAYERED);
    // A user button at (20,20), 30 x 30, with an up picture and empty hover and pressed names.
    ASSERT_TRUE(addUserButton(20, 20, 30, 30, u"up.png", u"", u"", 1, nullptr, 0));
    // Redraws so the added button reaches the desktop pixels before they are read.
    redrawFrame(frameWindowTable().Get(0));
    MoveTo(35, 35);
    EXPECT_EQ(IDC_HAND, mDesktop->CursorShape());
    EXPECT_EQ(_UP, mDesktop->PixelAt(hwnd, 35, 35)); // only an up picture: it shows in every state
    mDesktop->Click(Screen(35, 35));
    Drain();
    ASSERT_EQ(1u, gClicks.size());
    EXPECT_EQ(FrameButton::_KIND_USER, gClicks[0].kind);
}

// Slot 3 is taken, and ids 7 and -1 are out of range. A refused create leaves the existing window
// in the slot.
TEST_F(FrameWindowTest, TableRefusesTakenSlotsAndIdsAboveSix) {
    HWND first = MakeFrame(3, FrameWindow::_TYPE_TOOL);
    EXPECT_NE(0u, GetExStyle(first) & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(createFrameWindow(3, u"Again", 0, 0, 10, 10, 0));
    EXPECT_EQ(first, frameWindowTable().Get(3)->mHwnd);
    EXPECT_FALSE(createFrameWindow(7, u"Seven", 0, 0, 10, 10, 0));
    EXPECT_FALSE(createFrameWindow(-1, u"Negative", 0, 0, 10, 10, 0));
    // Every operation on an empty slot or a bad id does nothing.
    EXPECT_FALSE(addCloseButton(0, 0, 1, 1, u"up.png", u"", u"", 7));
    EXPECT_FALSE(addLabel(0, 0, 0, 1, 1, u"x", u"", 0, 12, 0, 5));
    // Slot 4 is empty. Slot 3 exists but has no labels, check box, progress bar, hotkey box or
    // combo box, so those calls fail or return 0 or null.
    EXPECT_FALSE(setFrameBackground(4, u"skin.png"));
    EXPECT_FALSE(setLabelText(3, 0, u"none"));
    EXPECT_FALSE(setCheckBox(3, true));
    EXPECT_FALSE(setProgress(3, 0.5f));
    EXPECT_EQ(0u, getHotkey(3, 0));
    EXPECT_EQ(nullptr, comboBoxControl(9, 0));
    // A missing picture leaves the background as it was.
    EXPECT_FALSE(setFrameBackground(3, u"nothing.png"));
    // The failed load left the earlier skin in place.
    EXPECT_EQ(_SKIN, mDesktop->PixelAt(first, 100, 50));
}

TEST_F(FrameWindowTest, ChildControlsReadAndWriteTheFirstWithTheId) {
    MakeFrame(2, FrameWindow::_TYPE_TOOL);
    // The first argument is the control id, and the frame id comes last. Both boxes go in frame 2.
    ASSERT_TRUE(addCheckBox(0, 10, 10, 15, 15, true, 2));
    ASSERT_TRUE(addCheckBox(1, 10, 30, 15, 15, false, 2));
    ASSERT_TRUE(addHotkeyBox(0, 40, 10, 100, 26, u"", 0xFFF064, 12, 0xFFFF00, 512, 2));
    EXPECT_TRUE(isChecked(2, 0));
    EXPECT_FALSE(isChecked(2, 1));
    // setCheckBox and setHotkey take no control id, and change the first control of their kind in
    // the frame.
    EXPECT_TRUE(setCheckBox(2, false));
    EXPECT_FALSE(isChecked(2, 0));
    EXPECT_EQ(512u, getHotkey(2, 0));
    // The hotkey value puts the modifier flags in the high byte and the key in the low byte.
    EXPECT_TRUE(setHotkey(2, (HOTKEYF_CONTROL << 8) | 'Z'));
    EXPECT_EQ((HOTKEYF_CONTROL << 8) | 'Z', getHotkey(2, 0));
    // No hotkey box has id 1, so the read gives 0.
    EXPECT_EQ(0u, getHotkey(2, 1));

    // Both labels get id 0. setLabelText changes only the first one added, as the two checks below
    // show.
    ASSERT_TRUE(addLabel(0, 0, 0, 50, 20, u"first", u"", 0, 12, 0, 2));
    ASSERT_TRUE(addLabel(0, 0, 20, 50, 20, u"second", u"", 0, 12, 0, 2));
    EXPECT_TRUE(setLabelText(2, 0, u"changed"));
    EXPECT_EQ(u"changed", frameWindowTable().Get(2)->mLabels[0].mText.View());
    EXPECT_EQ(u"second", frameWindowTable().Get(2)->mLabels[1].mText.View());
}

TEST_F(FrameWindowTest, ComboBoxIsAChildControlWithItsItemHeight) {
    MakeFrame(1, FrameWindow::_TYPE_TOOL);
    // Combo box id 0 in frame 1. The size argument 12 comes back as the item height.
    ASSERT_TRUE(addComboBox(0, 40, 40, 100, 80, u"", 0, 12, 0, 1));
    HWND combo = comboBoxControl(1, 0);
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(u"ComboBox", GetClassName(combo).View());
    EXPECT_EQ(u"KAVEXCOMBOBOX", GetWindowText(combo).View());
    EXPECT_EQ(12, SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    // No combo box has id 1, so the lookup is null.
    EXPECT_EQ(nullptr, comboBoxControl(1, 1));
}

TEST_F(FrameWindowTest, RegionSwitchesToOrdinaryPaintingAndBadBytesChangeNothing) {
    std::vector<uint8_t> region;
    auto put = [&region](uint32_t v) {
        // Each value is written as four bytes, low byte first, so the twelve values make 48 bytes.
        for (int shift = 0; shift < 32; shift += 8) region.push_back(uint8_t(v >> shift));
    };
    for (uint32_t v : {32u, 1u, 1u, 16u, 0u, 0u, 0u, 0u, 10u, 10u, 190u, 90u}) put(v);
    AddBytes("shape.rgn", region);
    // The damaged copy drops the last four bytes, the whole final value, and must be refused.
    std::vector<uint8_t> damaged(region.begin(), region.end() - 4);
    AddBytes("damaged.rgn", damaged);
    Install();

    HWND hwnd = MakeFrame(0, FrameWindow::_TYPE_LAYERED);
    // A damaged or missing region must leave the frame layered.
    EXPECT_FALSE(setFrameRegion(0, u"damaged.rgn"));
    EXPECT_FALSE(setFrameRegion(0, u"missing.rgn"));
    EXPECT_EQ(FrameWindow::_TYPE_LAYERED, frameWindowTable().Get(0)->mType);
    EXPECT_TRUE(setFrameRegion(0, u"shape.rgn"));
    Drain();
    // A loaded region turns the frame painted and drops WS_EX_LAYERED, and the skin is still drawn
    // at (100,50).
    EXPECT_EQ(FrameWindow::_TYPE_PAINTED, frameWindowTable().Get(0)->mType);
    EXPECT_EQ(0u, GetExStyle(hwnd) & WS_EX_LAYERED);
    EXPECT_EQ(_SKIN, mDesktop->PixelAt(hwnd, 100, 50));
}

TEST_F(FrameWindowTest, CloseButtonsActByFrameRole) {
    // The real button action replaces the recorder, and the run-state hook stores into runState.
    setFrameButtonClickHandler(&frameButtonAction);
    // Static, so the captureless lambda can reach it. It is reset because a static keeps its value
    // across repeated runs in one process.
    static int32_t runState = 0;
    runState = 0;
    FrameActionHooks hooks;
    hooks.setRunState = [](int32_t state) { runState = state; };
    setFrameActionHooks(hooks);

    HWND prompt = MakeFrame(3, FrameWindow::_TYPE_TOOL);
    mDesktop->Click(Screen(165, 20));
    Drain();
    // Clicking the close button of frame 3 hides it.
    EXPECT_FALSE(IsWindowVisible(prompt));

    MakeFrame(6, FrameWindow::_TYPE_PAINTED);
    mDesktop->Click(Screen(165, 20));
    DrainResult result = DrainMessages(1000, 5000);
    // Clicking the close button of frame 6 ends the message loop and sets _RUN_LEAVE_NOW.
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(_RUN_LEAVE_NOW, runState);
    // Restores empty hooks, so the setter that writes runState is not left installed.
    setFrameActionHooks(FrameActionHooks{});
}

// A page that follows its frame is placed over it on every activation; placing
// it must leave the frame active, or activation would bounce between the two.
TEST_F(FrameWindowTest, ActivatingAFrameKeepsItsAttachedWindowInPlaceWithoutTakingTheActivation) {
    HWND frameHwnd = MakeFrame(0, 1);
    HWND page = CreateWindowEx(0, u"Kavex Frame Window", u"Page", WS_POPUP, 0, 0, 50, 40, nullptr);
    ASSERT_NE(page, nullptr);
    // SW_SHOWNA shows the page without activating it.
    ShowWindow(page, SW_SHOWNA);
    FrameWindow* frame = frameWindowTable().Get(0);
    // The page is placed at offset (10,20) from the frame, with a size of 50 x 40.
    attachWindow(frame, page, 10, 20, 50, 40);
    followAttached(frame, true);
    // Making the page foreground first means the frame's next activation is a real change.
    SetForegroundWindow(page);
    Drain();

    SetForegroundWindow(frameHwnd);
    Drain();

    RECT placed{};
    ASSERT_TRUE(GetWindowRect(page, &placed));
    // The page must sit at the frame origin plus the offset, (310,220), and the frame must still
    // hold the foreground.
    EXPECT_EQ(placed.left, _ORIGIN.x + 10);
    EXPECT_EQ(placed.top, _ORIGIN.y + 20);
    EXPECT_EQ(GetForegroundWindow(), frameHwnd);
    DestroyWindow(page);
}

} // namespace
} // namespace kavex::test
