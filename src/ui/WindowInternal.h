// Internal state of the window system shared by the core's source files.
//
// Not part of the interface: window code uses Window.h only. A window handle
// is the address of its WindowRecord; every entry point checks it against
// the set of live windows before use, so a stale or made-up handle is
// rejected instead of read.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/Canvas.h"
#include "ui/IWindowBackend.h"
#include "ui/Window.h"

namespace kavex::ui::detail {

struct WindowClass {
    String name;
    uint32_t style = 0;
    WNDPROC proc = nullptr;
};

struct WindowRecord {
    std::shared_ptr<WindowClass> windowClass;
    String title;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    WindowRecord* parent = nullptr; // WS_CHILD windows only
    HWND lastFocus = nullptr;       // top-level windows: the focused descendant when last deactivated
    bool attention = false;         // top-level windows: FlashWindow asked for the player's attention
    WindowRecord* owner = nullptr;  // top-level windows only
    std::vector<WindowRecord*> children; // z-order, topmost first
    std::thread::id thread;

    // Window rectangle in the parent's client coordinates (screen for top-level windows).
    RECT rect;
    // Client rectangle relative to the window's top-left corner (from WM_NCCALCSIZE).
    RECT client;
    RECT restoreRect; // normal placement while maximised or minimised
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool wasMaximized = false; // minimised from the maximised state
    bool topmost = false;
    bool hasMenu = false;
    bool created = false;
    bool destroying = false;

    std::vector<RECT> region; // window coordinates; empty: no region
    bool hasRegion = false;

    // Painting. The invalid area is kept as its bounding rectangle in client coordinates.
    bool invalid = false;
    RECT invalidRect;
    bool erase = false;
    bool ncInvalid = false;
    bool inPaint = false;
    std::unique_ptr<Canvas> paintCanvas;

    // Top-level windows: the composed whole-window pixels and the layered pixels.
    Surface surface;
    bool layeredPixels = false;
    Surface layered;
    bool presentPending = false;

    // What WM_SIZE and WM_MOVE last reported, so that they go out only on change.
    bool sizeSent = false;
    uint32_t lastSizeKind = 0;
    SIZE lastClientSize;
    bool moveSent = false;
    POINT lastClientOrigin;

    intptr_t userData = 0;
    int32_t controlId = 0;
    int32_t pressedCaptionButton = HTNOWHERE;
};

struct TimerRecord {
    WindowRecord* window = nullptr;
    uintptr_t id = 0;
    uint32_t elapse = 0;
    uint32_t due = 0;
};

struct ThreadQueue {
    std::deque<MSG> posted;
    bool quitPending = false;
    int32_t quitCode = 0;
    std::vector<TimerRecord> timers;
    uintptr_t nextTimerId = 0x1000;
};

struct HotKeyRecord {
    WindowRecord* window = nullptr;
    int32_t id = 0;
    uint32_t modifiers = 0;
    uint32_t virtualKey = 0;
};

struct WindowSystem {
    std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> classes;
    std::unordered_set<WindowRecord*> live;
    std::vector<WindowRecord*> topLevels; // z-order, topmost first
    WindowRecord* active = nullptr;
    WindowRecord* focus = nullptr;
    WindowRecord* capture = nullptr;

    // Mouse state as the core saw it from input.
    POINT cursor;
    bool cursorKnown = false;
    uint32_t buttons = 0; // MK_LBUTTON | MK_RBUTTON | middle (0x10)
    WindowRecord* hoverWindow = nullptr;
    bool hoverClient = false;
    bool keysDown[256] = {};     // as input arrives
    bool keysAtMessage[256] = {}; // as of the last keyboard message taken from the queue (GetKeyState)

    std::vector<HotKeyRecord> hotKeys;
    std::vector<TrayIcon> trayIcons;
    std::vector<std::unique_ptr<Canvas>> dcs; // GetDC / GetWindowDC canvases until released
    std::vector<WindowRecord*> dcOwners;

