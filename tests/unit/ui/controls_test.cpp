// The built-in controls: their messages, user input and notifications.
#include "window_fixture.h"

#include "ui/Controls.h"

namespace kavex::ui::test {
namespace {

// Each test gets a popup dialog from (100, 100) to (500, 400) as the parent of the controls it
// makes.
class ControlsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        mDialog = Popup(RECT{100, 100, 500, 400});
        Drain();
    }
    // Turns a point in a control's client area into screen coordinates, which the desktop's mouse
    // calls take.
    POINT Screen(HWND control, int32_t x, int32_t y) {
        POINT p{x, y};
        ClientToScreen(control, &p);
        return p;
    }
    HWND mDialog = nullptr;
};

TEST_F(ControlsTest, CheckBoxTogglesOnClickAndReportsToItsParent) {
    // BS_AUTOCHECKBOX makes the control flip its own state on a click, so the test never sets it
    // in response.
    HWND box = CreateWindowEx(0, u"Button", u"KAVEXCHECKBOX", WS_CHILD | WS_VISIBLE | BS_FLAT | BS_AUTOCHECKBOX, 10, 10,
                              16, 16, mDialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    Drain();
    // Cleared so the counts below see only the messages caused by the click.
    Log().clear();
    // The box was checked by code above, so this click must turn it off.
    mDesktop->Click(Screen(box, 5, 8));
    Drain();
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    ASSERT_EQ(Count(mDialog, WM_COMMAND), 1u);
    EXPECT_EQ(HIWORD(Last(mDialog, WM_COMMAND)->wParam), BN_CLICKED);
    EXPECT_EQ(Last(mDialog, WM_COMMAND)->lParam, LPARAM(box));
    // Pressing on it and letting go elsewhere does not toggle.
    mDesktop->MoveMouse(Screen(box, 5, 8));
    mDesktop->PressButton();
    Drain();
    mDesktop->MoveMouse(Screen(box, 200, 100));
    mDesktop->ReleaseButton();
    Drain();
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    // The tick is drawn: the box has dark pixels inside when checked.
    SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
    Drain();
    // The point (7, 9) of the box is made relative to the dialog's window rectangle, because
    // PixelAt reads the dialog's own pixels.
    POINT tick = Screen(box, 7, 9);
    RECT dialog;
    GetWindowRect(mDialog, &dialog);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(mDialog, tick.x - dialog.left, tick.y - dialog.top)), 0x000000u);
}

TEST_F(ControlsTest, HotkeyBoxRecordsTypedCombinations) {
    HWND box = CreateWindowEx(WS_EX_CLIENTEDGE, u"msctls_hotkey32", u"KAVEXHOTKEYBOX", WS_CHILD | WS_VISIBLE, 10, 40, 150,
                              22, mDialog);
    ASSERT_NE(box, nullptr);
    ControlFont font{u"sans-serif", -12};
    // The font travels as a pointer in WPARAM; WM_GETFONT must give back a font with the same
    // height.
    SendMessage(box, WM_SETFONT, WPARAM(&font), 1);
    EXPECT_EQ(reinterpret_cast<const ControlFont*>(SendMessage(box, WM_GETFONT, 0, 0))->height, -12);
    // 512 is HOTKEYF_CONTROL (2) shifted into the second byte, with virtual key 0, hence the empty
    // key after "Ctrl + ".
    SendMessage(box, HKM_SETHOTKEY, 512, 0); // Ctrl with no key
    EXPECT_EQ(SendMessage(box, HKM_GETHOTKEY, 0, 0), 512);
    EXPECT_EQ(HotkeyText(512), String(u"Ctrl + "));

    SetFocus(box);
    // Every key event carries the modifiers down at that moment. Keys go down Ctrl, Shift, F12 and
    // come up in reverse, and only the full combination is kept.
    mDesktop->KeyDown(VK_CONTROL, MOD_CONTROL);
    mDesktop->KeyDown(VK_SHIFT, MOD_CONTROL | MOD_SHIFT);
    mDesktop->KeyDown(VK_F12, MOD_CONTROL | MOD_SHIFT);
    mDesktop->KeyUp(VK_F12, MOD_CONTROL | MOD_SHIFT);
    mDesktop->KeyUp(VK_SHIFT, MOD_CONTROL);
    mDesktop->KeyUp(VK_CONTROL, 0);
    Drain();
    uint32_t value = uint32_t(SendMessage(box, HKM_GETHOTKEY, 0, 0));
    // The key code sits in the low byte and the modifier flags in the byte above it.
    EXPECT_EQ(value, uint32_t(VK_F12 | ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8)));
    EXPECT_EQ(HotkeyText(value), String(u"Ctrl + Shift + F12"));

    struct Case {
        uint32_t value;
        const char16_t* text;
    } cases[] = {{0, u"None"}, {'Q' | (HOTKEYF_ALT << 8), u"Alt + Q"}, {VK_SPACE | (HOTKEYF_SHIFT << 8), u"Shift + Space"}};
    for (const Case& c : cases) EXPECT_EQ(HotkeyText(c.value), String(c.text));

    // Backspace clears the box to 0, which HotkeyText shows as "None".
    mDesktop->TypeKey(VK_BACK);
    Drain();
    EXPECT_EQ(SendMessage(box, HKM_GETHOTKEY, 0, 0), 0);
}

