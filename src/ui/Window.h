// The window system: classic window-procedure windows on top of a backend.
//
// All windows of the program are created and used on the user-interface
// thread through these functions. The portable core (src/ui) keeps every
// window's state (class, styles, owner and parent, window and client
// rectangles, visibility, placement, z-order, focus, region, the invalid
// area), runs the window procedures, computes the non-client frame, hit
// tests, draws the built-in control classes ("Button" check boxes,
// "ComboBox" drop-down lists, "msctls_hotkey32" hot-key boxes) and delivers
// messages through the per-thread queue. A backend (src/ui/headless or
// src/ui/gtk, see IWindowBackend.h) shows top-level windows, presents their
// pixels, and turns raw input into calls of the Inject* functions of
// WindowInput.h; it never calls window procedures itself.
#pragma once

#include <functional>
#include <vector>

#include "common/String.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"

namespace kavex::ui {

// Classes. Registering a name again keeps the first registration (and succeeds).
bool RegisterClass(const char16_t* className, uint32_t classStyle, WNDPROC proc);

HWND CreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, void* createParam = nullptr);
bool DestroyWindow(HWND hwnd); // WM_DESTROY to the window and its children, then WM_NCDESTROY
bool IsWindow(HWND hwnd);
String GetClassName(HWND hwnd);
String GetWindowText(HWND hwnd);
bool SetWindowText(HWND hwnd, const char16_t* text);
uint32_t GetStyle(HWND hwnd);
uint32_t GetExStyle(HWND hwnd);
void SetStyle(HWND hwnd, uint32_t style);
void SetExStyle(HWND hwnd, uint32_t exStyle);
intptr_t GetUserData(HWND hwnd);
void SetUserData(HWND hwnd, intptr_t value);
// The control id a child reports in WM_COMMAND (0 unless set).
int32_t GetDlgCtrlID(HWND hwnd);
void SetDlgCtrlID(HWND hwnd, int32_t id);
// Disabled windows take no mouse or keyboard input (WM_ENABLE on change).
bool EnableWindow(HWND hwnd, bool enable); // returns whether it was disabled before
bool IsWindowEnabled(HWND hwnd);
// The top-level window holding hwnd (hwnd itself for a top-level window).
HWND GetTopLevel(HWND hwnd);
bool IsChild(HWND parent, HWND hwnd); // hwnd is a descendant of parent

// Destroys every window and forgets the classes, the calling thread's queue,
// timers, hot keys and tray icons: a clean slate for tests and shutdown.
void ResetWindowSystem();

// Messages.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam); // null hwnd: thread message
void PostQuitMessage(int32_t exitCode);
bool PeekMessage(MSG* msg, HWND filter, UINT minMessage, UINT maxMessage, UINT removeFlags);
// Waits until a message, input or a due timer is there, or the time is up; true when something is.
bool WaitMessage(uint32_t timeoutMs);
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Any thread: wakes the user-interface thread's wait (workers never post window messages).
void WakeUiThread();

// Showing and placement.
bool ShowWindow(HWND hwnd, int32_t command); // returns the previous visibility
bool IsWindowVisible(HWND hwnd);             // the window and all its parents visible
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
bool GetWindowRect(HWND hwnd, RECT* rect);   // screen coordinates
bool GetClientRect(HWND hwnd, RECT* rect);   // (0, 0, client width, client height)
bool ClientToScreen(HWND hwnd, POINT* point);
bool ScreenToClient(HWND hwnd, POINT* point);
bool GetCursorPos(POINT* point);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
std::vector<HWND> GetChildren(HWND hwnd);    // in z-order, topmost first
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND hwnd);
// Asks for the player's attention to a window that is not the active one
// (the task bar marks it) until it is activated. True when the window was
// the active one, which needs no attention.
bool FlashWindow(HWND hwnd, bool invert);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Mouse capture: every mouse message goes to the capture window as a client message.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();
// High bit (0x8000) set while the key is down, as the core saw it from input.
int16_t GetKeyState(uint32_t virtualKey);
bool BringWindowToTop(HWND hwnd);
// Region in window coordinates; an empty list removes the region.
bool SetWindowRgn(HWND hwnd, const std::vector<RECT>& rects, bool redraw);
// Grows a client rectangle to the window rectangle for the style (the program's own frame metrics).
bool AdjustWindowRectEx(RECT* rect, uint32_t style, bool menu, uint32_t exStyle);
// The caption band of a window with WS_CAPTION, in screen coordinates (what the
// classic model's title bar information gives); false without a caption.
bool GetTitleBarRect(HWND hwnd, RECT* rect);

