// The GTK3 / X11 window-system backend: windows, painting and geometry (see GtkDesktop.h).
#include "ui/gtk/GtkDesktop.h"

#include <algorithm>

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include "common/Log.h"
#include "ui/WindowInput.h"
#include "ui/gtk/GtkBackend.h"
#include "ui/gtk/GtkHotKeys.h"
#include "ui/gtk/GtkTray.h"

namespace kavex::ui::gtk {

namespace {

// A render area's X window: native, and without a background the server
// would clear it to, so nothing but the loader paints there.
bool KeepLoaderPixels(GdkWindow* window) {
    if (window == nullptr || !gdk_window_ensure_native(window)) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_pattern(window, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // The loader draws through a display connection of its own: the window
    // must exist on the server before its id is handed out.
    gdk_display_sync(gdk_window_get_display(window));
    return true;
}

GtkDesktop::TopWindow* TopOf(gpointer data) { return static_cast<GtkDesktop::TopWindow*>(data); }

gboolean ButtonThunk(GtkWidget*, GdkEventButton* e, gpointer d) {
    TopOf(d)->desktop->OnButton(TopOf(d), e);
    return TRUE;
}
gboolean MotionThunk(GtkWidget*, GdkEventMotion* e, gpointer d) {
    TopOf(d)->desktop->OnMotion(TopOf(d), e);
    return TRUE;
}
gboolean ScrollThunk(GtkWidget*, GdkEventScroll* e, gpointer d) {
    TopOf(d)->desktop->OnScroll(TopOf(d), e);
    return TRUE;
}
gboolean KeyThunk(GtkWidget* widget, GdkEventKey* e, gpointer d) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    if (focus == nullptr) {
        TopOf(d)->desktop->OnKey(TopOf(d), e);
        return TRUE;
    }
    // A focused web view takes its keys, and the core sees them as well (the
    // page window's accelerators); a focused menu keeps its own.
    if (TopOf(d)->desktop->IsKeyWidget(focus)) TopOf(d)->desktop->OnKey(TopOf(d), e);
    return FALSE;
}
void SetFocusThunk(GtkWindow*, GtkWidget* widget, gpointer d) { TopOf(d)->desktop->OnSetFocus(TopOf(d), widget); }
gboolean KeyWidgetPressThunk(GtkWidget* widget, GdkEventButton*, gpointer d) {
    static_cast<GtkDesktop*>(d)->OnKeyWidgetPress(widget);
    return FALSE; // the widget handles its press itself
}
gboolean ConfigureThunk(GtkWidget*, GdkEventConfigure* e, gpointer d) {
    TopOf(d)->desktop->OnConfigure(TopOf(d), e);
    return FALSE;
}
gboolean FocusInThunk(GtkWidget*, GdkEvent*, gpointer d) {
    TopOf(d)->desktop->OnFocus(TopOf(d), true);
    return FALSE;
}
gboolean FocusOutThunk(GtkWidget*, GdkEvent*, gpointer d) {
    TopOf(d)->desktop->OnFocus(TopOf(d), false);
    return FALSE;
}
gboolean MapThunk(GtkWidget*, GdkEvent*, gpointer d) {
    TopOf(d)->desktop->OnMapped(TopOf(d));
    return FALSE;
}
gboolean StateThunk(GtkWidget*, GdkEventWindowState* e, gpointer d) {
    TopOf(d)->desktop->OnWindowState(TopOf(d), e);
    return FALSE;
}
gboolean DeleteThunk(GtkWidget*, GdkEvent*, gpointer d) {
    TopOf(d)->desktop->OnDelete(TopOf(d));
    return TRUE; // the core decides whether the window goes
}
gboolean AreaDrawThunk(GtkWidget* widget, cairo_t* cr, gpointer d) {
    return static_cast<GtkDesktop*>(d)->OnAreaDraw(widget, cr) ? TRUE : FALSE;
}
gboolean DrawThunk(GtkWidget*, cairo_t* cr, gpointer d) {
    TopOf(d)->desktop->OnDraw(TopOf(d), cr);
    return FALSE; // children (menu bar, web views) draw over the pixels
}

const char* CursorName(int32_t id) {
    switch (id) {
    case IDC_IBEAM: return "text";
    case IDC_WAIT: return "wait";
    case IDC_SIZENWSE: return "nwse-resize";
    case IDC_SIZENESW: return "nesw-resize";
    case IDC_SIZEWE: return "ew-resize";
    case IDC_SIZENS: return "ns-resize";
    case IDC_HAND: return "pointer";
    default: return "default";
    }
}

bool ResizeEdge(int32_t hitTest, GdkWindowEdge* edge) {
    switch (hitTest) {
    case HTLEFT: *edge = GDK_WINDOW_EDGE_WEST; return true;
    case HTRIGHT: *edge = GDK_WINDOW_EDGE_EAST; return true;
    case HTTOP: *edge = GDK_WINDOW_EDGE_NORTH; return true;
    case HTBOTTOM: *edge = GDK_WINDOW_EDGE_SOUTH; return true;
    case HTTOPLEFT: *edge = GDK_WINDOW_EDGE_NORTH_WEST; return true;
    case HTTOPRIGHT: *edge = GDK_WINDOW_EDGE_NORTH_EAST; return true;
    case HTBOTTOMLEFT: *edge = GDK_WINDOW_EDGE_SOUTH_WEST; return true;
    case HTBOTTOMRIGHT: *edge = GDK_WINDOW_EDGE_SOUTH_EAST; return true;
    default: return false;
    }
}

int64_t OverlapArea(const RECT& a, const RECT& b) {
    int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

RECT RectOf(const GdkRectangle& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

RECT Intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return (r.Width() > 0 && r.Height() > 0) ? r : a;
}

// Monitors laid out in place of the display's own; empty: the display's.
std::vector<GtkDesktop::Monitor>& MonitorLayout() {
    static std::vector<GtkDesktop::Monitor> layout;
    return layout;
}

// The content of a top-level window: a GtkFixed that asks for no minimum
// size. The core decides a window's size and its minimum; a GtkFixed would
// otherwise hold the window at least as large as its children reach (the
// menu bar spans the client area), so the desktop could not make it smaller.
GtkWidgetClass* gFixedClass = nullptr;

void NoMinimumWidth(GtkWidget* widget, gint* minimum, gint* natural) {
    gFixedClass->get_preferred_width(widget, minimum, natural);
    *minimum = 0;
}

void NoMinimumHeight(GtkWidget* widget, gint* minimum, gint* natural) {
    gFixedClass->get_preferred_height(widget, minimum, natural);
    *minimum = 0;
}

GtkWidget* NewWindowContent() {
    static const GType type = [] {
        GTypeQuery fixed;
        g_type_query(GTK_TYPE_FIXED, &fixed);
        return g_type_register_static_simple(
            GTK_TYPE_FIXED, "KavexWindowContent", fixed.class_size,
            [](gpointer klass, gpointer) {
                gFixedClass = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
                GTK_WIDGET_CLASS(klass)->get_preferred_width = NoMinimumWidth;
                GTK_WIDGET_CLASS(klass)->get_preferred_height = NoMinimumHeight;
            },
            fixed.instance_size, nullptr, GTypeFlags(0));
    }();
    return GTK_WIDGET(g_object_new(type, nullptr));
}

GdkDevice* Pointer() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
}

} // namespace

GtkDesktop::GtkDesktop() : mHotKeys(std::make_unique<GtkHotKeys>()), mTray(std::make_unique<GtkTray>()) {
    WatchMonitors();
}

GtkDesktop::~GtkDesktop() {
    UnwatchMonitors();
    mHotKeys.reset();
    mTray.reset();
    while (!mAreas.empty()) DestroyNative(mAreas.begin()->first);
    while (!mTops.empty()) DestroyNative(mTops.begin()->first);
    if (mCursor != nullptr) g_object_unref(mCursor);
}

GtkDesktop* GtkDesktop::Current() { return dynamic_cast<GtkDesktop*>(GetWindowBackend()); }

GtkDesktop::TopWindow* GtkDesktop::FindTop(HWND hwnd) {
    auto it = mTops.find(hwnd);
    return it != mTops.end() ? it->second.get() : nullptr;
}

GtkWidget* GtkDesktop::ContainerOf(HWND hwnd) {
    TopWindow* top = FindTop(GetTopLevel(hwnd));
    return top != nullptr ? top->fixed : nullptr;
}

GtkWidget* GtkDesktop::NativeTopLevelOf(HWND hwnd) {
    TopWindow* top = FindTop(GetTopLevel(hwnd));
    return top != nullptr ? top->window : nullptr;
}

RECT GtkDesktop::RectInTopLevel(HWND hwnd) {
    RECT rect, topRect;
    if (!GetWindowRect(hwnd, &rect) || !GetWindowRect(GetTopLevel(hwnd), &topRect)) return RECT{};
    return RECT{rect.left - topRect.left, rect.top - topRect.top, rect.right - topRect.left, rect.bottom - topRect.top};
}

bool GtkDesktop::CreateNative(HWND hwnd, const NativeWindowInfo& info) {
    if (hwnd == nullptr || mTops.count(hwnd) != 0 || mAreas.count(hwnd) != 0) return false;
    if (!info.topLevel) {
        // Child areas come to life when their id is first asked for (NativeWindowId).
        return NativeWindowId(hwnd) != 0;
    }
    auto top = std::make_unique<TopWindow>();
    top->desktop = this;
    top->hwnd = hwnd;
    top->rect = info.screenRect;
    top->topmost = info.topmost;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    top->window = window;
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_widget_set_app_paintable(window, TRUE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, visual);
    gtk_window_set_title(GTK_WINDOW(window), info.title.ToUtf8().c_str());
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), info.toolWindow || info.owner != nullptr);
    if (TopWindow* owner = FindTop(info.owner)) {
        // The window manager keeps a transient window above its parent and
        // minimises it with the parent; without one the backend raises
        // owned windows itself (SetNativeZOrder).
        top->owner = info.owner;
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner->window));
        gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    }
    gtk_window_set_keep_above(GTK_WINDOW(window), info.topmost);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_STATIC);
    gtk_window_move(GTK_WINDOW(window), info.screenRect.left, info.screenRect.top);
    gtk_window_set_default_size(GTK_WINDOW(window), std::max(info.screenRect.Width(), 1),
                                std::max(info.screenRect.Height(), 1));
    top->native = info.screenRect;
    top->content = NewWindowContent();
    gtk_container_add(GTK_CONTAINER(window), top->content);
    gtk_widget_show(top->content);
    top->fixed = gtk_fixed_new();
    gtk_widget_set_size_request(top->fixed, std::max(info.screenRect.Width(), 1), std::max(info.screenRect.Height(), 1));
    gtk_fixed_put(GTK_FIXED(top->content), top->fixed, 0, 0);
    gtk_widget_show(top->fixed);
    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                      GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    TopWindow* raw = top.get();
    g_signal_connect(window, "button-press-event", G_CALLBACK(ButtonThunk), raw);
    g_signal_connect(window, "button-release-event", G_CALLBACK(ButtonThunk), raw);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(MotionThunk), raw);
    g_signal_connect(window, "scroll-event", G_CALLBACK(ScrollThunk), raw);
    g_signal_connect(window, "key-press-event", G_CALLBACK(KeyThunk), raw);
    g_signal_connect(window, "key-release-event", G_CALLBACK(KeyThunk), raw);
    g_signal_connect(window, "configure-event", G_CALLBACK(ConfigureThunk), raw);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(FocusInThunk), raw);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(FocusOutThunk), raw);
    g_signal_connect(window, "window-state-event", G_CALLBACK(StateThunk), raw);
    g_signal_connect(window, "map-event", G_CALLBACK(MapThunk), raw);
    g_signal_connect(window, "delete-event", G_CALLBACK(DeleteThunk), raw);
    g_signal_connect(window, "draw", G_CALLBACK(DrawThunk), raw);
    g_signal_connect_after(window, "set-focus", G_CALLBACK(SetFocusThunk), raw);
    gtk_widget_realize(window);
    gdk_window_move_resize(gtk_widget_get_window(window), info.screenRect.left, info.screenRect.top,
                           std::max(info.screenRect.Width(), 1), std::max(info.screenRect.Height(), 1));
    mTops.emplace(hwnd, std::move(top));
    return true;
}

