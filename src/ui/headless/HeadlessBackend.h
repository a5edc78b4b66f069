// The simulated desktop: a window-system backend without a display.
//
// It keeps real state for every window it mirrors (geometry, visibility,
// minimised state, z-order and topmost, title, input shape, the presented
// pixels), a configurable screen with one or more monitors and their work
// areas, the cursor, hot keys, tray icons and menu bars, and answers message
// boxes from a script of answers. Tests drive it like a user: every input
// method goes through WindowInput.h, so window code sees exactly the
// messages a desktop would produce. A caption or edge press that the core
// turns into BeginMoveDrag / BeginResizeDrag moves or sizes the window with
// the following mouse moves until the button is released.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ui/IWindowBackend.h"
#include "ui/WindowInput.h"

namespace kavex::ui {

class HeadlessBackend : public IWindowBackend {
public:
    struct Monitor {
        RECT screen; // the monitor's rectangle on the virtual screen
        RECT work;   // its work area (without panels)
    };
    struct NativeWindow {
        NativeWindowInfo info;
        RECT rect;
        bool visible = false;
        bool minimized = false;
        bool topmost = false;
        HWND topLevelParent = nullptr; // native child areas only
        std::vector<RECT> inputShape;  // empty: the whole window
        Surface pixels;
        int presentCount = 0;
        uint64_t id = 0;
        bool hasMenu = false;
        std::vector<NativeMenuItem> menu;
        const Image* icon = nullptr; // the big icon (WM_SETICON) as given; null: none
    };
    struct AskedMessageBox {
        HWND owner = nullptr;
        String text, caption;
        uint32_t type = 0;
        int32_t answer = 0;
    };

    HeadlessBackend();
    // Installs a new headless backend as the window system's and returns it.
    static HeadlessBackend* Install();

    // Screen and monitors. The first monitor is the primary one; the default
    // is one 1920 x 1080 monitor with a 40-pixel panel at the bottom.
    void SetMonitors(std::vector<Monitor> monitors);
    const std::vector<Monitor>& Monitors() const { return mMonitors; }
    // The desktop's device scale (a HiDPI desktop has 2): monitors, windows
    // and input stay in logical pixels, while the windows' pixels are
    // presented with scale x scale device pixels for each logical one. Set it
    // before windows are created; 1 by default, clamped to 1..8.
    void SetDeviceScale(int32_t scale);
    int32_t DeviceScale(HWND hwnd) override {
        (void)hwnd;
        return mScale;
    }

    // Mirrored state (null when the window has no native side).
    const NativeWindow* Find(HWND hwnd) const;
    // Top-level windows in stacking order, topmost first.
    std::vector<HWND> StackingOrder() const;
    // The last presented device pixel of a window at (x, y) counted in device
    // pixels from the window's corner (window coordinates times the device
    // scale); 0 when none.
    uint32_t PixelAt(HWND hwnd, int32_t x, int32_t y) const;
    int32_t CursorShape() const { return mCursorShape; }
    HWND NativeFocus() const { return mFocus; }
    // Whether FlashWindow marked the window and nothing activated it since.
    bool WantsAttention(HWND hwnd) const { return mAttention.count(hwnd) != 0; }

    // Message boxes: answers are taken in order; with none queued the first
    // button answers (OK or Yes). Every question is recorded.
    void QueueMessageBoxAnswer(int32_t answer);
    const std::vector<AskedMessageBox>& AskedMessageBoxes() const { return mAsked; }

    // Hot keys, tray icons and menus as the desktop holds them.
    bool IsHotKeyRegistered(uint32_t modifiers, uint32_t virtualKey) const;
    // Presses a global key combination: true when a registered hot key took it.
    bool PressHotKey(uint32_t modifiers, uint32_t virtualKey);
    const TrayIcon* FindTrayIcon(HWND hwnd, uint32_t id) const;
    // Clicks the tray icon (mouse message such as WM_LBUTTONUP or WM_RBUTTONUP); false without the icon.
    bool ClickTrayIcon(HWND hwnd, uint32_t id, UINT mouseMessage);
    // Chooses a menu item by id (searching popups too); false when the bar has no such item.
    bool ChooseMenuCommand(HWND hwnd, uint32_t commandId);

