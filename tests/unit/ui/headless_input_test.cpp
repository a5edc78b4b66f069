// Input through hit testing on the simulated desktop, shapes, and the desktop services.
#include "window_fixture.h"

#include "ui/Canvas.h"

namespace kavex::ui::test {
namespace {

// A skin-like procedure: the right half is "a button" (client), everything else drags.
LRESULT SkinHitTest(HWND hwnd, UINT m, WPARAM, LPARAM lParam, bool* handled) {
    if (m != WM_NCHITTEST) return 0;
    *handled = true;
    // The lParam of WM_NCHITTEST holds screen coordinates, so they are turned into client
    // coordinates before the test against 100. For a window whose left edge is at 100, a click at
    // screen x 250 is client x 150 and gives HTCLIENT; one at x 120 is client x 20 and gives
    // HTCAPTION.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(hwnd, &p);
    // The hook returns 0 without setting handled for every other message, so RecorderProc passes
    // those on to DefWindowProc.
    return p.x > 100 ? HTCLIENT : HTCAPTION;
}

TEST_F(WindowTest, HitTestDecidesBetweenClientClicksAndCaptionDrags) {
    CurrentHook() = SkinHitTest;
    HWND hwnd = Popup(RECT{100, 100, 300, 200});
    Drain();
    Log().clear();
    mDesktop->Click(POINT{250, 150}); // over the "button"
    Drain();
    std::vector<UINT> order = MessagesTo(hwnd, {WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP});
    std::vector<UINT> expected{WM_NCHITTEST, WM_SETCURSOR, WM_NCHITTEST, WM_SETCURSOR, WM_NCHITTEST, WM_SETCURSOR,
                               WM_LBUTTONDOWN, WM_LBUTTONUP};
    EXPECT_EQ(order, expected);
    // The window origin (100,100) is taken from the screen point (250,150), giving client
    // coordinates (150,50).
    EXPECT_EQ(Last(hwnd, WM_LBUTTONDOWN)->lParam, MAKELPARAM(150, 50));
    EXPECT_EQ(Last(hwnd, WM_LBUTTONDOWN)->wParam, WPARAM(MK_LBUTTON));

    // A press on the caption part drags the whole window with the mouse.
    Log().clear();
    mDesktop->MoveMouse(POINT{120, 150});
    mDesktop->PressButton();
    Drain();
    // A press on the caption arrives as a non-client press that carries the hit-test code, and no
    // WM_LBUTTONDOWN is sent.
    EXPECT_EQ(Last(hwnd, WM_NCLBUTTONDOWN)->wParam, WPARAM(HTCAPTION));
    EXPECT_TRUE(mDesktop->Dragging());
    mDesktop->MoveMouse(POINT{170, 180});
    mDesktop->ReleaseButton();
    Drain();
    RECT r;
    GetWindowRect(hwnd, &r);
    // The mouse went from (120,150) to (170,180), a move of (50,30), so {100,100,300,200} moves to
    // {150,130,350,230}.
    EXPECT_EQ(r, (RECT{150, 130, 350, 230}));
    EXPECT_EQ(Count(hwnd, WM_LBUTTONDOWN), 0u);
    EXPECT_FALSE(mDesktop->Dragging());
    // This frameless pop-up has its client origin at its window origin, so WM_MOVE reports
    // (150,130).
    EXPECT_EQ(Last(hwnd, WM_MOVE)->lParam, MAKELPARAM(150, 130));
}

TEST_F(WindowTest, DefaultFrameEdgesResizeAndDoubleClickMaximises) {
    HWND hwnd = Popup(RECT{100, 100, 400, 300}, WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_SYSMENU | WS_VISIBLE);
    Drain();
    // x 101 lies one pixel inside the left edge at 100, so it is frame; (399,299) is the last
    // pixel of the bottom-right corner; y 112 falls in the caption band; x 500 is outside the
    // window.
    EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(101, 200)), HTLEFT);
    EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(399, 299)), HTBOTTOMRIGHT);
    EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(200, 112)), HTCAPTION);
    EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(200, 200)), HTCLIENT);
    EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(500, 200)), HTNOWHERE);

    mDesktop->MoveMouse(POINT{399, 299});
    EXPECT_EQ(mDesktop->CursorShape(), IDC_SIZENWSE);
    mDesktop->PressButton();
    Drain();
    // The bottom-right corner is dragged by (50,20), so right becomes 450 and bottom 320 while the
    // top-left stays.
    mDesktop->MoveMouse(POINT{449, 319});
    mDesktop->ReleaseButton();
    Drain();
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r, (RECT{100, 100, 450, 320}));

    mDesktop->DoubleClick(POINT{200, 112});
    Drain();
    EXPECT_TRUE(IsZoomed(hwnd));
}