void GtkDesktop::DestroyTop(TopWindow* top) {
    for (auto it = mAreas.begin(); it != mAreas.end();) {
        // Child areas die with their window's widgets.
        if (it->second.top == top->hwnd) it = mAreas.erase(it);
        else ++it;
    }
    // Web views hold their own reference and live on in no window until
    // their host is placed again; only our own widgets die with the window.
    GList* children = gtk_container_get_children(GTK_CONTAINER(top->fixed));
    for (GList* item = children; item != nullptr; item = item->next) {
        auto* child = static_cast<GtkWidget*>(item->data);
        bool ours = child == top->menuBar || std::any_of(mAreas.begin(), mAreas.end(), [child](const auto& area) {
                        return area.second.area == child;
                    });
        if (!ours) gtk_container_remove(GTK_CONTAINER(top->fixed), child);
    }
    g_list_free(children);
    g_signal_handlers_disconnect_by_data(top->window, top);
    gtk_widget_destroy(top->window);
    if (top->pixels != nullptr) cairo_surface_destroy(top->pixels);
}

void GtkDesktop::DestroyNative(HWND hwnd) {
    // The destructor lets the hot keys and the tray go before the windows.
    if (mHotKeys) mHotKeys->ForgetWindow(hwnd);
    if (mTray) mTray->ForgetWindow(hwnd);
    if (auto area = mAreas.find(hwnd); area != mAreas.end()) {
        gtk_widget_destroy(area->second.area);
        mAreas.erase(area);
        return;
    }
    auto it = mTops.find(hwnd);
    if (it == mTops.end()) return;
    DestroyTop(it->second.get());
    mTops.erase(it);
}