TEST_F(ControlsTest, ComboBoxListSelectsWithTheMouseAndNotifiesOnlyOnChange) {
    HWND combo = CreateWindowEx(0, u"ComboBox", u"KAVEXCOMBOBOX", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                                20, 80, 200, 200, mDialog);
    ASSERT_NE(combo, nullptr);
    // The ID comes back in LOWORD of every notification to the parent, which the loop below
    // checks.
    SetDlgCtrlID(combo, 42);
    // -1 sets the field's height and 0 the list items'; both calls return 0.
    EXPECT_EQ(SendMessage(combo, CB_SETITEMHEIGHT, WPARAM(-1), 18), 0);
    EXPECT_EQ(SendMessage(combo, CB_SETITEMHEIGHT, 0, 18), 0);
    RECT field;
    GetWindowRect(combo, &field);
    // The window was asked for 200 pixels, but its rectangle covers only the closed field; the
    // list's height is not part of it.
    EXPECT_EQ(field.Height(), 24); // the field keeps only its own height
    for (const char16_t* name : {u"Server 1", u"Server 2", u"Server 3"})
        SendMessage(combo, CB_ADDSTRING, 0, LPARAM(name));
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Setting a valid index returns that index; index 7 is past the three items and fails.
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    char16_t text[32] = {};
    // 8 is the length of "Server 3" without its terminator.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 2, 0), 8);
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 2, LPARAM(text)), 8);
    EXPECT_EQ(String(text), String(u"Server 3"));
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 3, LPARAM(text)), CB_ERR);
    Drain();
    Log().clear();

    // Open the list, pick the second item.
    mDesktop->Click(Screen(combo, 100, 10));
    Drain();
    ASSERT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
    // The list starts one pixel below the field; skip the first 18-pixel row, then go half a row
    // down: bottom + 28.
    POINT item{field.left + 50, field.bottom + 1 + 18 + 9}; // the middle of the second row
    mDesktop->MoveMouse(item);
    mDesktop->Click(item);
    Drain();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    // Collects, in order, the notification codes this combo sent to the dialog.
    std::vector<uint32_t> codes;
    for (const Recorded& r : Log()) {
        if (r.hwnd != mDialog || r.message != WM_COMMAND || r.lParam != LPARAM(combo)) continue;
        EXPECT_EQ(LOWORD(r.wParam), 42);
        codes.push_back(HIWORD(r.wParam));
    }
    std::vector<uint32_t> expected{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(GetForegroundWindow(), mDialog); // the list never takes the activation

    // Choosing the same item again, or setting it from code, tells nobody.
    Log().clear();
    // Set from code, which must not notify; then the list is opened, and the third row is clicked,
    // picking the item already chosen.
    SendMessage(combo, CB_SETCURSEL, 2, 0);
    SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
    POINT third{field.left + 50, field.bottom + 1 + 36 + 9};
    mDesktop->Click(third);
    Drain();
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    for (const Recorded& r : Log()) {
        if (r.hwnd == mDialog && r.message == WM_COMMAND) {
            EXPECT_NE(HIWORD(r.wParam), CBN_SELCHANGE);
        }
    }

    // A click away closes the list without choosing; reset empties it.
    SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
    // (900, 900) lies outside the dialog, which spans 100..500.
    mDesktop->Click(POINT{900, 900});
    Drain();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(ControlsTest, ComboBoxKeysMoveTheSelection) {
    HWND combo = CreateWindowEx(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 20, 80, 200, 120, mDialog);
    for (const char16_t* name : {u"A", u"B", u"C"}) SendMessage(combo, CB_ADDSTRING, 0, LPARAM(name));
    SetFocus(combo);
    Log().clear();
    // From no selection the first Down selects item 0, the second item 1, and End item 2; the last
    // Down changes nothing, so three notifications.
    mDesktop->TypeKey(VK_DOWN);
    mDesktop->TypeKey(VK_DOWN);
    mDesktop->TypeKey(VK_END);
    mDesktop->TypeKey(VK_DOWN); // already at the end: no change, no notification
    Drain();
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    size_t changes = 0;
    for (const Recorded& r : Log())
        if (r.hwnd == mDialog && r.message == WM_COMMAND && HIWORD(r.wParam) == CBN_SELCHANGE) ++changes;
    EXPECT_EQ(changes, 3u);
}

} // namespace
} // namespace kavex::ui::test
