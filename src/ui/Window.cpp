// Window records: classes, creation and destruction, texts, styles and the
// geometry helpers shared by the rest of the core.
#include <algorithm>

#include "common/Log.h"
#include "ui/Controls.h"
#include "ui/WindowInternal.h"

namespace kavex::ui {
namespace detail {

// The backend lives in a function-local static, so it exists on first use. SetWindowBackend
// replaces it, and Backend() reads it and returns null until one is set.
static std::unique_ptr<IWindowBackend>& BackendSlot() {
    static std::unique_ptr<IWindowBackend> backend;
    return backend;
}

// This is the one WindowSystem that every function here shares: live records, classes, top-level
// z-order, focus, capture, hover, hot keys, tray icons and queues.
WindowSystem& System() {
    static WindowSystem system;
    return system;
}

IWindowBackend* Backend() { return BackendSlot().get(); }

// Asks the backend for the scale of w's top-level window and clamps it to 1.._MAX_SCALE, so a
// backend reporting 0 yields 1. Without a backend the scale is 1.
int32_t DeviceScaleOf(WindowRecord* w) {
    IWindowBackend* backend = Backend();
    return backend != nullptr ? std::clamp(backend->DeviceScale(Handle(TopLevelOf(w))), 1, Surface::_MAX_SCALE) : 1;
}

// Each dimension is raised to at least 1, so a 0x40 window gets a 1x40 surface at its device
// scale.
Surface NewWindowSurface(WindowRecord* w) {
    return Surface(std::max(w->rect.Width(), 1), std::max(w->rect.Height(), 1), DeviceScaleOf(w));
}

// An HWND is the record's address, but the cast proves nothing by itself. The handle counts only
// while the record is in the live set, so a destroyed or invented handle yields null.
WindowRecord* Lookup(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    auto* w = reinterpret_cast<WindowRecord*>(hwnd);
    return System().live.count(w) != 0 ? w : nullptr;
}

// Follows parent links only, never owner links, so an owned top-level window is its own top level.
// Null in gives null out.
WindowRecord* TopLevelOf(WindowRecord* w) {
    while (w != nullptr && w->parent != nullptr) w = w->parent;
    return w;
}

// The walk starts at w itself, so IsDescendant(w, w) is true; IsChild excludes that case
// separately.
bool IsDescendant(WindowRecord* ancestor, WindowRecord* w) {
    for (; w != nullptr; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

// Rectangles that only touch count as empty. For example, {0,0,10,10} and {10,0,20,10} meet at
// x=10, so the result is a value-initialized RECT and the function returns false.
bool IntersectRects(RECT* out, const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
        *out = RECT{};
        return false;
    }
    *out = r;
    return true;
}

// An operand with width or height <= 0 is ignored rather than stretching the union toward its
// corner. When both are empty, b is returned.
RECT UnionRects(const RECT& a, const RECT& b) {
    if (a.Width() <= 0 || a.Height() <= 0) return b;
    if (b.Width() <= 0 || b.Height() <= 0) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Right and bottom edges are excluded, so a rect from 0 to 10 contains x=9 but not x=10.
bool PointIn(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT OffsetRectBy(RECT r, int32_t dx, int32_t dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// A child's rect is relative to its parent's client area, so each level adds the parent's client
// origin in screen coordinates. The recursion ends at the top-level window, whose rect is already
// in screen coordinates.
RECT ScreenRectOf(WindowRecord* w) {
    if (w->parent == nullptr) return w->rect;
    RECT parentClient = ClientScreenRect(w->parent);
    return OffsetRectBy(w->rect, parentClient.left, parentClient.top);
}

// client is stored relative to the window's own outer rect, so it is shifted by that rect's screen
// origin.
RECT ClientScreenRect(WindowRecord* w) {
    RECT outer = ScreenRectOf(w);
    return OffsetRectBy(w->client, outer.left, outer.top);
}

// Example: with the top-level window at (100,50) and the child's outer rect at screen (130,90),
// the result is (30,40).
POINT OffsetInTopLevel(WindowRecord* w) {
    RECT outer = ScreenRectOf(w);
    RECT top = TopLevelOf(w)->rect;
    return POINT{outer.left - top.left, outer.top - top.top};
}

// Only one frame width applies, chosen as thick before dialog before border. The caption is added
// only when every WS_CAPTION bit is set. A top-level window with thick frame, caption and menu
// gets a top inset of _FRAME_THICK + _CAPTION_HEIGHT + _MENU_HEIGHT and _FRAME_THICK on the other
// sides.
RECT FrameInsets(uint32_t style, uint32_t exStyle, bool menu) {
    int32_t frame = 0;
    if (style & WS_THICKFRAME) frame = _FRAME_THICK;
    else if (style & WS_DLGFRAME) frame = _FRAME_DIALOG;
    else if (style & WS_BORDER) frame = _FRAME_BORDER;
    RECT insets{frame, frame, frame, frame};
    if ((style & WS_CAPTION) == WS_CAPTION) insets.top += _CAPTION_HEIGHT;
    if (menu && !(style & WS_CHILD)) insets.top += _MENU_HEIGHT;
    if (exStyle & WS_EX_CLIENTEDGE) {
        insets.left += _FRAME_EDGE;
        insets.top += _FRAME_EDGE;
        insets.right += _FRAME_EDGE;
        insets.bottom += _FRAME_EDGE;
    }
    return insets;
}

// Clears capture, hover and focus wherever they sit in w's subtree, so no system pointer outlives
// the records. Focus is nulled before WM_KILLFOCUS is sent. The message is skipped for a focus
// window that is itself being destroyed, unless that window is w.
void ForgetWindow(WindowRecord* w) {
    WindowSystem& s = System();
    if (s.capture != nullptr && IsDescendant(w, s.capture)) s.capture = nullptr;
    if (s.hoverWindow != nullptr && IsDescendant(w, s.hoverWindow)) s.hoverWindow = nullptr;
    if (s.focus != nullptr && IsDescendant(w, s.focus)) {
        WindowRecord* old = s.focus;
        s.focus = nullptr;
        if (!old->destroying || old == w) SendMessage(Handle(old), WM_KILLFOCUS, 0, 0);
    }
}

} // namespace detail

using namespace detail;

void SetWindowBackend(std::unique_ptr<IWindowBackend> backend) {
    // The previous backend's native windows go with it; a new one starts empty.
    BackendSlot() = std::move(backend);
}

IWindowBackend* GetWindowBackend() { return Backend(); }

// A null or empty name, or a missing procedure, is rejected. Classes are held by shared_ptr
// because each WindowRecord shares its class through windowClass.
bool RegisterClass(const char16_t* className, uint32_t classStyle, WNDPROC proc) {
    if (className == nullptr || className[0] == 0 || proc == nullptr) return false;
    auto& classes = System().classes;
    std::u16string key(className);
    if (classes.count(key) != 0) return true;
    auto cls = std::make_shared<WindowClass>();
    cls->name = className;
    cls->style = classStyle;
    cls->proc = proc;
    classes.emplace(std::move(key), std::move(cls));
    return true;
}



HWND CreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int32_t x,
                    int32_t y, int32_t width, int32_t height, HWND parentHandle, void* createParam) {
    WindowSystem& s = System();
    // Built-in classes are registered before every lookup, including after ResetWindowSystem has
    // cleared the class map.
    RegisterBuiltInClasses();
    auto found = className != nullptr ? s.classes.find(std::u16string(className)) : s.classes.end();
    if (found == s.classes.end()) {
        Failure(u"[MC] CreateWindowEx: class \"%ls\" is not registered", className != nullptr ? className : u"");
        return nullptr;
    }
    WindowRecord* parent = Lookup(parentHandle);
    // A parent handle that is given but not live fails without logging, for child and top-level
    // windows alike.
    if (parentHandle != nullptr && parent == nullptr) return nullptr;
    if ((style & WS_CHILD) && parent == nullptr) {
        Failure(u"[MC] CreateWindowEx: a child window of class \"%ls\" needs a parent", className);
        return nullptr;
    }
    // Negative sizes are clamped to 0, so right is never less than left.
    width = std::max(width, 0);
    height = std::max(height, 0);

    auto* w = new WindowRecord();
    w->windowClass = found->second;
    // Visible, minimized and maximized are kept in separate flags (see GetStyle). They are
    // stripped here and applied through ShowWindow only after creation succeeds.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->thread = std::this_thread::get_id();
    w->topmost = (exStyle & WS_EX_TOPMOST) != 0;
    if (style & WS_CHILD) {
        w->parent = parent;
        parent->children.insert(parent->children.begin(), w);
    } else {
        // A top-level window's "parent" is its owner; it never lives inside it.
        w->owner = parent != nullptr ? TopLevelOf(parent) : nullptr;
        // Topmost windows stay at the front of the list. A topmost window goes to the very front,
        // and any other window goes after the leading run of topmost ones: [T1, T2, A] becomes
        // [T1, T2, new, A].
        auto pos = s.topLevels.begin();
        if (!w->topmost)
            while (pos != s.topLevels.end() && (*pos)->topmost) ++pos;
        s.topLevels.insert(pos, w);
    }
    w->rect = RECT{x, y, x + width, y + height};
    // KeptOnWorkArea may move the requested rect. cs.x and cs.y then report the adjusted position,
    // while cs.cx and cs.cy report the clamped requested size.
    if (w->parent == nullptr) w->rect = KeptOnWorkArea(w, w->rect);
    w->restoreRect = w->rect;
    // The record must be live before the first message, because SendMessage and DestroyWindow find
    // handles through the live set.
    s.live.insert(w);
    HWND hwnd = Handle(w);

    CREATESTRUCT cs;
    cs.lpCreateParams = createParam;
    cs.hwndParent = parentHandle;
    cs.x = w->rect.left;
    cs.y = w->rect.top;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    // Only top-level windows get a native window here. On failure, created is still false, so
    // DestroyWindow proceeds despite destroying being set.
    if (!(style & WS_CHILD) && Backend() != nullptr) {
        NativeWindowInfo info;
        info.topLevel = true;
        info.toolWindow = (exStyle & WS_EX_TOOLWINDOW) != 0;
        info.topmost = w->topmost;
        info.owner = Handle(w->owner);
        info.title = title != nullptr ? String(title) : String();
        info.screenRect = w->rect;
        if (!Backend()->CreateNative(hwnd, info)) {
            Failure(u"[MC] CreateWindowEx: the backend could not create a window of class \"%ls\"", className);
            w->destroying = true;
            DestroyWindow(hwnd);
            return nullptr;
        }
    }

    // A zero reply to WM_NCCREATE aborts creation. A procedure may destroy the window during any
    // message, so w must not be used after the window is gone; hence the IsWindow checks.
    if (SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    NCCALCSIZE_PARAMS calc;
    calc.rgrc[0] = w->rect;
    SendMessage(hwnd, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&calc));
    // The reply holds the client rect in the same coordinates as rect, so subtracting the window
    // origin makes it window-relative. For example, rect at (100,50) with reply {108,80,...} gives
    // client {8,30,...}.
    w->client = OffsetRectBy(calc.rgrc[0], -w->rect.left, -w->rect.top);
    // A reply of -1 to WM_CREATE, or a window destroyed during it, fails creation.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !IsWindow(hwnd)) {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        return nullptr;
    }
    // DestroyWindow's re-entry guard and its hiding step both test created, which is set only
    // after WM_CREATE succeeds.
    w->created = true;
    SendSizeMoveIfChanged(w);
    w->surface = NewWindowSurface(w);
    InvalidateWindow(w, nullptr, true, true, false);

    // Replays the stripped bits with one show command; maximized takes precedence over minimized,
    // and minimized over visible.
    if (style & WS_MAXIMIZE) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    else if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOW : SW_SHOWNORMAL);
    // Re-applies WS_DISABLED from the requested style, so a SetStyle or EnableWindow made during
    // creation cannot leave a window enabled that was asked for disabled.
    if (style & WS_DISABLED) w->style |= WS_DISABLED;
    return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {
// The parent's WM_DESTROY comes first, then each child's whole subtree, then the parent's
// WM_NCDESTROY. The children list is copied because handlers may change it, and children no longer
// live are skipped.
void DestroyTree(WindowRecord* w) {
    HWND hwnd = Handle(w);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // Children go before their parent: each gets its own WM_DESTROY and WM_NCDESTROY.
    std::vector<WindowRecord*> children = w->children;
    for (WindowRecord* child : children)
        if (System().live.count(child) != 0) DestroyTree(child);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
}
} // namespace

bool DestroyWindow(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    // A window marked destroying but never created (the failed-backend path) still passes, so its
    // record is released.
    if (w->destroying && w->created) return false; // already on its way out
    w->destroying = true;
    WindowSystem& s = System();

    // Owned windows go first, as the classic model does.
    if (w->parent == nullptr) {
        // Owned windows are collected before being destroyed, because each DestroyWindow call
        // erases from topLevels.
        std::vector<WindowRecord*> owned;
        for (WindowRecord* other : s.topLevels)
            if (other->owner == w) owned.push_back(other);
        for (WindowRecord* other : owned) DestroyWindow(Handle(other));
    }
    // Hides the window first; a child also invalidates the part of its parent it covered.
    if (w->visible && w->created) {
        if (w->parent != nullptr) InvalidateAreaOfParent(w);
        w->visible = false;
    }
    // Activation moves to the first top-level window in z-order that is visible, not minimized and
    // not being destroyed. w receives WM_ACTIVATE inactive before the next window is activated.
    if (s.active == w) {
        s.active = nullptr;
        WindowRecord* next = nullptr;
        for (WindowRecord* other : s.topLevels)
            if (other != w && other->visible && !other->minimized && !other->destroying) {
                next = other;
                break;
            }
        SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        if (next != nullptr) Activate(next, WA_ACTIVE);
    }
    ForgetWindow(w);

    // Collect the whole tree first: records stay readable until every message went out.
    std::vector<WindowRecord*> tree{w};
    // The tree is collected breadth-first by index because it grows during the loop. Marking every
    // record destroying makes re-entrant DestroyWindow calls on any of them return false.
    for (size_t i = 0; i < tree.size(); ++i)
        for (WindowRecord* child : tree[i]->children) tree.push_back(child);
    for (WindowRecord* r : tree) r->destroying = true;
    DestroyTree(w);

    // Only w is unlinked from its parent or from topLevels; its descendants are deleted together,
    // so their links are left as they are.
    if (w->parent != nullptr) {
        auto& siblings = w->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    } else {
        s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), w), s.topLevels.end());
        // Owner links still pointing at w are cleared, so no top-level window keeps a dangling
        // owner.
        for (WindowRecord* other : s.topLevels)
            if (other->owner == w) other->owner = nullptr;
    }
    for (WindowRecord* r : tree) {
        KillTimersOf(r);
        DropMessagesFor(r);
        // dcOwners and dcs are parallel vectors. Erasing the same index from both keeps them
        // aligned, and i does not advance after an erase.
        for (size_t i = 0; i < s.dcOwners.size();) {
            if (s.dcOwners[i] == r) {
                s.dcOwners.erase(s.dcOwners.begin() + i);
                s.dcs.erase(s.dcs.begin() + i);
            } else {
                ++i;
            }
        }
        // The backend is told about each hot key before the records naming r are erased.
        for (const HotKeyRecord& hk : s.hotKeys)
            if (hk.window == r && Backend() != nullptr) Backend()->UnregisterHotKey(Handle(r), hk.id);
        s.hotKeys.erase(std::remove_if(s.hotKeys.begin(), s.hotKeys.end(),
                                       [r](const HotKeyRecord& hk) { return hk.window == r; }),
                        s.hotKeys.end());
        for (const TrayIcon& icon : s.trayIcons)
            if (icon.hwnd == Handle(r) && Backend() != nullptr) Backend()->RemoveTrayIcon(icon.hwnd, icon.id);
        s.trayIcons.erase(std::remove_if(s.trayIcons.begin(), s.trayIcons.end(),
                                         [r](const TrayIcon& icon) { return icon.hwnd == Handle(r); }),
                          s.trayIcons.end());
        // Child windows may own a native child area (GetNativeWindowId); the backend ignores the others.
        if (Backend() != nullptr) Backend()->DestroyNative(Handle(r));
        // Removing r from the live set makes its handle fail every Lookup from here on.
        r->paintCanvas.reset();
        s.live.erase(r);
    }
    // Records are deleted in reverse collection order, children before parents, and only after
    // every message has been sent.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) delete *it;
    return true;
}