void GtkDesktop::SetNativeTitle(HWND hwnd, const String& title) {
    if (TopWindow* top = FindTop(hwnd)) gtk_window_set_title(GTK_WINDOW(top->window), title.ToUtf8().c_str());
}

void GtkDesktop::SetNativeIcon(HWND hwnd, const Image* icon) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr) return;
    GdkPixbuf* pixbuf = nullptr;
    if (icon != nullptr && icon->FrameSurface() != nullptr)
        pixbuf = gdk_pixbuf_get_from_surface(icon->FrameSurface(), 0, 0, icon->Width(), icon->Height());
    // The window keeps its own reference.
    gtk_window_set_icon(GTK_WINDOW(top->window), pixbuf);
    if (pixbuf != nullptr) g_object_unref(pixbuf);
}

void GtkDesktop::SetNativeGeometry(HWND hwnd, const RECT& screenRect) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr) {
        if (mAreas.count(hwnd) != 0) PlaceChildAreas(mAreas[hwnd].top);
        return;
    }
    top->rect = screenRect;
    // A maximised window's frame lies beyond the work area, as the classic
    // desktop has it; the desktop shows only the part on the window's own
    // monitor, so that nothing spills onto a neighbouring one. The window
    // manager is told the state, so that it keeps the window where it is
    // instead of moving it back to its normal place.
    bool zoomed = IsZoomed(hwnd);
    if ((top = FindTop(hwnd)) == nullptr) return;
    RECT native = zoomed ? Intersection(screenRect, MonitorOf(screenRect).screen) : screenRect;
    if (zoomed != top->maximized) {
        top->maximized = zoomed;
        GdkScreen* screen = gtk_widget_get_screen(top->window);
        if (GDK_IS_X11_SCREEN(screen) &&
            gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT")))
            top->stateAskedAt = g_get_monotonic_time();
        if (zoomed) gtk_window_maximize(GTK_WINDOW(top->window));
        else gtk_window_unmaximize(GTK_WINDOW(top->window));
    }
    SetNativeRect(top, native);
    ApplyMinSize(top);
    if ((top = FindTop(hwnd)) == nullptr) return;
    int32_t width = std::max(native.Width(), 1), height = std::max(native.Height(), 1);
    gtk_window_move(GTK_WINDOW(top->window), native.left, native.top);
    gtk_window_resize(GTK_WINDOW(top->window), width, height);
    // GTK applies a toplevel's size lazily; the X window follows at once so
    // that what the core believes and what the desktop shows agree.
    if (GdkWindow* gdkWindow = gtk_widget_get_window(top->window))
        gdk_window_move_resize(gdkWindow, native.left, native.top, width, height);
}

