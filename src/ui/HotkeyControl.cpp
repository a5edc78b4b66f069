// "msctls_hotkey32": a box that records the key combination typed into it.
//
// The value keeps the virtual key in the low byte and the HOTKEYF_ modifier
// bits in the high byte. Holding modifiers alone shows them ("Ctrl + ") and
// records them with no key; a further key completes the combination.
// Backspace or Delete without modifiers clears the box; Tab and Enter are
// left to the dialog around it.
#include <memory>
#include <unordered_map>

#include "common/StringFormatter.h"
#include "ui/Controls.h"

namespace kavex::ui {

namespace {

// value is the packed combination returned by HKM_GETHOTKEY, and font is a copy of the one given
// through WM_SETFONT.
struct HotkeyState {
    uint32_t value = 0;
    ControlFont font;
};

// The map is keyed by window handle. HotkeyBoxProc adds an entry on WM_NCCREATE and erases it on
// WM_NCDESTROY.
std::unordered_map<HWND, std::unique_ptr<HotkeyState>>& States() {
    static std::unordered_map<HWND, std::unique_ptr<HotkeyState>> states;
    return states;
}

HotkeyState* StateOf(HWND hwnd) {
    auto it = States().find(hwnd);
    return it != States().end() ? it->second.get() : nullptr;
}

String KeyName(uint32_t vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return String(std::u16string(1, char16_t(vk)));
    // Function keys are numbered from 1, so VK_F1 + 4 shows as "F5".
    if (vk >= VK_F1 && vk <= VK_F24) return StringFormatter::Format(u"F%u", vk - VK_F1 + 1);
    // Traced through the format, 0x63 shows as "Num 3".
    if (vk >= 0x60 && vk <= 0x69) return StringFormatter::Format(u"Num %u", vk - 0x60);
    switch (vk) {
    case VK_SPACE: return u"Space";
    case VK_PRIOR: return u"Page Up";
    case VK_NEXT: return u"Page Down";
    case VK_END: return u"End";
    case VK_HOME: return u"Home";
    case VK_LEFT: return u"Left";
    case VK_UP: return u"Up";
    case VK_RIGHT: return u"Right";
    case VK_DOWN: return u"Down";
    case VK_INSERT: return u"Insert";
    case VK_DELETE: return u"Delete";
    case VK_ESCAPE: return u"Esc";
    case VK_BACK: return u"Backspace";
    case VK_TAB: return u"Tab";
    case VK_RETURN: return u"Enter";
    case 0x13: return u"Pause";
    case 0x2C: return u"Print Screen";
    case 0xBA: return u";";
    case 0xBB: return u"=";
    case 0xBC: return u",";
    case 0xBD: return u"-";
    case 0xBE: return u".";
    case 0xBF: return u"/";
    case 0xC0: return u"`";
    case 0xDB: return u"[";
    case 0xDC: return u"\\";
    case 0xDD: return u"]";
    case 0xDE: return u"'";
    // Any other key shows its code in hex, for example 0x92 as "Key 0x92".
    default: return StringFormatter::Format(u"Key 0x%02X", vk);
    }
}

// A negative GetKeyState result means the key is down. The modifiers come from the key state, not
// from the message.
uint32_t CurrentModifiers() {
    uint32_t mods = 0;
    if (GetKeyState(VK_SHIFT) < 0) mods |= HOTKEYF_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) mods |= HOTKEYF_CONTROL;
    if (GetKeyState(VK_MENU) < 0) mods |= HOTKEYF_ALT;
    return mods;
}

void Paint(HWND hwnd, HotkeyState& state) {
    RECT area;
    Canvas* canvas = BeginPaint(hwnd, &area);
    if (canvas == nullptr) return;
    RECT client;
    GetClientRect(hwnd, &client);
    canvas->FillRect(client, 0xFFFFFF);
    RECT text{client.left + 2, client.top, client.right - 2, client.bottom};
    canvas->DrawText(HotkeyText(state.value), FontOf(state.font), text, Align::Near, Align::Center,
                     IsWindowEnabled(hwnd) ? 0x000000 : 0x808080);
    EndPaint(hwnd);
}

void SetValue(HWND hwnd, HotkeyState& state, uint32_t value) {
    // Only the key byte and the modifier byte are kept. The box repaints only when the value
    // changes.
    value &= 0xFFFF;
    if (state.value == value) return;
    state.value = value;
    InvalidateRect(hwnd, nullptr, true);
}

} // namespace

String HotkeyText(uint32_t value) {
    uint32_t vk = value & 0xFF;
    uint32_t mods = (value >> 8) & 0xFF;
    // The text always reads Ctrl, Shift, Alt in that order, whatever the press order. For example,
    // Alt and Ctrl with K read "Ctrl + Alt + K".
    if (vk == 0 && (mods & (HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT)) == 0) return u"None";
    String text;
    if (mods & HOTKEYF_CONTROL) text += u"Ctrl + ";
    if (mods & HOTKEYF_SHIFT) text += u"Shift + ";
    if (mods & HOTKEYF_ALT) text += u"Alt + ";
    if (vk != 0) text += KeyName(vk);
    return text;
}

LRESULT HotkeyBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state exists from WM_NCCREATE on. Messages for a handle without state go straight to
    // DefWindowProc.
    if (message == WM_NCCREATE) States()[hwnd] = std::make_unique<HotkeyState>();
    HotkeyState* state = StateOf(hwnd);
    if (state == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case HKM_SETHOTKEY: SetValue(hwnd, *state, uint32_t(wParam)); return 0;
    case HKM_GETHOTKEY: return LRESULT(state->value);
    case WM_SETFONT:
        // The font is copied, so the caller's font need not outlive the call. A zero wParam keeps
        // the current font, and a non-zero lParam asks for a repaint.
        if (wParam != 0) state->font = *reinterpret_cast<const ControlFont*>(wParam);
        if (lParam != 0) InvalidateRect(hwnd, nullptr, true);
        return 0;
    // The result is the address of the stored copy, valid until WM_NCDESTROY.
    case WM_GETFONT: return LRESULT(&state->font);
    case WM_PAINT: Paint(hwnd, *state); return 0;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        uint32_t vk = uint32_t(wParam) & 0xFF;
        uint32_t mods = CurrentModifiers();
        // This check comes before the modifiers are considered, so Ctrl+Tab is not recorded
        // either.
        if (vk == VK_TAB || vk == VK_RETURN) return DefWindowProc(hwnd, message, wParam, lParam);
        // With a modifier held, Backspace and Delete are recorded as keys, so Ctrl+Delete is
        // stored.
        if ((vk == VK_BACK || vk == VK_DELETE) && mods == 0) {
            SetValue(hwnd, *state, 0);
            return 0;
        }
        // A modifier pressed alone records no key. Pressing Ctrl gives HOTKEYF_CONTROL << 8, shown
        // as "Ctrl + ".
        if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) vk = 0;
        // Each press replaces the whole value, so Ctrl, then A, then B leaves Ctrl+B.
        SetValue(hwnd, *state, vk | (mods << 8));
        return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Letting go of the modifiers before any key leaves nothing recorded.
        if ((state->value & 0xFF) == 0) SetValue(hwnd, *state, CurrentModifiers() << 8);
        return 0;
    case WM_CHAR: return 0; // typed characters are keys here, never text
    case WM_NCDESTROY: {
        // DefWindowProc runs before the state is erased, so the state still exists while it
        // handles the message.
        LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
        States().erase(hwnd);
        return result;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace kavex::ui
