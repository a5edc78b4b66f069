// The simulated desktop (see HeadlessBackend.h).
#include "ui/headless/HeadlessBackend.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <cairo.h>

namespace kavex::ui {

namespace {

// The bit ButtonBit gives any button other than left and right, so mButtons can track it alongside
// the named masks.
constexpr uint32_t _MIDDLE = 0x10;

// Maps a button to its bit in mButtons; BeginMoveDrag and BeginResizeDrag read the left button's
// bit.
uint32_t ButtonBit(MouseButton button) {
    return button == MouseButton::Left ? MK_LBUTTON : button == MouseButton::Right ? MK_RBUTTON : _MIDDLE;
}

// Presented pixels are copied so later drawing into the caller's surface does not change what the
// desktop shows; the SOURCE operator replaces pixels rather than blending, so transparency comes
// through unchanged. An invalid source yields an invalid surface.
Surface CopySurface(const Surface& source) {
    if (!source.IsValid()) return Surface();
    Surface copy(source.Width(), source.Height(), source.Scale());
    cairo_t* cr = cairo_create(copy.Native());
    cairo_set_source_surface(cr, source.Native(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

// Only leaf items count as commands: an item with children is a submenu, and its own id is never
// matched.
bool MenuHas(const std::vector<NativeMenuItem>& items, uint32_t id) {
    for (const NativeMenuItem& item : items) {
        if (item.children.empty() && item.id == id) return true;
        if (MenuHas(item.children, id)) return true;
    }
    return false;
}

// Computed in 64 bits so large rectangles cannot overflow. {0,0,1920,1080} and {1800,100,2000,300}
// give 120 by 200, so 24000; rectangles that only touch or lie apart give 0.
int64_t OverlapArea(const RECT& a, const RECT& b) {
    int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

} // namespace

// One 1920 by 1080 monitor whose work area leaves 40 pixels at the bottom, so mMonitors is never
// empty.
HeadlessBackend::HeadlessBackend() {
    mMonitors.push_back(Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}});
}

// The returned pointer stays valid while the window system owns the backend.
HeadlessBackend* HeadlessBackend::Install() {
    auto backend = std::make_unique<HeadlessBackend>();
    HeadlessBackend* raw = backend.get();
    SetWindowBackend(std::move(backend));
    return raw;
}

// An empty list is ignored, so ScreenRect and WorkArea can always read the first monitor.
void HeadlessBackend::SetMonitors(std::vector<Monitor> monitors) {
    if (!monitors.empty()) mMonitors = std::move(monitors);
}

// Out-of-range scales are clamped, so 0 becomes 1.
void HeadlessBackend::SetDeviceScale(int32_t scale) { mScale = std::clamp(scale, 1, Surface::_MAX_SCALE); }

const HeadlessBackend::NativeWindow* HeadlessBackend::Find(HWND hwnd) const {
    auto it = mWindows.find(hwnd);
    return it != mWindows.end() ? &it->second : nullptr;
}

HeadlessBackend::NativeWindow* HeadlessBackend::FindMutable(HWND hwnd) {
    auto it = mWindows.find(hwnd);
    return it != mWindows.end() ? &it->second : nullptr;
}

// Returns a copy, top of the stack first: the topmost band, then the other top-level windows.
std::vector<HWND> HeadlessBackend::StackingOrder() const { return mStacking; }

// Reads 0 for an unknown window or one that has not presented yet.
uint32_t HeadlessBackend::PixelAt(HWND hwnd, int32_t x, int32_t y) const {
    const NativeWindow* w = Find(hwnd);
    return w != nullptr && w->pixels.IsValid() ? w->pixels.PixelAt(x, y) : 0;
}

// Answers are used in the order queued, one per MessageBox call.
void HeadlessBackend::QueueMessageBoxAnswer(int32_t answer) { mAnswers.push_back(answer); }

bool HeadlessBackend::IsHotKeyRegistered(uint32_t modifiers, uint32_t virtualKey) const {
    return std::any_of(mHotKeys.begin(), mHotKeys.end(), [&](const HotKey& hk) {
        return hk.modifiers == modifiers && hk.virtualKey == virtualKey;
    });
}

bool HeadlessBackend::PressHotKey(uint32_t modifiers, uint32_t virtualKey) {
    for (const HotKey& hk : mHotKeys)
        if (hk.modifiers == modifiers && hk.virtualKey == virtualKey) {
            InjectHotKey(hk.id);
            return true;
        }
    return false;
}

const TrayIcon* HeadlessBackend::FindTrayIcon(HWND hwnd, uint32_t id) const {
    for (const TrayIcon& icon : mTrayIcons)
        if (icon.hwnd == hwnd && icon.id == id) return &icon;
    return nullptr;
}

// Only an icon that exists gets the mouse message, so a test can tell a missing icon from a
// handled one.
bool HeadlessBackend::ClickTrayIcon(HWND hwnd, uint32_t id, UINT mouseMessage) {
    if (FindTrayIcon(hwnd, id) == nullptr) return false;
    InjectTrayMouse(hwnd, id, mouseMessage);
    return true;
}

// Refuses unknown windows, windows without a menu and ids that are not leaf items of that menu.
bool HeadlessBackend::ChooseMenuCommand(HWND hwnd, uint32_t commandId) {
    const NativeWindow* w = Find(hwnd);
    if (w == nullptr || !w->hasMenu || !MenuHas(w->menu, commandId)) return false;
    InjectMenuCommand(hwnd, commandId);
    return true;
}

void HeadlessBackend::MoveMouse(POINT screen) {
    mCursor = screen;
    // While the desktop drags a window the application sees no mouse moves, only the new geometry.
    if (mDrag.hwnd != nullptr) {
        DragTo(screen);
        return;
    }
    InjectMouseMove(screen);
}

// The bit is set before the press is injected, so an application that starts a drag while handling
// the press sees the button down.
void HeadlessBackend::PressButton(MouseButton button) {
    mButtons |= ButtonBit(button);
    InjectMouseButton(button, true, mCursor, false);
}

// A left release ends any drag before the application hears of it.
void HeadlessBackend::ReleaseButton(MouseButton button) {
    mButtons &= ~ButtonBit(button);
    if (button == MouseButton::Left && mDrag.hwnd != nullptr) mDrag = Drag{};
    InjectMouseButton(button, false, mCursor, false);
}

void HeadlessBackend::Click(POINT screen, MouseButton button) {
    MoveMouse(screen);
    PressButton(button);
    ReleaseButton(button);
}

// Produces down, up, then a second down flagged as a double click and its up, the sequence a
// desktop delivers.
void HeadlessBackend::DoubleClick(POINT screen) {
    Click(screen);
    mButtons |= MK_LBUTTON;
    InjectMouseButton(MouseButton::Left, true, screen, true);
    ReleaseButton(MouseButton::Left);
}

void HeadlessBackend::Wheel(int32_t delta) { InjectMouseWheel(mCursor, delta); }

void HeadlessBackend::KeyDown(uint32_t virtualKey, uint32_t modifiers) {
    mModifiers = modifiers;
    InjectKey(virtualKey, true, modifiers);
}

void HeadlessBackend::KeyUp(uint32_t virtualKey, uint32_t modifiers) {
    mModifiers = modifiers;
    InjectKey(virtualKey, false, modifiers);
}

// Checked before any key event, so the focused window sees neither the down nor the up of a hot
// key.
void HeadlessBackend::TypeKey(uint32_t virtualKey, uint32_t modifiers) {
    // A registered global hot key never reaches the focused window.
    if (PressHotKey(modifiers, virtualKey)) return;
    KeyDown(virtualKey, modifiers);
    KeyUp(virtualKey, modifiers);
}

// Each element of the text is injected on its own, in order, with no key events.
void HeadlessBackend::TypeText(const String& text) {
    for (uint32_t i = 0; i < text.Length(); ++i) InjectChar(text[i]);
}

void HeadlessBackend::RequestClose(HWND hwnd) { InjectCloseRequest(hwnd); }

void HeadlessBackend::ActivateFromDesktop(HWND hwnd, bool active) { InjectActivation(hwnd, active); }

// Unlike SetNativeMinimized, this is the desktop's own action, so the application is told as well.
void HeadlessBackend::MinimizeFromDesktop(HWND hwnd, bool minimized) {
    if (NativeWindow* w = FindMutable(hwnd)) w->minimized = minimized;
    InjectMinimized(hwnd, minimized);
}

// Fails on a null or already known handle. Ids count up from mNextId. A new top-level window goes
// above every normal window but below the topmost band; child areas are never stacked.
bool HeadlessBackend::CreateNative(HWND hwnd, const NativeWindowInfo& info) {
    if (hwnd == nullptr || mWindows.count(hwnd) != 0) return false;
    NativeWindow w;
    w.info = info;
    w.rect = info.screenRect;
    w.topmost = info.topmost;
    w.id = mNextId++;
    mWindows.emplace(hwnd, std::move(w));
    if (info.topLevel) {
        auto pos = mStacking.begin();
        if (!info.topmost)
            while (pos != mStacking.end() && mWindows[*pos].topmost) ++pos;
        mStacking.insert(pos, hwnd);
    }
    return true;
}

// Also forgets focus, an active drag, and every hot key and tray icon the window owned, so no
// later input refers to it.
void HeadlessBackend::DestroyNative(HWND hwnd) {
    mWindows.erase(hwnd);
    mStacking.erase(std::remove(mStacking.begin(), mStacking.end(), hwnd), mStacking.end());
    if (mFocus == hwnd) mFocus = nullptr;
    if (mDrag.hwnd == hwnd) mDrag = Drag{};
    mHotKeys.erase(std::remove_if(mHotKeys.begin(), mHotKeys.end(), [hwnd](const HotKey& hk) { return hk.hwnd == hwnd; }),
                   mHotKeys.end());
    mTrayIcons.erase(std::remove_if(mTrayIcons.begin(), mTrayIcons.end(),
                                    [hwnd](const TrayIcon& icon) { return icon.hwnd == hwnd; }),
                     mTrayIcons.end());
}

void HeadlessBackend::SetNativeTitle(HWND hwnd, const String& title) {
    if (NativeWindow* w = FindMutable(hwnd)) w->info.title = title;
}

void HeadlessBackend::SetNativeIcon(HWND hwnd, const Image* icon) {
    if (NativeWindow* w = FindMutable(hwnd)) w->icon = icon;
}

void HeadlessBackend::SetNativeGeometry(HWND hwnd, const RECT& screenRect) {
    if (NativeWindow* w = FindMutable(hwnd)) w->rect = screenRect;
}

// Showing with activation takes the focus; hiding the focused window leaves no window focused.
void HeadlessBackend::SetNativeVisible(HWND hwnd, bool visible, bool activate) {
    NativeWindow* w = FindMutable(hwnd);
    if (w == nullptr) return;
    w->visible = visible;
    if (visible && activate) mFocus = hwnd;
    if (!visible && mFocus == hwnd) mFocus = nullptr;
}

void HeadlessBackend::SetNativeMinimized(HWND hwnd, bool minimized) {
    if (NativeWindow* w = FindMutable(hwnd)) w->minimized = minimized;
}

// With the stack [T1, N1, N2] (T1 topmost), raising normal X gives [T1, X, N1, N2] and lowering
// gives [T1, N1, N2, X]; a topmost window goes to the very top when raised and to the end of its
// band when lowered.
void HeadlessBackend::SetNativeZOrder(HWND hwnd, bool raise, bool topmost) {
    NativeWindow* w = FindMutable(hwnd);
    if (w == nullptr || !w->info.topLevel) return;
    w->topmost = topmost;
    mStacking.erase(std::remove(mStacking.begin(), mStacking.end(), hwnd), mStacking.end());
    auto bandEnd = mStacking.begin();
    while (bandEnd != mStacking.end() && mWindows[*bandEnd].topmost) ++bandEnd;
    if (topmost) mStacking.insert(raise ? mStacking.begin() : bandEnd, hwnd);
    else mStacking.insert(raise ? bandEnd : mStacking.end(), hwnd);
}

void HeadlessBackend::SetNativeParent(HWND hwnd, HWND topLevelParent) {
    if (NativeWindow* w = FindMutable(hwnd)) w->topLevelParent = topLevelParent;
}

// Counts every present, so a test can see that a window redrew even when its pixels did not
// change.
void HeadlessBackend::Present(HWND hwnd, const Surface& pixels, bool) {
    NativeWindow* w = FindMutable(hwnd);
    if (w == nullptr) return;
    w->pixels = CopySurface(pixels);
    ++w->presentCount;
}

void HeadlessBackend::SetInputShape(HWND hwnd, const std::vector<RECT>& rects) {
    if (NativeWindow* w = FindMutable(hwnd)) w->inputShape = rects;
}

// Records where the drag began and the window's rectangle then; DragTo measures every move from
// these.
bool HeadlessBackend::BeginMoveDrag(HWND hwnd, POINT screen) {
    const NativeWindow* w = Find(hwnd);
    // A desktop starts a drag only while the button that pressed is still down.
    if (w == nullptr || !(mButtons & MK_LBUTTON)) return false;
    mDrag = Drag{hwnd, HTCAPTION, screen, w->rect};
    return true;
}

// Only the eight edge and corner hit-test codes from HTLEFT to HTBOTTOMRIGHT start a resize.
bool HeadlessBackend::BeginResizeDrag(HWND hwnd, int32_t hitTest, POINT screen) {
    const NativeWindow* w = Find(hwnd);
    if (w == nullptr || !(mButtons & MK_LBUTTON) || hitTest < HTLEFT || hitTest > HTBOTTOMRIGHT) return false;
    mDrag = Drag{hwnd, hitTest, screen, w->rect};
    return true;
}

// Offsets come from the drag's start point, not the last move. Starting at (100,100) on
// {10,10,210,110} with HTBOTTOMRIGHT, a move to (130,90) gives dx 30, dy -10 and the rectangle
// {10,10,240,100}.
void HeadlessBackend::DragTo(POINT screen) {
    int32_t dx = screen.x - mDrag.start.x, dy = screen.y - mDrag.start.y;
    RECT r = mDrag.startRect;
    switch (mDrag.hitTest) {
    case HTCAPTION: r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; break;
    case HTLEFT: r.left += dx; break;
    case HTRIGHT: r.right += dx; break;
    case HTTOP: r.top += dy; break;
    case HTBOTTOM: r.bottom += dy; break;
    case HTTOPLEFT: r.left += dx; r.top += dy; break;
    case HTTOPRIGHT: r.right += dx; r.top += dy; break;
    case HTBOTTOMLEFT: r.left += dx; r.bottom += dy; break;
    case HTBOTTOMRIGHT: r.right += dx; r.bottom += dy; break;
    default: break;
    }
    if (NativeWindow* w = FindMutable(mDrag.hwnd)) w->rect = r;
    InjectNativeGeometry(mDrag.hwnd, r);
}

// A Wake before the Wait is not lost: mWoken stays set and the wait returns at once. Clearing it
// afterwards makes the next Wait block again.
void HeadlessBackend::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mWakeLock);
    mWakeSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mWoken; });
    mWoken = false;
}

