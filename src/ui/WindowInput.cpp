// Raw input turned into the messages a desktop would deliver.
//
// A mouse event first finds the window under the point (z-order,
// visibility, region, layered alpha, disabled children giving way to their
// parent), asks it WM_NCHITTEST exactly once, moves on to the window below
// when it answers HTTRANSPARENT, then sends WM_MOUSEACTIVATE and
// WM_SETCURSOR and posts the client or non-client mouse message.
#include <algorithm>

#include "common/Log.h"
#include "ui/WindowInput.h"
#include "ui/WindowInternal.h"

namespace kavex::ui {

using namespace detail;

namespace {

// The middle-button bit kept in WindowSystem::buttons next to MK_LBUTTON and MK_RBUTTON, and sent
// in the key flags of mouse messages.
constexpr uint32_t _MK_MBUTTON = 0x0010;

// Tests the outer screen rectangle first, then the region and layered pixels in window
// coordinates. For example, an outer left of 100 and a screen x of 130 give p.x 30. A region
// flagged but left with no rectangles takes no point at all.
bool ShapeContains(WindowRecord* w, POINT screen) {
    RECT outer = ScreenRectOf(w);
    if (!PointIn(outer, screen)) return false;
    POINT p{screen.x - outer.left, screen.y - outer.top};
    if (w->hasRegion && std::none_of(w->region.begin(), w->region.end(), [p](const RECT& r) { return PointIn(r, p); }))
        return false;
    // Fully transparent layered pixels let the click through to what lies below.
    if (w->layeredPixels && !w->layered.CoversPoint(p.x, p.y)) return false;
    return true;
}

// Outside the client area, on the frame or caption, the window itself is the target. Children are
// tried topmost first, and the first that contains the point is descended into. Skipped windows
// are passed over, so a sibling beneath them can take the point.
WindowRecord* ChildAt(WindowRecord* w, POINT screen, const std::vector<WindowRecord*>& skip) {
    if (!PointIn(ClientScreenRect(w), screen)) return w;
    for (WindowRecord* child : w->children) {
        if (!child->visible || std::count(skip.begin(), skip.end(), child) != 0 || !ShapeContains(child, screen)) continue;
        // A disabled child gives the mouse to its parent.
        if (child->style & WS_DISABLED) return w;
        return ChildAt(child, screen, skip);
    }
    return w;
}

// Top-level windows are tried in z-order, topmost first; hidden, minimised and dying ones never
// take the mouse. Returns null when the point is over none of them.
WindowRecord* WindowAt(POINT screen, const std::vector<WindowRecord*>& skip) {
    for (WindowRecord* top : System().topLevels) {
        if (!top->visible || top->minimized || top->destroying) continue;
        if (std::count(skip.begin(), skip.end(), top) != 0 || !ShapeContains(top, screen)) continue;
        return ChildAt(top, screen, skip);
    }
    return nullptr;
}

// The target window and its hit-test code; null when the point is over no window of ours.
WindowRecord* HitTarget(POINT screen, int32_t* hit) {
    std::vector<WindowRecord*> skip;
    // Each pass asks the topmost window not yet skipped. An HTTRANSPARENT answer adds it to the
    // skip list, so the next pass finds what lies beneath. After 64 passes the point counts as
    // over no window.
    for (int guard = 0; guard < 64; ++guard) {
        WindowRecord* w = WindowAt(screen, skip);
        if (w == nullptr) return nullptr;
        HWND hwnd = Handle(w);
        LRESULT result = SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        // The hit-test handler destroyed the window; the search runs again without skipping
        // anything new.
        if (Lookup(hwnd) == nullptr) continue;
        if (int32_t(result) == HTTRANSPARENT) {
            skip.push_back(w);
            continue;
        }
        *hit = int32_t(result);
        return w;
    }
    return nullptr;
}

// The held buttons plus MK_SHIFT and MK_CONTROL, as InjectKey last recorded them from its modifier
// mask.
uint32_t KeyFlags() {
    WindowSystem& s = System();
    uint32_t flags = s.buttons;
    if (s.keysDown[VK_SHIFT]) flags |= MK_SHIFT;
    if (s.keysDown[VK_CONTROL]) flags |= MK_CONTROL;
    return flags;
}

// For example, a client area at screen (210,140) and a point at (250,160) give (40,20). Outside
// the client area the values go negative, as for a captured window.
LPARAM ClientPoint(WindowRecord* w, POINT screen) {
    RECT client = ClientScreenRect(w);
    return MAKELPARAM(screen.x - client.left, screen.y - client.top);
}

// A leave message goes out only when the hover moves to another window or crosses between client
// and frame. Its kind follows the old hoverClient. A null window clears the hover.
void Leave(WindowRecord* newWindow, bool newClient) {
    WindowSystem& s = System();
    WindowRecord* old = s.hoverWindow;
    if (old != nullptr && (old != newWindow || s.hoverClient != newClient))
        PostMessage(Handle(old), s.hoverClient ? WM_MOUSELEAVE : WM_NCMOUSELEAVE, 0, 0);
    s.hoverWindow = newWindow;
    s.hoverClient = newClient;
}

// Returns 0 for the middle button outside the client area, and callers then post nothing. A
// non-client right double click comes out as WM_NCRBUTTONDOWN.
UINT ButtonMessage(MouseButton button, bool down, bool doubleClick, bool client) {
    switch (button) {
    case MouseButton::Left:
        if (client) return !down ? WM_LBUTTONUP : doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        return !down ? WM_NCLBUTTONUP : doubleClick ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN;
    case MouseButton::Right:
        if (client) return !down ? WM_RBUTTONUP : doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
        return !down ? WM_NCRBUTTONUP : WM_NCRBUTTONDOWN;
    case MouseButton::Middle:
        return client ? UINT(down ? WM_MBUTTONDOWN : WM_MBUTTONUP) : 0u;
    }
    return 0;
}

uint32_t ButtonFlag(MouseButton button) {
    return button == MouseButton::Left ? MK_LBUTTON : button == MouseButton::Right ? MK_RBUTTON : _MK_MBUTTON;
}

} // namespace

// While a window has capture it takes every move in client coordinates. There is no hit test, no
// WM_SETCURSOR and no hover change.
void InjectMouseMove(POINT screen) {
    WindowSystem& s = System();
    s.cursor = screen;
    s.cursorKnown = true;
    if (WindowRecord* capture = s.capture) {
        PostMessage(Handle(capture), WM_MOUSEMOVE, KeyFlags(), ClientPoint(capture, screen));
        return;
    }
    int32_t hit = HTNOWHERE;
    WindowRecord* w = HitTarget(screen, &hit);
    if (w == nullptr) {
        Leave(nullptr, false);
        return;
    }
    HWND hwnd = Handle(w);
    SendMessage(hwnd, WM_SETCURSOR, WPARAM(hwnd), MAKELPARAM(hit, WM_MOUSEMOVE));
    // The window was destroyed during WM_SETCURSOR, so the hover is left as it was and nothing is
    // posted.
    if (Lookup(hwnd) == nullptr) return;
    bool client = hit == HTCLIENT;
    Leave(w, client);
    if (client) PostMessage(hwnd, WM_MOUSEMOVE, KeyFlags(), ClientPoint(w, screen));
    else PostMessage(hwnd, WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(screen.x, screen.y));
}

// The button mask changes before anything is posted, so a left press already carries MK_LBUTTON in
// its own wParam.
void InjectMouseButton(MouseButton button, bool down, POINT screen, bool doubleClick) {
    WindowSystem& s = System();
    s.cursor = screen;
    s.cursorKnown = true;
    if (down) s.buttons |= ButtonFlag(button);
    else s.buttons &= ~ButtonFlag(button);

    if (WindowRecord* capture = s.capture) {
        // A captured press always goes out as a client message in the captor's client coordinates,
        // wherever the point lies.
        bool dbl = doubleClick && (capture->windowClass->style & CS_DBLCLKS);
        UINT message = ButtonMessage(button, down, dbl, true);
        if (message != 0) PostMessage(Handle(capture), message, KeyFlags(), ClientPoint(capture, screen));
        return;
    }
    int32_t hit = HTNOWHERE;
    WindowRecord* w = HitTarget(screen, &hit);
    if (w == nullptr) {
        if (down) Activate(nullptr, WA_INACTIVE); // a press elsewhere on the desktop
        return;
    }
    HWND hwnd = Handle(w);
    WindowRecord* top = TopLevelOf(w);
    // A disabled child was already passed to its parent in ChildAt. Here a disabled top-level
    // window gets neither WM_MOUSEACTIVATE nor WM_SETCURSOR.
    if (top->style & WS_DISABLED) return; // a disabled window takes no input (a modal owner, say)
    bool client = hit == HTCLIENT;
    // Non-client double clicks reach every window; client ones only classes that ask for them.
    bool dbl = doubleClick && (!client || (w->windowClass->style & CS_DBLCLKS));
    UINT message = ButtonMessage(button, down, dbl, client);
    if (down) {
        // A press on the active top-level window's own surface skips WM_MOUSEACTIVATE. The window
        // is looked up again after each send, since the handler or the activation may destroy it.
        // The eat answers drop the press entirely, cursor message included.
        if (s.active != top || w != top) {
            LRESULT how = SendMessage(hwnd, WM_MOUSEACTIVATE, WPARAM(Handle(top)), MAKELPARAM(hit, message));
            if (Lookup(hwnd) == nullptr) return;
            bool activate = how != MA_NOACTIVATE && how != MA_NOACTIVATEANDEAT;
            if (activate && s.active != top) Activate(top, WA_CLICKACTIVE);
            if (Lookup(hwnd) == nullptr) return;
            if (how == MA_ACTIVATEANDEAT || how == MA_NOACTIVATEANDEAT) return;
        }
    }
    // WM_SETCURSOR is sent even when no button message follows (message 0), and then nothing is
    // posted.
    SendMessage(hwnd, WM_SETCURSOR, WPARAM(hwnd), MAKELPARAM(hit, message));
    if (Lookup(hwnd) == nullptr || message == 0) return;
    if (client) PostMessage(hwnd, message, KeyFlags(), ClientPoint(w, screen));
    else PostMessage(hwnd, message, WPARAM(hit), MAKELPARAM(screen.x, screen.y));
}

// The focus window takes the wheel wherever the pointer is, and the hit test decides only without
// focus. Capture plays no part. The delta sits in the high word of wParam and screen coordinates
// are in lParam.
void InjectMouseWheel(POINT screen, int32_t delta) {
    WindowSystem& s = System();
    s.cursor = screen;
    s.cursorKnown = true;
    WindowRecord* target = s.focus;
    if (target == nullptr) {
        int32_t hit = HTNOWHERE;
        target = HitTarget(screen, &hit);
    }
    if (target == nullptr) return;
    PostMessage(Handle(target), WM_MOUSEWHEEL, MAKEWPARAM(KeyFlags(), delta), MAKELPARAM(screen.x, screen.y));
}

void InjectKey(uint32_t virtualKey, bool down, uint32_t modifiers) {
    WindowSystem& s = System();
    // keysDown has 256 entries, so larger codes are dropped before any state changes.
    if (virtualKey > 0xFF) return;
    s.keysDown[VK_SHIFT] = (modifiers & MOD_SHIFT) != 0;
    s.keysDown[VK_CONTROL] = (modifiers & MOD_CONTROL) != 0;
    s.keysDown[VK_MENU] = (modifiers & MOD_ALT) != 0;
    bool wasDown = s.keysDown[virtualKey];
    s.keysDown[virtualKey] = down;
    WindowRecord* target = s.focus != nullptr ? s.focus : s.active;
    if (target == nullptr || (TopLevelOf(target)->style & WS_DISABLED)) return;
    // Alt held, or the Alt key itself, turns the message into its WM_SYS form.
    bool system = (modifiers & MOD_ALT) != 0 || virtualKey == VK_MENU;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The repeat count is 1. Bit 30 is the key's previous state, and a release sets bits 30 and
    // 31. For example, a repeated Ctrl+S press gives 1 | 1<<26 | 1<<30.
    LPARAM lParam = 1;
    if (wasDown) lParam |= LPARAM(1) << 30;
    if (!down) lParam |= (LPARAM(1) << 30) | LPARAM(uint32_t(1u << 31));
    if (modifiers & MOD_SHIFT) lParam |= _KEY_SHIFT_BIT;
    if (modifiers & MOD_CONTROL) lParam |= _KEY_CONTROL_BIT;
    if (modifiers & MOD_ALT) lParam |= _KEY_ALT_BIT;
    PostMessage(Handle(target), message, virtualKey, lParam);
}

// Each UTF-16 unit is posted as its own WM_CHAR with a repeat count of 1, to the focus window or
// else the active one.
void InjectChar(char16_t unit) {
    WindowSystem& s = System();
    WindowRecord* target = s.focus != nullptr ? s.focus : s.active;
    if (target != nullptr) PostMessage(Handle(target), WM_CHAR, unit, 1);
}

// The first registration with this id is posted. The modifiers go in the low word of lParam and
// the key in the high word, and an unknown id posts nothing.
void InjectHotKey(int32_t id) {
    for (const HotKeyRecord& hk : System().hotKeys)
        if (hk.id == id) {
            PostMessage(Handle(hk.window), WM_HOTKEY, WPARAM(id), MAKELPARAM(hk.modifiers, hk.virtualKey));
            return;
        }
}

// Only an icon matching both window and id counts. A callback message of 0 means that icon posts
// nothing.
void InjectTrayMouse(HWND hwnd, uint32_t id, UINT mouseMessage) {
    for (const TrayIcon& icon : System().trayIcons)
        if (icon.hwnd == hwnd && icon.id == id) {
            if (icon.callbackMessage != 0) PostMessage(hwnd, icon.callbackMessage, id, LPARAM(mouseMessage));
            return;
        }
}

void InjectMenuCommand(HWND hwnd, uint32_t commandId) {
    // A high word of 0 marks the command as coming from a menu.
    if (Lookup(hwnd) != nullptr) PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(commandId, 0), 0);
}