TEST_F(WindowTest, LayeredAlphaZeroPassesClicksThrough) {
    HWND below = Popup(RECT{0, 0, 200, 200});
    HWND layered = Popup(RECT{0, 0, 200, 200}, WS_POPUP | WS_VISIBLE);
    Surface skin(200, 200);
    {
        Canvas canvas(skin);
        canvas.FillRectArgb(RECT{0, 0, 100, 200}, 0xFF00FF00); // left half opaque, right half transparent
    }
    // Zero-alpha pixels of the skin leave holes in the input shape, so a click there goes to the
    // window beneath.
    ASSERT_TRUE(UpdateLayeredWindow(layered, nullptr, skin));
    EXPECT_TRUE(GetExStyle(layered) & WS_EX_LAYERED);
    EXPECT_EQ(mDesktop->PixelAt(layered, 50, 50), 0xFF00FF00u);
    EXPECT_EQ(mDesktop->PixelAt(layered, 150, 50) >> 24, 0u);
    ASSERT_FALSE(mDesktop->Find(layered)->inputShape.empty());
    Drain();
    Log().clear();
    mDesktop->Click(POINT{50, 50});
    mDesktop->Click(POINT{150, 50});
    Drain();
    // The click at (50,50) hits the opaque half, so the layered window lies above `below`.
    EXPECT_EQ(Count(layered, WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(Count(below, WM_LBUTTONDOWN), 1u);
    // `below` has its origin at (0,0), so the click that fell through arrives with its screen
    // coordinates.
    EXPECT_EQ(Last(below, WM_LBUTTONDOWN)->lParam, MAKELPARAM(150, 50));
}

TEST_F(WindowTest, RegionShapesInputAndPixels) {
    HWND below = Popup(RECT{0, 0, 100, 100});
    HWND shaped = Popup(RECT{0, 0, 100, 100});
    // Only the left half stays in the region; the right half draws as transparent and lets clicks
    // through.
    SetWindowRgn(shaped, {RECT{0, 0, 50, 100}}, true);
    Drain();
    EXPECT_EQ(mDesktop->PixelAt(shaped, 75, 50) >> 24, 0u);
    EXPECT_EQ(mDesktop->PixelAt(shaped, 25, 50), 0xFFFFFFFFu);
    Log().clear();
    mDesktop->Click(POINT{75, 50});
    Drain();
    EXPECT_EQ(Count(below, WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(Count(shaped, WM_LBUTTONDOWN), 0u);
}

TEST_F(WindowTest, ActivationCaptureAndLeave) {
    HWND a = Popup(RECT{0, 0, 100, 100});
    HWND b = Popup(RECT{200, 0, 300, 100});
    Drain();
    // The most recently created window is in the foreground.
    EXPECT_EQ(GetForegroundWindow(), b);
    Log().clear();
    mDesktop->Click(POINT{50, 50});
    Drain();
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(Count(a, WM_MOUSEACTIVATE), 1u);
    // Only the low word of wParam holds the activation state, so the high word is masked off.
    EXPECT_EQ(Last(a, WM_ACTIVATE)->wParam & 0xFFFF, WPARAM(WA_CLICKACTIVE));
    EXPECT_EQ(Last(b, WM_ACTIVATE)->wParam & 0xFFFF, WPARAM(WA_INACTIVE));
    // Leaving a window tells it once.
    mDesktop->MoveMouse(POINT{250, 50});
    // Both moves land in b, yet a is told of the leave only once.
    mDesktop->MoveMouse(POINT{260, 50});
    Drain();
    EXPECT_EQ(Count(a, WM_MOUSELEAVE), 1u);
    // With capture, moves anywhere go to the capturing window in its client coordinates.
    SetCapture(a);
    Log().clear();
    mDesktop->MoveMouse(POINT{250, 60});
    Drain();
    ASSERT_NE(Last(a, WM_MOUSEMOVE), nullptr);
    // Window a lies at (0,0), so its client coordinates equal the screen point, even though
    // (250,60) is outside its 100 x 100 rectangle.
    EXPECT_EQ(Last(a, WM_MOUSEMOVE)->lParam, MAKELPARAM(250, 60));
    EXPECT_EQ(Count(b, WM_MOUSEMOVE), 0u);
    ReleaseCapture();
}

TEST_F(WindowTest, DoubleClicksOnlyForClassesThatAskForThem) {
    // PlainRecorder is registered without CS_DBLCLKS, so its second click comes as a second
    // WM_LBUTTONDOWN.
    HWND plain = Popup(RECT{0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, 0, u"PlainRecorder");
    HWND dbl = Popup(RECT{200, 0, 300, 100});
    Drain();
    mDesktop->DoubleClick(POINT{50, 50});
    mDesktop->DoubleClick(POINT{250, 50});
    Drain();
    EXPECT_EQ(Count(plain, WM_LBUTTONDBLCLK), 0u);
    EXPECT_EQ(Count(plain, WM_LBUTTONDOWN), 2u);
    EXPECT_EQ(Count(dbl, WM_LBUTTONDBLCLK), 1u);
    EXPECT_EQ(Count(dbl, WM_LBUTTONDOWN), 1u);
}

TEST_F(WindowTest, HotKeysTrayMenusAndMessageBoxes) {
    HWND hwnd = Popup(RECT{0, 0, 100, 100});
    ASSERT_TRUE(RegisterHotKey(hwnd, 9, MOD_CONTROL | MOD_ALT, 'Z'));
    // The same key and modifiers are taken already, even though the id differs.
    EXPECT_FALSE(RegisterHotKey(hwnd, 10, MOD_CONTROL | MOD_ALT, 'Z')); // taken
    Log().clear();
    mDesktop->TypeKey('Z', MOD_CONTROL | MOD_ALT);
    Drain();
    ASSERT_EQ(Count(hwnd, WM_HOTKEY), 1u);
    EXPECT_EQ(Last(hwnd, WM_HOTKEY)->wParam, 9u);
    // The registered hot key takes the keystroke, so no system key message reaches the window.
    EXPECT_EQ(Count(hwnd, WM_SYSKEYDOWN), 0u);
    ASSERT_TRUE(UnregisterHotKey(hwnd, 9));
    EXPECT_FALSE(mDesktop->PressHotKey(MOD_CONTROL | MOD_ALT, 'Z'));

    TrayIcon icon;
    icon.hwnd = hwnd;
    icon.id = 1;
    icon.callbackMessage = WM_APP + 1;
    icon.tip = u"Kavex";
    ASSERT_TRUE(AddTrayIcon(icon));
    EXPECT_EQ(mDesktop->FindTrayIcon(hwnd, 1)->tip, String(u"Kavex"));
    icon.tip = u"Kavex - playing";
    ASSERT_TRUE(ModifyTrayIcon(icon));
    EXPECT_EQ(mDesktop->FindTrayIcon(hwnd, 1)->tip, String(u"Kavex - playing"));
    Log().clear();
    ASSERT_TRUE(mDesktop->ClickTrayIcon(hwnd, 1, WM_RBUTTONUP));
    Drain();
    ASSERT_EQ(Count(hwnd, WM_APP + 1), 1u);
    // The callback's lParam carries the mouse message that was given to the icon.
    EXPECT_EQ(Last(hwnd, WM_APP + 1)->lParam, LPARAM(WM_RBUTTONUP));

    // A single top-level menu with id 0 holds the commands 101 and 102.
    std::vector<NativeMenuItem> menu{{0, u"Game", {{101, u"Refresh", {}}, {102, u"Exit", {}}}}};
    RECT before;
    GetClientRect(hwnd, &before);
    ASSERT_TRUE(SetNativeMenu(hwnd, menu));
    Log().clear();
    EXPECT_TRUE(mDesktop->ChooseMenuCommand(hwnd, 102));
    // An id that is not in the menu is refused and posts nothing, so exactly one WM_COMMAND
    // follows.
    EXPECT_FALSE(mDesktop->ChooseMenuCommand(hwnd, 999));
    Drain();
    ASSERT_EQ(Count(hwnd, WM_COMMAND), 1u);
    EXPECT_EQ(LOWORD(Last(hwnd, WM_COMMAND)->wParam), 102);

    // The queued answer is used by the next message box; after that none is left.
    mDesktop->QueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(MessageBox(hwnd, u"Quit the game?", u"Kavex", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(hwnd, u"Done", u"Kavex", MB_OK), IDOK); // nothing queued: the first button
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 2u);
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].text, String(u"Quit the game?"));
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].type, uint32_t(MB_YESNO | MB_ICONQUESTION));

    // Everything goes with the window.
    DestroyWindow(hwnd);
    // Destroying the window removes its tray icon too.
    EXPECT_EQ(mDesktop->FindTrayIcon(hwnd, 1), nullptr);
}

} // namespace
} // namespace kavex::ui::test
