// The GTK3 / X11 window-system backend.
//
// Every top-level window of the core is an undecorated GtkWindow with an RGBA
// visual, painted from the Surface the core presents (per-pixel alpha kept)
// with its input shape set from the core's shape, so clicks pass through
// transparent skin to whatever lies below. Its content is a GtkFixed that
// holds native child areas (the loader's render target, web views) and the
// native menu bar at their places in the window. Raw GDK input is reported
// through WindowInput.h in screen coordinates; the core does hit testing and
// messages. Waiting is served by the GLib main context, so an X event, a GLib
// source or Wake() from any thread ends a wait at once.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "ui/IWindowBackend.h"

namespace kavex::ui::gtk {

class GtkHotKeys;
class GtkTray;

class GtkDesktop : public IWindowBackend {
public:
    GtkDesktop();
    ~GtkDesktop() override;
    GtkDesktop(const GtkDesktop&) = delete;
    GtkDesktop& operator=(const GtkDesktop&) = delete;

    // The installed window backend when it is this one, else null.
    static GtkDesktop* Current();

    // The container of the top-level window holding hwnd (web views and
    // child areas are placed in it at window coordinates); null when none.
    GtkWidget* ContainerOf(HWND hwnd);
    // The GtkWindow of the top-level window holding hwnd; null when none.
    GtkWidget* NativeTopLevelOf(HWND hwnd);
    // Web views follow their host window: `follow` runs whenever a top-level
    // window was composed again (the host may have moved, sized or shown).
    void AddFollower(void* key, std::function<void()> follow);
    void RemoveFollower(void* key);
    // Where a window of the core lies inside its top-level window.
    static RECT RectInTopLevel(HWND hwnd);
    // A widget that takes keys itself (a web view) stands for the core's
    // window hwnd: it has GTK's focus exactly while the core's focus is on
    // hwnd or a window inside it, and a press on it activates hwnd as a click
    // would. Called again whenever the widget was placed or shown; the
    // widget is forgotten before it dies.
    void SetKeyWidget(HWND hwnd, GtkWidget* widget);
    void ForgetKeyWidget(GtkWidget* widget);

    // The desktop's monitors: where each lies on the screen, its work area
    // (without panels) and whether it is the primary one.
    struct Monitor {
        RECT screen;
        RECT work;
        bool primary = false;
    };
    std::vector<Monitor> Monitors() const;
    // Makes the next Monitors() ask the display again (its monitors, its
    // size or the work area its window manager publishes changed).
    void ForgetMonitors() { mMonitorsRead = false; }
    // Lays the screen out as the given monitors instead of those the display
    // reports (an empty list: the display's own again). A single-head X
    // server such as a test's stands for a desktop with several monitors.
    static void SetMonitorLayout(std::vector<Monitor> monitors);

    const char* Name() const override { return "gtk"; }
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
    void SetNativeCursor(int32_t cursorId) override;
    void SetNativeFocus(HWND hwnd) override;
    void SetNativeKeyFocus(HWND focus) override;
    void SetNativeAttention(HWND hwnd, bool on) override;
    bool BeginMoveDrag(HWND hwnd, POINT screen) override;
    bool BeginResizeDrag(HWND hwnd, int32_t hitTest, POINT screen) override;
    void Wait(uint32_t timeoutMs) override;
    void Wake() override;
    int32_t DeviceScale(HWND hwnd) override;
    RECT ScreenRect() override;
    RECT WorkArea(const RECT& windowRect) override;
    POINT CursorPos() override;
    int32_t MessageBox(HWND owner, const String& text, const String& caption, uint32_t type) override;
    bool RegisterHotKey(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey) override;
    bool UnregisterHotKey(HWND hwnd, int32_t id) override;
    bool SetTrayIcon(const TrayIcon& icon, bool add) override;
    bool RemoveTrayIcon(HWND hwnd, uint32_t id) override;
    bool TrayIconShown(HWND hwnd, uint32_t id) override;
    bool SetNativeMenu(HWND hwnd, const std::vector<NativeMenuItem>* items) override;
    uint64_t NativeWindowId(HWND hwnd) override;
    void SetNativeAreaDrawn(HWND hwnd, bool drawn) override;

    // Event handlers (GTK signal trampolines call these).
    struct TopWindow;
    void OnButton(TopWindow* top, GdkEventButton* event);
    void OnMotion(TopWindow* top, GdkEventMotion* event);
    void OnScroll(TopWindow* top, GdkEventScroll* event);
    void OnKey(TopWindow* top, GdkEventKey* event);
    void OnConfigure(TopWindow* top, GdkEventConfigure* event);
    void OnFocus(TopWindow* top, bool in);
    void OnWindowState(TopWindow* top, GdkEventWindowState* event);
    void OnMapped(TopWindow* top);
    void OnDelete(TopWindow* top);
    void OnDraw(TopWindow* top, cairo_t* cr);
    bool OnAreaDraw(GtkWidget* widget, cairo_t* cr);
    // Puts the core's pixels on a render area nobody has drawn into yet.
    void PaintArea(HWND hwnd);
    void OnSetFocus(TopWindow* top, GtkWidget* widget);
    void OnKeyWidgetPress(GtkWidget* widget);
    bool IsKeyWidget(GtkWidget* widget) const { return mKeyWidgets.count(widget) != 0; }