// Only top-level windows follow the desktop. A new size is held between the minimum and maximum of
// MinimumTrackSize, with the maximum raised to the minimum when smaller. When only the left or top
// edge moved, the opposite edge stays put. For example, 100..500 with a 300 minimum, proposed as
// 250..500, becomes 200..500.
void InjectNativeGeometry(HWND hwnd, const RECT& screenRect) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr || w->parent != nullptr) return;
    RECT r = screenRect;
    if (r.Width() != w->rect.Width() || r.Height() != w->rect.Height()) {
        // A size the desktop proposes is held to the window's tracking limits.
        RECT limits = MinimumTrackSize(w, nullptr);
        // MinimumTrackSize can send messages whose handlers may destroy the window.
        if ((w = Lookup(hwnd)) == nullptr) return;
        int32_t width = std::clamp(r.Width(), limits.left, std::max(limits.left, limits.right));
        int32_t height = std::clamp(r.Height(), limits.top, std::max(limits.top, limits.bottom));
        if (r.left != w->rect.left && r.right == w->rect.right) r.left = r.right - width;
        if (r.top != w->rect.top && r.bottom == w->rect.bottom) r.top = r.bottom - height;
        r.right = r.left + width;
        r.bottom = r.top + height;
    }
    // An unchanged rectangle is marked as coming from the backend and not echoed. A clamped one
    // goes back so the desktop takes the corrected size.
    bool clamped = !(r == screenRect);
    ApplyWindowPos(w, HWND_TOP, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE, !clamped);
}