void GtkDesktop::SetNativeRect(TopWindow* top, const RECT& native) {
    bool moved = native.left - top->rect.left != top->native.left - top->rect.left ||
                 native.top - top->rect.top != top->native.top - top->rect.top;
    top->native = native;
    int width = 0, height = 0;
    gtk_widget_get_size_request(top->fixed, &width, &height);
    if (width != std::max(top->rect.Width(), 1) || height != std::max(top->rect.Height(), 1))
        gtk_widget_set_size_request(top->fixed, std::max(top->rect.Width(), 1), std::max(top->rect.Height(), 1));
    int x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(top->content), top->fixed, "x", &x, "y", &y, nullptr);
    if (x != top->rect.left - native.left || y != top->rect.top - native.top)
        gtk_fixed_move(GTK_FIXED(top->content), top->fixed, top->rect.left - native.left, top->rect.top - native.top);
    if (moved) {
        ApplyShape(top);
        gtk_widget_queue_draw(top->window);
    }
}

// Without the hint a window manager sizes the window below what the core
// draws (the core keeps its minimum, and the desktop shows a cut window).
void GtkDesktop::ApplyMinSize(TopWindow* top) {
    SIZE wanted = GetMinTrackSize(top->hwnd);
    if ((top = FindTop(top->hwnd)) == nullptr) return;
    // A program may place a window below its tracking minimum; the hint
    // never makes the desktop grow it past what the core has.
    wanted.cx = std::clamp(wanted.cx, 1, std::max(top->native.Width(), 1));
    wanted.cy = std::clamp(wanted.cy, 1, std::max(top->native.Height(), 1));
    if (wanted.cx == top->minSize.cx && wanted.cy == top->minSize.cy) return;
    top->minSize = wanted;
    GdkGeometry geometry{};
    geometry.min_width = wanted.cx;
    geometry.min_height = wanted.cy;
    gtk_window_set_geometry_hints(GTK_WINDOW(top->window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

void GtkDesktop::SetNativeVisible(HWND hwnd, bool visible, bool activate) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr) {
        if (mAreas.count(hwnd) != 0) PlaceChildAreas(mAreas[hwnd].top);
        return;
    }
    top->visible = visible;
    if (!visible) {
        gtk_widget_hide(top->window);
        return;
    }
    // Its owner is minimised: it shows again when the owner does.
    if (top->hiddenWithOwner) return;
    gtk_window_set_focus_on_map(GTK_WINDOW(top->window), activate);
    gtk_widget_show(top->window);
    // A window shown again goes back where the core has it (window managers may place it).
    SetNativeGeometry(hwnd, top->rect);
    if ((top = FindTop(hwnd)) == nullptr) return;
    if (activate) gtk_window_present(GTK_WINDOW(top->window));
    RaiseOwnedWindows(hwnd);
}

void GtkDesktop::SetNativeMinimized(HWND hwnd, bool minimized) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr || top->minimized == minimized) return;
    top->minimized = minimized;
    if (minimized) gtk_window_iconify(GTK_WINDOW(top->window));
    else gtk_window_deiconify(GTK_WINDOW(top->window));
    HideOwnedWindows(hwnd, minimized);
}

void GtkDesktop::HideOwnedWindows(HWND ownerHandle, bool hide) {
    for (auto& [hwnd, owned] : mTops) {
        if (owned->owner != ownerHandle) continue;
        if (hide && owned->visible && !owned->hiddenWithOwner) {
            owned->hiddenWithOwner = true;
            gtk_widget_hide(owned->window);
        } else if (!hide && owned->hiddenWithOwner) {
            owned->hiddenWithOwner = false;
            if (owned->visible) {
                gtk_window_set_focus_on_map(GTK_WINDOW(owned->window), FALSE);
                gtk_widget_show(owned->window);
                SetNativeGeometry(hwnd, owned->rect);
            }
        }
    }
    if (!hide) RaiseOwnedWindows(ownerHandle);
}

void GtkDesktop::SetNativeZOrder(HWND hwnd, bool raise, bool topmost) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr) return;
    if (top->topmost != topmost) gtk_window_set_keep_above(GTK_WINDOW(top->window), topmost);
    top->topmost = topmost;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(top->window)) {
        if (raise) gdk_window_raise(gdkWindow);
        else gdk_window_lower(gdkWindow);
    }
    RaiseOwnedWindows(hwnd);
}

void GtkDesktop::RaiseOwnedWindows(HWND ownerHandle) {
    for (auto& [hwnd, owned] : mTops) {
        if (owned->owner != ownerHandle || !owned->visible) continue;
        if (GdkWindow* gdkWindow = gtk_widget_get_window(owned->window)) gdk_window_raise(gdkWindow);
        RaiseOwnedWindows(hwnd);
    }
}

