// "Button" with BS_AUTOCHECKBOX: a box with a tick and the window text beside it.
// A click (press and release inside) or the space bar toggles it and tells
// the parent BN_CLICKED; BM_SETCHECK changes it without telling anyone.
#include <memory>
#include <unordered_map>

#include "ui/Controls.h"

namespace kavex::ui {

namespace {

// Per-window data, created at WM_NCCREATE and erased at WM_NCDESTROY. check holds only BST_CHECKED
// or BST_UNCHECKED. pressed lasts from a button press until the release or the loss of capture,
// and greys the box meanwhile.
struct CheckBoxState {
    uint32_t check = BST_UNCHECKED;
    bool pressed = false;
    ControlFont font;
};

// Keyed by window handle. As a function-local static, the map is built on first use.
std::unordered_map<HWND, std::unique_ptr<CheckBoxState>>& States() {
    static std::unordered_map<HWND, std::unique_ptr<CheckBoxState>> states;
    return states;
}

CheckBoxState* StateOf(HWND hwnd) {
    auto it = States().find(hwnd);
    return it != States().end() ? it->second.get() : nullptr;
}

constexpr int32_t _BOX = 13;

void Paint(HWND hwnd, CheckBoxState& state) {
    RECT area;
    Canvas* canvas = BeginPaint(hwnd, &area);
    if (canvas == nullptr) return;
    RECT client;
    GetClientRect(hwnd, &client);
    // Centres the 13-pixel box vertically: a client height of 21 gives top 4, so the box runs from
    // y 4 to 17.
    int32_t top = (client.Height() - _BOX) / 2;
    RECT box{0, top, _BOX, top + _BOX};
    bool flat = (GetStyle(hwnd) & BS_FLAT) != 0;
    bool enabled = IsWindowEnabled(hwnd);
    // The inner square painted next covers all but a one-pixel frame of this fill. BS_FLAT makes
    // that frame black instead of grey.
    canvas->FillRect(box, flat ? 0x000000 : 0x808080);
    RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    canvas->FillRect(inner, state.pressed || !enabled ? 0xE0E0E0 : 0xFFFFFF);
    if (state.check == BST_CHECKED) {
        // The tick: a short stroke down and a long one up.
        for (int32_t i = 0; i < 3; ++i) canvas->FillRect(RECT{3 + i, top + 5 + i, 4 + i, top + 8 + i}, 0x000000);
        // The long stroke's five 1x3 rectangles climb one pixel per column from x 6 to 10, meeting
        // the short stroke, which descends from x 3 to 5.
        for (int32_t i = 0; i < 5; ++i) canvas->FillRect(RECT{6 + i, top + 7 - i, 7 + i, top + 10 - i}, 0x000000);
    }
    String text = GetWindowText(hwnd);
    // The label starts four pixels right of the box. It is skipped when the control is 17 pixels
    // wide or less.
    if (!text.IsEmpty() && client.Width() > _BOX + 4) {
        RECT label{_BOX + 4, 0, client.right, client.bottom};
        canvas->DrawText(text, FontOf(state.font), label, Align::Near, Align::Center, enabled ? 0x000000 : 0x808080);
    }
    EndPaint(hwnd);
}

void Toggle(HWND hwnd, CheckBoxState& state) {
    // The low four style bits name the button type. For any other type the check stays as it is,
    // but the parent is still told of the click.
    if ((GetStyle(hwnd) & 0xF) == BS_AUTOCHECKBOX) state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    InvalidateRect(hwnd, nullptr, true);
    NotifyParent(hwnd, BN_CLICKED);
}

} // namespace

LRESULT CheckBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Creating the state here lets StateOf succeed for this message and every later one.
    if (message == WM_NCCREATE) States()[hwnd] = std::make_unique<CheckBoxState>();
    CheckBoxState* state = StateOf(hwnd);
    if (state == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case BM_GETCHECK: return LRESULT(state->check);
    case BM_SETCHECK:
        // Any value other than BST_CHECKED is stored as BST_UNCHECKED, and unlike Toggle no
        // BN_CLICKED is sent.
        if (state->check != uint32_t(wParam)) {
            state->check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
            InvalidateRect(hwnd, nullptr, true);
        }
        return 0;
    case WM_SETFONT:
        if (wParam != 0) state->font = *reinterpret_cast<const ControlFont*>(wParam);
        if (lParam != 0) InvalidateRect(hwnd, nullptr, true);
        return 0;
    case WM_GETFONT: return LRESULT(&state->font);
    case WM_PAINT: Paint(hwnd, *state); return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second click of a double click arrives as this message.
    // Treating it as a press makes it toggle again.
    case WM_LBUTTONDBLCLK:
        state->pressed = true;
        // With capture, the release still arrives here when the mouse has left the control, so the
        // click can be cancelled.
        SetCapture(hwnd);
        SetFocus(hwnd);
        InvalidateRect(hwnd, nullptr, true);
        return 0;
    case WM_LBUTTONUP: {
        if (!state->pressed) return 0;
        state->pressed = false;
        ReleaseCapture();
        RECT client;
        GetClientRect(hwnd, &client);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Releasing outside the control cancels the click, as with any push button.
        if (p.x >= 0 && p.y >= 0 && p.x < client.right && p.y < client.bottom) Toggle(hwnd, *state);
        else InvalidateRect(hwnd, nullptr, true);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture taken by another window ends the press without a toggle, because the later
        // release then finds pressed false.
        if (state->pressed && GetCapture() != hwnd) {
            state->pressed = false;
            InvalidateRect(hwnd, nullptr, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE) Toggle(hwnd, *state);
        return 0;
    case WM_NCDESTROY: {
        // The default handler runs while the state still exists, and the entry is erased only
        // afterwards.
        LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
        States().erase(hwnd);
        return result;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace kavex::ui