void InjectCloseRequest(HWND hwnd) {
    // Sent as SC_CLOSE, so the window's procedure decides whether to close.
    if (Lookup(hwnd) != nullptr) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Changes are marked as coming from the desktop, so nothing is echoed back. A deactivation clears
// the activation only if this window's top level is the active one.
void InjectActivation(HWND hwnd, bool active) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return;
    if (active) Activate(TopLevelOf(w), WA_ACTIVE, true);
    else if (System().active == TopLevelOf(w)) Activate(nullptr, WA_INACTIVE, true);
}

void InjectMinimized(HWND hwnd, bool minimized) {
    WindowRecord* w = Lookup(hwnd);
    // Only a top-level window whose state actually changes is handled. Restoring activates it, and
    // minimising deactivates it only when it was active.
    if (w == nullptr || w->parent != nullptr || w->minimized == minimized) return;
    SetMinimizedState(w, minimized, true);
    if ((w = Lookup(hwnd)) == nullptr) return;
    if (minimized && System().active == w) Activate(nullptr, WA_INACTIVE);
    if (!minimized) Activate(w, WA_ACTIVE);
}

void InjectChildPress(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    // Disabled or hidden windows ignore the press.
    if (w == nullptr || (TopLevelOf(w)->style & WS_DISABLED) || !IsWindowVisible(hwnd)) return;
    // The control focuses itself, which activates its window: the end state
    // of WM_MOUSEACTIVATE followed by the control's own SetFocus, without
    // handing the activation to another window on the way (a window manager
    // would carry out both, in an order of its own).
    SetFocus(hwnd);
}

} // namespace kavex::ui