void GtkDesktop::SetNativeParent(HWND hwnd, HWND topLevelParent) {
    auto it = mAreas.find(hwnd);
    TopWindow* newTop = FindTop(topLevelParent);
    if (it == mAreas.end() || newTop == nullptr || it->second.top == topLevelParent) return;
    // Moving the widget to another window gives it a new X window: whoever
    // renders there must ask for the id again.
    GtkWidget* area = it->second.area;
    g_object_ref(area);
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(area)), area);
    gtk_fixed_put(GTK_FIXED(newTop->fixed), area, 0, 0);
    g_object_unref(area);
    it->second.top = topLevelParent;
    it->second.shown = false;
    gtk_widget_realize(area);
    KeepLoaderPixels(gtk_widget_get_window(area));
    PlaceChildAreas(topLevelParent);
}

void GtkDesktop::Present(HWND hwnd, const Surface& pixels, bool unchanging) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr || !pixels.IsValid()) return;
    if (top->pixels != nullptr) cairo_surface_destroy(top->pixels);
    if (unchanging) {
        // Nothing draws on them any more: the window shows them as they
        // are, without a copy of its own (the launcher's skin is megabytes).
        top->pixels = cairo_surface_reference(pixels.Native());
    } else {
        // The copy keeps the device pixels and their scale: drawn at the
        // window's logical size, a surface made at the window's own scale
        // lands pixel for pixel on a HiDPI window instead of being stretched.
        top->pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.PixelWidth(), pixels.PixelHeight());
        cairo_surface_set_device_scale(top->pixels, pixels.Scale(), pixels.Scale());
        cairo_t* cr = cairo_create(top->pixels);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, pixels.Native(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    PlaceMenuBar(top);
    PlaceChildAreas(hwnd);
    // Areas nobody has drawn into yet show the new pixels too.
    for (auto& [areaHandle, area] : mAreas)
        if (area.top == hwnd) PaintArea(areaHandle);
    // A follower may add or remove followers; the keys are taken first.
    std::vector<void*> keys;
    for (auto& [key, follow] : mFollowers) keys.push_back(key);
    for (void* key : keys)
        if (auto it = mFollowers.find(key); it != mFollowers.end()) it->second();
    RaiseChildAreas(hwnd);
    gtk_widget_queue_draw(top->window);
}

void GtkDesktop::AddFollower(void* key, std::function<void()> follow) { mFollowers[key] = std::move(follow); }

void GtkDesktop::RemoveFollower(void* key) { mFollowers.erase(key); }

void GtkDesktop::OnDraw(TopWindow* top, cairo_t* cr) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The X window may begin inside the core's rectangle (maximised).
    if (top->pixels != nullptr)
        cairo_set_source_surface(cr, top->pixels, top->rect.left - top->native.left, top->rect.top - top->native.top);
    else cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void GtkDesktop::SetInputShape(HWND hwnd, const std::vector<RECT>& rects) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr) return;
    top->shape = rects;
    top->hasShape = !rects.empty();
    ApplyShape(top);
}

void GtkDesktop::ApplyShape(TopWindow* top) {
    cairo_region_t* region = nullptr;
    if (top->hasShape) {
        region = cairo_region_create();
        int32_t dx = top->rect.left - top->native.left, dy = top->rect.top - top->native.top;
        for (const RECT& r : top->shape)
            if (r.Width() > 0 && r.Height() > 0) {
                cairo_rectangle_int_t rect{r.left + dx, r.top + dy, r.Width(), r.Height()};
                cairo_region_union_rectangle(region, &rect);
            }
    }
    gtk_widget_input_shape_combine_region(top->window, region);
    // Without a compositor an RGBA window shows its transparent pixels as
    // black; the bounding shape then cuts the skin out instead.
    bool composited = gdk_screen_is_composited(gtk_widget_get_screen(top->window));
    gtk_widget_shape_combine_region(top->window, composited ? nullptr : region);
    if (region != nullptr) cairo_region_destroy(region);
}

void GtkDesktop::SetNativeCursor(int32_t cursorId) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    if (mCursor == nullptr || mCursorId != cursorId) {
        if (mCursor != nullptr) g_object_unref(mCursor);
        mCursor = gdk_cursor_new_from_name(display, CursorName(cursorId));
        if (mCursor == nullptr) mCursor = gdk_cursor_new_for_display(display, GDK_LEFT_PTR);
        mCursorId = cursorId;
    }
    for (auto& [hwnd, top] : mTops)
        if (GdkWindow* gdkWindow = gtk_widget_get_window(top->window)) gdk_window_set_cursor(gdkWindow, mCursor);
}

void GtkDesktop::SetNativeFocus(HWND hwnd) {
    TopWindow* top = FindTop(GetTopLevel(hwnd));
    if (top == nullptr || !top->visible) return;
    // Focusing the focused window again raises it over its attached pages.
    if (gtk_window_is_active(GTK_WINDOW(top->window))) return;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(top->window))
        gdk_window_focus(gdkWindow, gtk_get_current_event_time());
    // Without a window manager focusing raises the window: its owned ones go back above it.
    RaiseOwnedWindows(top->hwnd);
}

void GtkDesktop::SetKeyWidget(HWND hwnd, GtkWidget* widget) {
    auto it = mKeyWidgets.find(widget);
    if (it == mKeyWidgets.end()) {
        g_signal_connect(widget, "button-press-event", G_CALLBACK(KeyWidgetPressThunk), this);
        it = mKeyWidgets.emplace(widget, hwnd).first;
    }
    it->second = hwnd;
    if (TopWindow* top = FindTop(GetTopLevel(hwnd))) ApplyKeyFocus(top);
}