// The flag is set under the lock so a waiter cannot check it and then miss the notification.
void HeadlessBackend::Wake() {
    {
        std::lock_guard<std::mutex> lock(mWakeLock);
        mWoken = true;
    }
    mWakeSignal.notify_all();
}

RECT HeadlessBackend::ScreenRect() { return mMonitors.front().screen; }

// Strict comparison keeps the earlier monitor on a tie, and a window overlapping none gets the
// first monitor's work area.
RECT HeadlessBackend::WorkArea(const RECT& windowRect) {
    // The monitor holding most of the window; the primary one when it is on none.
    const Monitor* best = &mMonitors.front();
    int64_t bestArea = 0;
    for (const Monitor& m : mMonitors) {
        int64_t area = OverlapArea(m.screen, windowRect);
        if (area > bestArea) {
            bestArea = area;
            best = &m;
        }
    }
    return best->work;
}

// Without a queued answer, a yes/no box answers yes and any other type OK; a queued answer is used
// whatever the type. Every box is recorded with the answer it got.
int32_t HeadlessBackend::MessageBox(HWND owner, const String& text, const String& caption, uint32_t type) {
    int32_t answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
    if (!mAnswers.empty()) {
        answer = mAnswers.front();
        mAnswers.pop_front();
    }
    mAsked.push_back(AskedMessageBox{owner, text, caption, type, answer});
    return answer;
}