bool IsWindow(HWND hwnd) { return Lookup(hwnd) != nullptr; }

String GetClassName(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    return w != nullptr ? w->windowClass->name : String();
}

String GetWindowText(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    return w != nullptr ? w->title : String();
}

bool SetWindowText(HWND hwnd, const char16_t* text) {
    if (Lookup(hwnd) == nullptr) return false;
    // Null text is sent as an empty string. Success is whatever nonzero reply the procedure gives
    // to WM_SETTEXT.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u"")) != 0;
}

uint32_t GetStyle(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return 0;
    // The stored style lacks the visibility and placement bits, so they are rebuilt from the
    // record's flags.
    uint32_t style = w->style;
    if (w->visible) style |= WS_VISIBLE;
    if (w->minimized) style |= WS_MINIMIZE;
    if (w->maximized) style |= WS_MAXIMIZE;
    return style;
}

uint32_t GetExStyle(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return 0;
    // Topmost is tracked in the topmost field, not in exStyle, so the bit is rebuilt from that
    // field.
    return w->topmost ? (w->exStyle | WS_EX_TOPMOST) : (w->exStyle & ~WS_EX_TOPMOST);
}

void SetStyle(HWND hwnd, uint32_t style) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return;
    // Visibility and placement bits change only through ShowWindow; the frame
    // follows the new style once SetWindowPos is called with SWP_FRAMECHANGED.
    w->style = (style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_CHILD)) | (w->style & WS_CHILD);
}

