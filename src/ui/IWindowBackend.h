// What a window-system backend provides to the portable core (Window.h).
//
// The core owns all window state and logic; a backend only mirrors top-level
// windows (and native child areas such as the loader's render target or a
// web view) on a real or simulated display, presents their pixels, waits for
// events, and reports raw input back through WindowInput.h. The headless
// backend is a full simulator used by tests; the GTK backend drives X11.
#pragma once

#include <memory>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Window.h"

namespace kavex::ui {

struct NativeWindowInfo {
    bool topLevel = true;        // false: a native child area inside its top-level window
    bool toolWindow = false;     // WS_EX_TOOLWINDOW: no task-bar entry
    bool topmost = false;
    // The top-level window that owns this one: the desktop keeps an owned
    // window above its owner, minimises and restores it with the owner and
    // gives it no task-bar entry of its own.
    HWND owner = nullptr;
    String title;
    RECT screenRect;             // outer rectangle in screen coordinates
};

class IWindowBackend {
public:
    virtual ~IWindowBackend() = default;
    virtual const char* Name() const = 0;

    virtual bool CreateNative(HWND hwnd, const NativeWindowInfo& info) = 0;
    virtual void DestroyNative(HWND hwnd) = 0;
    virtual void SetNativeTitle(HWND hwnd, const String& title) = 0;
    // The picture the desktop shows for a top-level window (WM_SETICON,
    // ICON_BIG); null: the desktop's default. The image outlives its use.
    virtual void SetNativeIcon(HWND hwnd, const Image* icon) = 0;
    virtual void SetNativeGeometry(HWND hwnd, const RECT& screenRect) = 0;
    virtual void SetNativeVisible(HWND hwnd, bool visible, bool activate) = 0;
    virtual void SetNativeMinimized(HWND hwnd, bool minimized) = 0;
    virtual void SetNativeZOrder(HWND hwnd, bool raise, bool topmost) = 0;
    virtual void SetNativeParent(HWND hwnd, HWND topLevelParent) = 0;
    // The window's whole pixels (non-client included) in window coordinates.
    // They are valid only during the call, so a backend keeps a copy of what
    // it needs, unless `unchanging` says nothing draws on them any more (a
    // layered window's pictures, pixels made for the call): those it may
    // hold on to instead.
    virtual void Present(HWND hwnd, const Surface& pixels, bool unchanging) = 0;
    // Input passes through where the shape says no (layered alpha 0, outside a region).
    virtual void SetInputShape(HWND hwnd, const std::vector<RECT>& rects) = 0;
    virtual void SetNativeCursor(int32_t cursorId) = 0;
    virtual void SetNativeFocus(HWND hwnd) = 0;
    // The core's keyboard focus moved to `focus` (null: to no window). A
    // desktop whose native child widgets take keys themselves (web views)
    // gives each top-level window's keys to the widget of the window the core
    // focused, and to the core itself for every other window.
    virtual void SetNativeKeyFocus(HWND focus) { (void)focus; }
    // The desktop marks a top-level window as wanting attention (the
    // urgency hint), or no longer.
    virtual void SetNativeAttention(HWND hwnd, bool on) = 0;
    // Let the desktop move or size the window from a caption or edge press.
    virtual bool BeginMoveDrag(HWND hwnd, POINT screen) = 0;
    virtual bool BeginResizeDrag(HWND hwnd, int32_t hitTest, POINT screen) = 0;

    // Runs pending backend events; blocks at most timeoutMs for new ones or a Wake().
    virtual void Wait(uint32_t timeoutMs) = 0;
    virtual void Wake() = 0; // any thread

    // Device pixels per logical pixel of the top-level window hwnd (its
    // monitor's, or the desktop's before the window is shown): 2 on a HiDPI
    // desktop. Everything the core exchanges with a backend (rectangles,
    // points, shapes) is in logical pixels; only the presented surfaces carry
    // device pixels.
    virtual int32_t DeviceScale(HWND hwnd) {
        (void)hwnd;
        return 1;
    }
    virtual RECT ScreenRect() = 0;
    virtual RECT WorkArea(const RECT& windowRect) = 0;
    virtual POINT CursorPos() = 0;
    virtual int32_t MessageBox(HWND owner, const String& text, const String& caption, uint32_t type) = 0;
    virtual bool RegisterHotKey(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey) = 0;
    virtual bool UnregisterHotKey(HWND hwnd, int32_t id) = 0;
    virtual bool SetTrayIcon(const TrayIcon& icon, bool add) = 0;
    virtual bool RemoveTrayIcon(HWND hwnd, uint32_t id) = 0;
    // Whether an added icon is on screen now (a notification area holds it).
    virtual bool TrayIconShown(HWND hwnd, uint32_t id) {
        (void)hwnd;
        (void)id;
        return true;
    }
    virtual bool SetNativeMenu(HWND hwnd, const std::vector<NativeMenuItem>* items) = 0; // null removes
    virtual uint64_t NativeWindowId(HWND hwnd) = 0;
    // Whoever renders into the native child area of hwnd has drawn there
    // (or no longer does): until then the desktop shows the core's pixels of
    // the window in the area's place.
    virtual void SetNativeAreaDrawn(HWND hwnd, bool drawn) {
        (void)hwnd;
        (void)drawn;
    }
};

// Installs the backend chosen at start (KAVEX_BACKEND=headless|gtk).
void SetWindowBackend(std::unique_ptr<IWindowBackend> backend);
IWindowBackend* GetWindowBackend();

} // namespace kavex::ui