    // The user's input.
    void MoveMouse(POINT screen);
    void PressButton(MouseButton button = MouseButton::Left);
    void ReleaseButton(MouseButton button = MouseButton::Left);
    void Click(POINT screen, MouseButton button = MouseButton::Left);
    void DoubleClick(POINT screen);
    void Wheel(int32_t delta);
    // A key press and release with modifiers (MOD_*) held.
    void TypeKey(uint32_t virtualKey, uint32_t modifiers = 0);
    void KeyDown(uint32_t virtualKey, uint32_t modifiers = 0);
    void KeyUp(uint32_t virtualKey, uint32_t modifiers = 0);
    void TypeText(const String& text);
    void RequestClose(HWND hwnd);
    void ActivateFromDesktop(HWND hwnd, bool active);
    void MinimizeFromDesktop(HWND hwnd, bool minimized);
    bool Dragging() const { return mDrag.hwnd != nullptr; }

    // IWindowBackend.
    const char* Name() const override { return "headless"; }
    bool CreateNative(HWND hwnd, const NativeWindowInfo& info) override;
    void DestroyNative(HWND hwnd) override;
    void SetNativeTitle(HWND hwnd, const String& title) override;
    void SetNativeIcon(HWND hwnd, const Image* icon) override;
    void SetNativeGeometry(HWND hwnd, const RECT& screenRect) override;
    void SetNativeVisible(HWND hwnd, bool visible, bool activate) override;
    void SetNativeMinimized(HWND hwnd, bool minimized) override;
    void SetNativeZOrder(HWND hwnd, bool raise, bool topmost) override;
    void SetNativeParent(HWND hwnd, HWND topLevelParent) override;
    void Present(HWND hwnd, const Surface& pixels, bool unchanging) override;
    void SetInputShape(HWND hwnd, const std::vector<RECT>& rects) override;
    void SetNativeCursor(int32_t cursorId) override { mCursorShape = cursorId; }
    void SetNativeFocus(HWND hwnd) override { mFocus = hwnd; }
    void SetNativeAttention(HWND hwnd, bool on) override {
        if (on) mAttention.insert(hwnd);
        else mAttention.erase(hwnd);
    }
    bool BeginMoveDrag(HWND hwnd, POINT screen) override;
    bool BeginResizeDrag(HWND hwnd, int32_t hitTest, POINT screen) override;
    void Wait(uint32_t timeoutMs) override;
    void Wake() override;
    RECT ScreenRect() override;
    RECT WorkArea(const RECT& windowRect) override;
    POINT CursorPos() override { return mCursor; }
    int32_t MessageBox(HWND owner, const String& text, const String& caption, uint32_t type) override;
    bool RegisterHotKey(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey) override;
    bool UnregisterHotKey(HWND hwnd, int32_t id) override;
    bool SetTrayIcon(const TrayIcon& icon, bool add) override;
    bool RemoveTrayIcon(HWND hwnd, uint32_t id) override;
    bool SetNativeMenu(HWND hwnd, const std::vector<NativeMenuItem>* items) override;
    uint64_t NativeWindowId(HWND hwnd) override;

private:
    struct HotKey {
        HWND hwnd = nullptr;
        int32_t id = 0;
        uint32_t modifiers = 0, virtualKey = 0;
    };
    struct Drag {
        HWND hwnd = nullptr;
        int32_t hitTest = HTCAPTION;
        POINT start;
        RECT startRect;
    };

    NativeWindow* FindMutable(HWND hwnd);
    void DragTo(POINT screen);
    uint32_t ModifiersHeld() const { return mModifiers; }

    std::map<HWND, NativeWindow> mWindows;
    std::vector<HWND> mStacking; // topmost first
    std::vector<Monitor> mMonitors;
    int32_t mScale = 1;
    POINT mCursor;
    int32_t mCursorShape = IDC_ARROW;
    HWND mFocus = nullptr;
    std::set<HWND> mAttention;
    uint32_t mButtons = 0;
    uint32_t mModifiers = 0;
    Drag mDrag;
    std::deque<int32_t> mAnswers;
    std::vector<AskedMessageBox> mAsked;
    std::vector<HotKey> mHotKeys;
    std::vector<TrayIcon> mTrayIcons;
    uint64_t mNextId = 0x100001;

    std::mutex mWakeLock;
    std::condition_variable mWakeSignal;
    bool mWoken = false;
};

} // namespace kavex::ui