void SetExStyle(HWND hwnd, uint32_t exStyle) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return;
    // The topmost bit changes only through SetWindowPos, and only for a top-level window; on a
    // child a requested change is dropped.
    w->exStyle = exStyle & ~WS_EX_TOPMOST;
    if (((exStyle & WS_EX_TOPMOST) != 0) != w->topmost && w->parent == nullptr)
        SetWindowPos(hwnd, (exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

intptr_t GetUserData(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    return w != nullptr ? w->userData : 0;
}

void SetUserData(HWND hwnd, intptr_t value) {
    if (WindowRecord* w = Lookup(hwnd)) w->userData = value;
}

int32_t GetDlgCtrlID(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    return w != nullptr ? w->controlId : 0;
}

void SetDlgCtrlID(HWND hwnd, int32_t id) {
    if (WindowRecord* w = Lookup(hwnd)) w->controlId = id;
}

bool EnableWindow(HWND hwnd, bool enable) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    // An unchanged state returns at once without WM_ENABLE. Disabling an already disabled window
    // returns true and sends nothing.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        WindowSystem& s = System();
        // Disabling also drops focus and capture held anywhere in the window's subtree.
        if (s.focus != nullptr && IsDescendant(w, s.focus)) SetFocus(nullptr);
        if (s.capture != nullptr && IsDescendant(w, s.capture)) ReleaseCapture();
    }
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    InvalidateWindow(w, nullptr, true, true, true);
    return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    return w != nullptr && (w->style & WS_DISABLED) == 0;
}