// A key combination can be held by one registration at a time, whichever window asks.
bool HeadlessBackend::RegisterHotKey(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey) {
    if (IsHotKeyRegistered(modifiers, virtualKey)) return false;
    mHotKeys.push_back(HotKey{hwnd, id, modifiers, virtualKey});
    return true;
}

bool HeadlessBackend::UnregisterHotKey(HWND hwnd, int32_t id) {
    auto it = std::find_if(mHotKeys.begin(), mHotKeys.end(), [&](const HotKey& hk) { return hk.hwnd == hwnd && hk.id == id; });
    if (it == mHotKeys.end()) return false;
    mHotKeys.erase(it);
    return true;
}

// Adding fails when the window already has an icon with that id; modifying fails when it has none.
bool HeadlessBackend::SetTrayIcon(const TrayIcon& icon, bool add) {
    for (TrayIcon& existing : mTrayIcons)
        if (existing.hwnd == icon.hwnd && existing.id == icon.id) {
            if (add) return false;
            existing = icon;
            return true;
        }
    if (!add) return false;
    mTrayIcons.push_back(icon);
    return true;
}

bool HeadlessBackend::RemoveTrayIcon(HWND hwnd, uint32_t id) {
    auto it = std::find_if(mTrayIcons.begin(), mTrayIcons.end(),
                           [&](const TrayIcon& icon) { return icon.hwnd == hwnd && icon.id == id; });
    if (it == mTrayIcons.end()) return false;
    mTrayIcons.erase(it);
    return true;
}

// A null list removes the menu; otherwise the items are copied.
bool HeadlessBackend::SetNativeMenu(HWND hwnd, const std::vector<NativeMenuItem>* items) {
    NativeWindow* w = FindMutable(hwnd);
    if (w == nullptr) return false;
    w->hasMenu = items != nullptr;
    w->menu = items != nullptr ? *items : std::vector<NativeMenuItem>();
    return true;
}

// A child area that has no record yet gets one here, on its top-level window's native surface; 0
// when the area has no top-level window or cannot be created.
uint64_t HeadlessBackend::NativeWindowId(HWND hwnd) {
    if (NativeWindow* w = FindMutable(hwnd)) return w->id;
    // A child area asked for its id becomes a native child area of its own.
    NativeWindowInfo info;
    info.topLevel = false;
    HWND top = GetTopLevel(hwnd);
    if (top == nullptr) return 0;
    GetWindowRect(hwnd, &info.screenRect);
    if (!CreateNative(hwnd, info)) return 0;
    FindMutable(hwnd)->topLevelParent = top;
    return FindMutable(hwnd)->id;
}

} // namespace kavex::ui