void GtkDesktop::ForgetKeyWidget(GtkWidget* widget) {
    if (mKeyWidgets.erase(widget) == 0) return;
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(KeyWidgetPressThunk), this);
}

void GtkDesktop::OnKeyWidgetPress(GtkWidget* widget) {
    auto it = mKeyWidgets.find(widget);
    if (it != mKeyWidgets.end()) InjectChildPress(it->second);
}

GtkWidget* GtkDesktop::WantedKeyWidget(TopWindow* top) {
    // The widget standing for the focused window or the nearest window around it.
    for (HWND hwnd = GetFocus(); hwnd != nullptr; hwnd = GetParent(hwnd)) {
        if (GetTopLevel(hwnd) != top->hwnd) return nullptr;
        for (const auto& [widget, owner] : mKeyWidgets)
            if (owner == hwnd && gtk_widget_get_parent(widget) == top->fixed && gtk_widget_get_visible(widget))
                return widget;
        if (hwnd == top->hwnd) break;
    }
    return nullptr;
}

void GtkDesktop::ApplyKeyFocus(TopWindow* top) {
    GtkWidget* wanted = WantedKeyWidget(top);
    GtkWindow* window = GTK_WINDOW(top->window);
    GtkWidget* now = gtk_window_get_focus(window);
    // Other focused widgets (a menu being used) keep their focus unless a
    // web view has to take it.
    if (now == wanted || (wanted == nullptr && now != nullptr && !IsKeyWidget(now))) return;
    mApplyingFocus = true;
    if (wanted != nullptr) gtk_widget_grab_focus(wanted);
    else gtk_window_set_focus(window, nullptr);
    mApplyingFocus = false;
}

void GtkDesktop::ApplyKeyFocusSoon(HWND topHandle) {
    RunWhenIdle(G_PRIORITY_HIGH_IDLE, topHandle, [](GtkDesktop* desktop, HWND top) {
        if (TopWindow* found = desktop->FindTop(top)) desktop->ApplyKeyFocus(found);
    });
}

void GtkDesktop::RunWhenIdle(gint priority, HWND hwnd, void (*step)(GtkDesktop*, HWND)) {
    struct Later {
        GtkDesktop* desktop;
        HWND hwnd;
        void (*step)(GtkDesktop*, HWND);
    };
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            auto* later = static_cast<Later*>(data);
            if (GtkDesktop::Current() == later->desktop) later->step(later->desktop, later->hwnd);
            return G_SOURCE_REMOVE;
        },
        new Later{this, hwnd, step}, [](gpointer data) { delete static_cast<Later*>(data); });
}

void GtkDesktop::SetNativeAttention(HWND hwnd, bool on) {
    if (TopWindow* top = FindTop(hwnd)) gtk_window_set_urgency_hint(GTK_WINDOW(top->window), on);
}

void GtkDesktop::SetNativeKeyFocus(HWND) {
    for (auto& [hwnd, top] : mTops) ApplyKeyFocus(top.get());
}

// GTK moves its focus by itself too: to the first web view of a window
// shown again, to a view whose page focused an element. Only the core
// decides where keys go; such a move is taken back once GTK is done with it.
void GtkDesktop::OnSetFocus(TopWindow* top, GtkWidget* widget) {
    if (mApplyingFocus || widget == nullptr || !IsKeyWidget(widget)) return;
    if (WantedKeyWidget(top) != widget) ApplyKeyFocusSoon(top->hwnd);
}

bool GtkDesktop::BeginMoveDrag(HWND hwnd, POINT screen) {
    TopWindow* top = FindTop(hwnd);
    if (top == nullptr || !mLeftDown) return false;
    gtk_window_begin_move_drag(GTK_WINDOW(top->window), 1, screen.x, screen.y, gtk_get_current_event_time());
    mDragging = true;
    return true;
}