    std::mutex queueLock; // guards queues (PostMessage may come from any thread)
    std::unordered_map<std::thread::id, ThreadQueue> queues;
    std::mutex wakeLock;
    std::condition_variable wakeSignal; // used when no backend is installed
    bool wakeFlag = false;
};

WindowSystem& System();
IWindowBackend* Backend();
// The device scale of the window's top-level window, and a fresh surface of
// the window's whole size at that scale.
int32_t DeviceScaleOf(WindowRecord* w);
Surface NewWindowSurface(WindowRecord* w);
// A top-level window the program places goes where the player can reach
// it: inside the work area of the monitor that holds most of the rectangle
// (the primary one when it is on none). Centring a large skin on a small or
// HiDPI screen would otherwise put its top and its close button off the
// screen. A rectangle larger than the work area keeps its top-left corner
// there, so the window's caption stays in reach. Maximised and minimised
// windows keep the places the desktop gives them, and so does a window the
// player moves or sizes (those moves come from the backend, which does not
// ask for this). Children keep their rectangles.
RECT KeptOnWorkArea(WindowRecord* w, const RECT& rect);
WindowRecord* Lookup(HWND hwnd);
inline HWND Handle(WindowRecord* w) { return reinterpret_cast<HWND>(w); }
WindowRecord* TopLevelOf(WindowRecord* w);
bool IsDescendant(WindowRecord* ancestor, WindowRecord* w);

// Geometry helpers.
RECT ScreenRectOf(WindowRecord* w);  // window rectangle in screen coordinates
RECT ClientScreenRect(WindowRecord* w);
POINT OffsetInTopLevel(WindowRecord* w); // window origin relative to its top-level window origin
RECT FrameInsets(uint32_t style, uint32_t exStyle, bool menu); // left, top, right, bottom thickness
bool IntersectRects(RECT* out, const RECT& a, const RECT& b);
RECT UnionRects(const RECT& a, const RECT& b);
bool PointIn(const RECT& r, POINT p);
RECT OffsetRectBy(RECT r, int32_t dx, int32_t dy);
RECT MinimumTrackSize(WindowRecord* w, MINMAXINFO* info);

// Placement internals. `fromBackend` marks changes the desktop made, which are not echoed back.
bool ApplyWindowPos(WindowRecord* w, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                    uint32_t flags, bool fromBackend);
// `fromDesktop`: the desktop itself moved the activation; nothing is echoed
// back to it (raising and focusing again would start a focus tug of war).
void Activate(WindowRecord* w, uint32_t how, bool fromDesktop = false);
void SetMinimizedState(WindowRecord* w, bool minimized, bool fromBackend);
void SendSizeMoveIfChanged(WindowRecord* w);
void ForgetWindow(WindowRecord* w); // focus, capture, activation, hover

// Painting internals.
void InvalidateWindow(WindowRecord* w, const RECT* clientRect, bool erase, bool nonClient, bool children);
void InvalidateAreaOfParent(WindowRecord* w); // the area a child covered in its parent
WindowRecord* FindInvalid(std::thread::id thread);
void PresentIfComplete(WindowRecord* top);
void PresentNow(WindowRecord* top);
void ValidateAll(WindowRecord* w);
void DrawDefaultFrame(WindowRecord* w, Canvas& canvas);

// Queue internals.
ThreadQueue& QueueOf(std::thread::id thread); // caller holds queueLock
void DropMessagesFor(WindowRecord* w);
void KillTimersOf(WindowRecord* w);
void WakeThread();

// Key messages carry the modifier state of their moment in otherwise unused
// lParam bits, so that GetKeyState answers for the message being handled.
constexpr LPARAM _KEY_SHIFT_BIT = LPARAM(1) << 25;
constexpr LPARAM _KEY_CONTROL_BIT = LPARAM(1) << 26;
constexpr LPARAM _KEY_ALT_BIT = LPARAM(1) << 29; // the classic context code
void SyncKeyState(const MSG& msg);

// Input internals: the non-client hit test of the default procedure.
int32_t DefaultHitTest(WindowRecord* w, POINT screen);
void CaptionButtonRects(WindowRecord* w, RECT* minButton, RECT* maxButton, RECT* closeButton); // window coords

// Frame metrics (the program's own values).
constexpr int32_t _FRAME_THICK = 4;    // SM_CXFRAME / SM_CYFRAME: sizing frame, border included
constexpr int32_t _FRAME_DIALOG = 3;   // SM_CXDLGFRAME / SM_CYDLGFRAME: fixed caption frame
constexpr int32_t _FRAME_BORDER = 1;   // SM_CXBORDER / SM_CYBORDER
constexpr int32_t _FRAME_EDGE = 2;     // SM_CXEDGE / SM_CYEDGE: the sunken client edge
constexpr int32_t _CAPTION_HEIGHT = 24; // SM_CYCAPTION
constexpr int32_t _MENU_HEIGHT = 20;   // SM_CYMENU
constexpr int32_t _CORNER_EXTENT = 16; // how far a sizing corner reaches along each edge

} // namespace kavex::ui::detail