// Painting.
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool UpdateWindow(HWND hwnd);               // sends WM_PAINT now when something is invalid
Canvas* BeginPaint(HWND hwnd, RECT* paintRect); // client-area canvas; valid until EndPaint
void EndPaint(HWND hwnd);
// WM_ERASEBKGND carries the paint canvas (Canvas*) in wParam.
Canvas* GetWindowDC(HWND hwnd);             // whole-window canvas (non-client included)
Canvas* GetDC(HWND hwnd);                   // client-area canvas
void ReleaseDC(HWND hwnd, Canvas* canvas);
// Per-pixel alpha: the surface becomes the window's pixels and, through its
// alpha, its input shape. The window gains WS_EX_LAYERED. The window keeps a
// copy of the pixels, or the pixels themselves when they are handed over.
bool UpdateLayeredWindow(HWND hwnd, const POINT* position, const Surface& pixels);
bool UpdateLayeredWindow(HWND hwnd, const POINT* position, Surface&& pixels);
// The pixels a window shows now (tests and screenshots).
bool CaptureWindow(HWND hwnd, Surface* out);

// Timers (WM_TIMER through the queue once the queue is empty, as usual).
uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t elapseMs);
bool KillTimer(HWND hwnd, uintptr_t id);

// Cursors, message boxes, screen.
void SetCursor(int32_t cursorId);
int32_t MessageBox(HWND owner, const char16_t* text, const char16_t* caption, uint32_t type);
int32_t GetSystemMetrics(int32_t index);
RECT GetScreenRect();
// Device pixels per logical pixel of the window's top-level window (1
// unless the desktop is HiDPI). Window coordinates are logical; off-screen
// pictures drawn for a window are made at this scale (Surface).
int32_t GetDeviceScale(HWND hwnd);
RECT GetWorkArea(HWND hwnd); // work area of the monitor holding the window (primary when none)
// The smallest outer size a top-level window may be given (WM_GETMINMAXINFO).
SIZE GetMinTrackSize(HWND hwnd);

// Font of the built-in controls: WM_SETFONT takes a `const ControlFont*` in
// wParam (the control copies it; lParam non-zero redraws) and WM_GETFONT
// returns a pointer to the control's own copy (valid while the control lives).
// `height` follows the classic font height: negative is the character height
// in pixels, positive the cell height, 0 the default (12 pixels).
struct ControlFont {
    String face;
    int32_t height = 0;
};
// The pixel size drawn for a ControlFont height.
double ControlFontPixels(int32_t height);

// Window icons: WM_SETICON with wParam ICON_BIG (the picture the desktop
// shows for a top-level window: title bar, task switcher) or ICON_SMALL, and
// lParam a `const Image*` that the caller keeps alive (null: the desktop's
// default). DefWindowProc hands the big icon of a top-level window to the
// backend; the small one is not shown separately here. Returns 0.

// Global hot key (WM_HOTKEY with wParam = id) and the notification-area icon.
bool RegisterHotKey(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey);
bool UnregisterHotKey(HWND hwnd, int32_t id);
struct TrayIcon {
    HWND hwnd = nullptr;   // receives callbackMessage with lParam = the mouse message
    uint32_t id = 0;
    UINT callbackMessage = 0;
    const Image* icon = nullptr;
    String tip;
};
bool AddTrayIcon(const TrayIcon& icon);
bool ModifyTrayIcon(const TrayIcon& icon);
bool RemoveTrayIcon(HWND hwnd, uint32_t id);
// Whether the desktop really shows the icon: a desktop without a
// notification area keeps it until one appears, and shows nothing meanwhile.
bool IsTrayIconShown(HWND hwnd, uint32_t id);

// Native menu bar of a top-level window (WM_COMMAND with the item id when chosen).
struct NativeMenuItem {
    uint32_t id = 0;
    String text;
    std::vector<NativeMenuItem> children; // a popup when not empty
};
bool SetNativeMenu(HWND hwnd, const std::vector<NativeMenuItem>& items);
bool RemoveNativeMenu(HWND hwnd);

// A native child area owned by the backend (the loader's render target, a
// web view): its id is what the game loader receives (the X11 window id on
// the desktop, an opaque number headless).
uint64_t GetNativeWindowId(HWND hwnd);
// Whether whoever renders into the window's native child area (the game
// loader) has drawn there: until it has, the desktop shows the window's own
// pixels (the loading screen) where the area lies.
void SetNativeAreaDrawn(HWND hwnd, bool drawn);

} // namespace kavex::ui