bool GtkDesktop::BeginResizeDrag(HWND hwnd, int32_t hitTest, POINT screen) {
    TopWindow* top = FindTop(hwnd);
    GdkWindowEdge edge;
    if (top == nullptr || !mLeftDown || !ResizeEdge(hitTest, &edge)) return false;
    GdkScreen* gdkScreen = gtk_widget_get_screen(top->window);
    if (GDK_IS_X11_SCREEN(gdkScreen) &&
        gdk_x11_screen_supports_net_wm_hint(gdkScreen, gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"))) {
        gtk_window_begin_resize_drag(GTK_WINDOW(top->window), edge, 1, screen.x, screen.y,
                                     gtk_get_current_event_time());
    } else {
        // No window manager sizes windows here: the backend follows the
        // pointer itself while the button that pressed stays down (the
        // window keeps the pointer until the release).
        mResize = ResizeDrag{hwnd, hitTest, screen, top->rect};
    }
    mDragging = true;
    return true;
}

void GtkDesktop::ResizeTo(POINT pointer) {
    TopWindow* top = FindTop(mResize.hwnd);
    if (top == nullptr) {
        mResize = ResizeDrag{};
        return;
    }
    int32_t dx = pointer.x - mResize.start.x, dy = pointer.y - mResize.start.y;
    RECT r = mResize.startRect;
    int32_t hit = mResize.hitTest;
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left = std::min(r.left + dx, r.right - 1);
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right = std::max(r.right + dx, r.left + 1);
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top = std::min(r.top + dy, r.bottom - 1);
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom = std::max(r.bottom + dy, r.top + 1);
    // The core holds the size to the window's limits and answers with the
    // rectangle it took; the X window follows that one.
    InjectNativeGeometry(mResize.hwnd, r);
    RECT taken;
    if (!GetWindowRect(mResize.hwnd, &taken)) {
        mResize = ResizeDrag{};
        return;
    }
    top = FindTop(mResize.hwnd);
    if (top != nullptr && !(taken == top->rect)) SetNativeGeometry(mResize.hwnd, taken);
}

void GtkDesktop::SetMonitorLayout(std::vector<Monitor> monitors) { MonitorLayout() = std::move(monitors); }

// GDK's scale: GDK_SCALE, or the desktop's setting, for every monitor of an
// X11 display. A window that exists asks its own window.
int32_t GtkDesktop::DeviceScale(HWND hwnd) {
    if (TopWindow* top = FindTop(hwnd))
        if (GdkWindow* gdkWindow = gtk_widget_get_window(top->window)) return gdk_window_get_scale_factor(gdkWindow);
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return 1;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
    return primary != nullptr ? std::max(gdk_monitor_get_scale_factor(primary), 1) : 1;
}

namespace {

// A window manager publishes the work area as properties of the root
// window (_NET_WORKAREA, per monitor _GTK_WORKAREAS_Dn, with the current
// desktop and its own supporting window deciding which apply). Any change
// of a root property makes the monitors be read again: a few more reads when
// the window manager notes the active window, never a stale work area.
GdkFilterReturn RootPropertyFilter(GdkXEvent* native, GdkEvent*, gpointer data) {
    if (static_cast<XEvent*>(native)->type == PropertyNotify) static_cast<GtkDesktop*>(data)->ForgetMonitors();
    return GDK_FILTER_CONTINUE;
}

void ForgetMonitorsThunk(gpointer, gpointer data) { static_cast<GtkDesktop*>(data)->ForgetMonitors(); }
void ForgetMonitorsThunk2(gpointer, gpointer, gpointer data) { static_cast<GtkDesktop*>(data)->ForgetMonitors(); }

} // namespace

void GtkDesktop::WatchMonitors() {
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = gdk_screen_get_default();
    if (display == nullptr || screen == nullptr) return;
    GdkWindow* root = gdk_screen_get_root_window(screen);
    gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, &RootPropertyFilter, this);
    auto watch = [this](gpointer instance, const char* signal, GCallback handler) {
        mMonitorSignals.emplace_back(instance, g_signal_connect(instance, signal, handler, this));
    };
    watch(screen, "monitors-changed", G_CALLBACK(&ForgetMonitorsThunk));
    watch(screen, "size-changed", G_CALLBACK(&ForgetMonitorsThunk));
    watch(display, "monitor-added", G_CALLBACK(&ForgetMonitorsThunk2));
    watch(display, "monitor-removed", G_CALLBACK(&ForgetMonitorsThunk2));
}

void GtkDesktop::UnwatchMonitors() {
    for (const auto& [instance, handler] : mMonitorSignals) g_signal_handler_disconnect(instance, handler);
    mMonitorSignals.clear();
    if (GdkScreen* screen = gdk_screen_get_default())
        gdk_window_remove_filter(gdk_screen_get_root_window(screen), &RootPropertyFilter, this);
}

std::vector<GtkDesktop::Monitor> GtkDesktop::Monitors() const {
    if (!MonitorLayout().empty()) return MonitorLayout();
    if (mMonitorsRead) return mMonitors;
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry, work;
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work);
        monitors.push_back(Monitor{RectOf(geometry), RectOf(work), gdk_monitor_is_primary(monitor) != FALSE});
    }
    mMonitors = monitors;
    mMonitorsRead = true;
    return monitors;
}

GtkDesktop::Monitor GtkDesktop::MonitorOf(const RECT& rect) const {
    std::vector<Monitor> monitors = Monitors();
    if (monitors.empty()) return Monitor{};
    // The primary monitor (the first one when none is marked) unless the
    // rectangle lies more on another one.
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    const Monitor* best = primary != monitors.end() ? &*primary : &monitors.front();
    int64_t bestArea = 0;
    for (const Monitor& monitor : monitors) {
        int64_t area = OverlapArea(monitor.screen, rect);
        if (area > bestArea) {
            bestArea = area;
            best = &monitor;
        }
    }
    return *best;
}

// The screen is the primary monitor: windows are centred on it and sized
// for it, not for the union of all monitors, whose middle may fall between
// two of them.
RECT GtkDesktop::ScreenRect() { return MonitorOf(RECT{}).screen; }

RECT GtkDesktop::WorkArea(const RECT& windowRect) { return MonitorOf(windowRect).work; }

POINT GtkDesktop::CursorPos() {
    GdkDevice* pointer = Pointer();
    int x = 0, y = 0;
    if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    return POINT{x, y};
}

bool GtkDesktop::RegisterHotKey(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey) {
    return mHotKeys->Register(hwnd, id, modifiers, virtualKey);
}

bool GtkDesktop::UnregisterHotKey(HWND hwnd, int32_t id) { return mHotKeys->Unregister(hwnd, id); }

bool GtkDesktop::SetTrayIcon(const TrayIcon& icon, bool add) { return mTray->Set(icon, add); }

bool GtkDesktop::RemoveTrayIcon(HWND hwnd, uint32_t id) { return mTray->Remove(hwnd, id); }