    struct TopWindow {
        GtkDesktop* desktop = nullptr;
        HWND hwnd = nullptr;
        GtkWidget* window = nullptr;
        // The window's content: `fixed` holds the core's window at window
        // coordinates (child areas, web views, the menu bar) and lies inside
        // `content` shifted by where the X window begins within the core's
        // rectangle (a maximised window shows only what lies on its monitor).
        GtkWidget* content = nullptr;
        GtkWidget* fixed = nullptr;
        GtkWidget* menuBar = nullptr;
        cairo_surface_t* pixels = nullptr;
        RECT rect;             // the outer rectangle the core wants
        RECT native;           // where the X window is: rect, or its part on its monitor while maximised
        bool maximized = false; // the window manager was told the window is maximised
        bool wmMaximized = false; // what the window manager last said
        // When the window manager was last asked to change the state and has
        // not answered yet (0: nothing asked); its geometry meanwhile may
        // still be that of the former state.
        gint64 stateAskedAt = 0;
        bool visible = false;
        bool minimized = false;
        bool topmost = false;
        std::vector<RECT> shape;
        bool hasShape = false;
        SIZE minSize;          // the minimum told to the window manager
        HWND owner = nullptr;  // the top-level window this one is owned by
        bool hiddenWithOwner = false;
    };
    struct ChildArea {
        HWND top = nullptr;
        GtkWidget* area = nullptr;
        RECT placed;
        bool shown = false;
        bool drawn = false; // its renderer has drawn there; until then the core's pixels show
    };

private:
    TopWindow* FindTop(HWND hwnd);
    void ApplyShape(TopWindow* top);
    void PlaceMenuBar(TopWindow* top);
    void PlaceChildAreas(HWND top);
    // Keeps shown render areas above the drawn children of their window.
    void RaiseChildAreas(HWND top);
    void DestroyTop(TopWindow* top);
    // Owned windows stay above their owner (a window manager does it for
    // transient windows; without one the backend does).
    void RaiseOwnedWindows(HWND owner);
    // An owned window goes from the desktop while its owner is minimised,
    // and comes back with it; the core's idea of it stays as it was.
    void HideOwnedWindows(HWND owner, bool hide);
    // Tells the window manager the smallest size the core allows.
    void ApplyMinSize(TopWindow* top);
    // The X window took `native`: the core's pixels and widgets move with it.
    void SetNativeRect(TopWindow* top, const RECT& native);
    // The monitor holding most of `rect`; the primary one when it is on none.
    Monitor MonitorOf(const RECT& rect) const;
    // The widget that should have GTK's focus in `top` for the core's focus
    // (null: the core takes the window's keys), and making it so.
    GtkWidget* WantedKeyWidget(TopWindow* top);
    void ApplyKeyFocus(TopWindow* top);
    void ApplyKeyFocusSoon(HWND top);
    // Runs step(this, hwnd) once the main context is idle at `priority`,
    // unless this backend is gone by then.
    void RunWhenIdle(gint priority, HWND hwnd, void (*step)(GtkDesktop*, HWND));
    std::map<GtkWidget*, HWND> mKeyWidgets;
    bool mApplyingFocus = false;
    // Whether the button that started a press is still down (drags need it).
    bool mLeftDown = false;
    // The desktop moves or sizes a window; it keeps the button release to itself.
    bool mDragging = false;
    // A resize from a window's edge that the backend runs itself (no window
    // manager offers one): the edge, where the press was and the window then.
    struct ResizeDrag {
        HWND hwnd = nullptr;
        int32_t hitTest = 0;
        POINT start;
        RECT startRect;
    };
    ResizeDrag mResize;
    void ResizeTo(POINT pointer);
    void EndDrag();
    std::atomic<bool> mWoken{false};
    uint32_t mLastPressTime = 0;
    POINT mLastPress;
    int32_t mLastPressButton = 0;
    bool mLastWasDouble = false;

    std::map<HWND, std::unique_ptr<TopWindow>> mTops;
    std::map<HWND, ChildArea> mAreas;
    std::map<void*, std::function<void()>> mFollowers;
    GdkCursor* mCursor = nullptr;
    int32_t mCursorId = 0;
    std::unique_ptr<GtkHotKeys> mHotKeys;
    std::unique_ptr<GtkTray> mTray;
    // The display's monitors as last read. Reading them costs round trips to
    // the display (the work area is a property of the root window), and
    // placing, sizing and showing windows asks for them again and again; they
    // are read again after the display reports a change.
    mutable std::vector<Monitor> mMonitors;
    mutable bool mMonitorsRead = false;
    void WatchMonitors();
    void UnwatchMonitors();
    std::vector<std::pair<gpointer, gulong>> mMonitorSignals;
};

} // namespace kavex::ui::gtk