HWND GetTopLevel(HWND hwnd) { return Handle(TopLevelOf(Lookup(hwnd))); }

bool IsChild(HWND parentHandle, HWND hwnd) {
    WindowRecord* parent = Lookup(parentHandle);
    WindowRecord* w = Lookup(hwnd);
    // A window is not its own child, even though IsDescendant counts it.
    return parent != nullptr && w != nullptr && w != parent && IsDescendant(parent, w);
}

void ResetWindowSystem() {
    WindowSystem& s = System();
    while (!s.topLevels.empty()) {
        // Windows are taken from the back of the z-order. A refused window is popped so the loop
        // ends; its record stays live but leaves topLevels.
        WindowRecord* w = s.topLevels.back();
        // A window procedure that refuses to go must not hang the reset.
        if (!DestroyWindow(Handle(w))) {
            s.topLevels.pop_back();
        }
    }
    s.classes.clear();
    s.active = s.focus = s.capture = s.hoverWindow = nullptr;
    s.buttons = 0;
    s.cursorKnown = false;
    std::fill(std::begin(s.keysDown), std::end(s.keysDown), false);
    std::fill(std::begin(s.keysAtMessage), std::end(s.keysAtMessage), false);
    // Any hot keys still listed are unregistered from the backend before the list is cleared.
    for (const HotKeyRecord& hk : s.hotKeys)
        if (Backend() != nullptr) Backend()->UnregisterHotKey(Handle(hk.window), hk.id);
    s.hotKeys.clear();
    s.trayIcons.clear();
    // The queue map is changed under queueLock, and only the calling thread's queue is removed.
    std::lock_guard<std::mutex> lock(s.queueLock);
    s.queues.erase(std::this_thread::get_id());
}

} // namespace kavex::ui