bool GtkDesktop::TrayIconShown(HWND hwnd, uint32_t id) { return mTray->Shown(hwnd, id); }

uint64_t GtkDesktop::NativeWindowId(HWND hwnd) {
    if (TopWindow* top = FindTop(hwnd)) {
        GdkWindow* gdkWindow = gtk_widget_get_window(top->window);
        return gdkWindow != nullptr ? gdk_x11_window_get_xid(gdkWindow) : 0;
    }
    if (auto it = mAreas.find(hwnd); it != mAreas.end())
        return gdk_x11_window_get_xid(gtk_widget_get_window(it->second.area));
    HWND topHandle = GetTopLevel(hwnd);
    TopWindow* top = FindTop(topHandle);
    if (top == nullptr || topHandle == hwnd) return 0;
    // A child area gets an X window of its own inside its top-level window;
    // the game loader renders into it.
    GtkWidget* area = gtk_drawing_area_new();
    RECT placed = RectInTopLevel(hwnd);
    gtk_widget_set_size_request(area, std::max(placed.Width(), 1), std::max(placed.Height(), 1));
    gtk_fixed_put(GTK_FIXED(top->fixed), area, placed.left, placed.top);
    gtk_widget_realize(area);
    GdkWindow* gdkWindow = gtk_widget_get_window(area);
    if (gdkWindow == nullptr || !KeepLoaderPixels(gdkWindow)) {
        gtk_widget_destroy(area);
        return 0;
    }
    mAreas[hwnd] = ChildArea{topHandle, area, placed, false, false};
    g_signal_connect(area, "draw", G_CALLBACK(AreaDrawThunk), this);
    PlaceChildAreas(topHandle);
    return gdk_x11_window_get_xid(gdkWindow);
}

void GtkDesktop::SetNativeAreaDrawn(HWND hwnd, bool drawn) {
    auto it = mAreas.find(hwnd);
    if (it == mAreas.end() || it->second.drawn == drawn) return;
    it->second.drawn = drawn;
    PaintArea(hwnd);
}

// A render area is an X window of its own over the window's pixels: until
// its renderer draws, it shows the core's pixels of that place (the loading
// screen), which would otherwise lie hidden under it. They are put straight
// on the area's X window (GTK's own drawing goes to the top-level window,
// under the area); afterwards nothing is drawn there, so the renderer's
// pixels stay.
void GtkDesktop::PaintArea(HWND hwnd) {
    auto it = mAreas.find(hwnd);
    if (it == mAreas.end() || it->second.drawn || !it->second.shown) return;
    TopWindow* top = FindTop(it->second.top);
    GdkWindow* window = gtk_widget_get_window(it->second.area);
    if (top == nullptr || top->pixels == nullptr || window == nullptr || !gdk_window_is_viewable(window)) return;
    cairo_surface_t* surface =
        cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
                                  GDK_VISUAL_XVISUAL(gdk_window_get_visual(window)), gdk_window_get_width(window),
                                  gdk_window_get_height(window));
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, top->pixels, -it->second.placed.left, -it->second.placed.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

bool GtkDesktop::OnAreaDraw(GtkWidget* widget, cairo_t*) {
    for (auto& [hwnd, area] : mAreas) {
        if (area.area != widget) continue;
        if (area.drawn) return false;
        // Shown or uncovered: painted once GTK is done with its own drawing.
        RunWhenIdle(G_PRIORITY_DEFAULT_IDLE, hwnd, [](GtkDesktop* desktop, HWND target) { desktop->PaintArea(target); });
        return true;
    }
    return false;
}

void GtkDesktop::RaiseChildAreas(HWND topHandle) {
    for (auto& [hwnd, area] : mAreas) {
        if (area.top != topHandle || !area.shown) continue;
        GdkWindow* window = gtk_widget_get_window(area.area);
        GdkWindow* parent = window != nullptr ? gdk_window_get_parent(window) : nullptr;
        if (parent == nullptr) continue;
        // GDK cuts a native window's shape down to what drawn (non-native)
        // siblings above it leave free: a page stacked above the render
        // area would hide the game entirely.
        bool covered = false;
        for (GList* above = gdk_window_peek_children(parent); above != nullptr && above->data != window;
             above = above->next) {
            auto* sibling = static_cast<GdkWindow*>(above->data);
            if (!gdk_window_has_native(sibling) && gdk_window_is_visible(sibling)) covered = true;
        }
        if (covered) gdk_window_raise(window);
    }
}

void GtkDesktop::PlaceChildAreas(HWND topHandle) {
    TopWindow* top = FindTop(topHandle);
    if (top == nullptr) return;
    for (auto& [hwnd, area] : mAreas) {
        if (area.top != topHandle) continue;
        if (!IsWindow(hwnd)) continue;
        RECT placed = RectInTopLevel(hwnd);
        bool shown = IsWindowVisible(hwnd) && placed.Width() > 0 && placed.Height() > 0;
        if (!(placed == area.placed)) {
            gtk_fixed_move(GTK_FIXED(top->fixed), area.area, placed.left, placed.top);
            gtk_widget_set_size_request(area.area, std::max(placed.Width(), 1), std::max(placed.Height(), 1));
            area.placed = placed;
        }
        if (shown != area.shown) {
            gtk_widget_set_visible(area.area, shown);
            area.shown = shown;
        }
    }
}

} // namespace kavex::ui::gtk
