// The GTK backend's input and its wait on the GLib main context (see GtkDesktop.h).
#include <cstdlib>

#include "ui/WindowInput.h"
#include "ui/gtk/GtkDesktop.h"
#include "ui/gtk/GtkKeys.h"

namespace kavex::ui::gtk {

namespace {

POINT RootPoint(double x, double y) { return POINT{int32_t(x), int32_t(y)}; }

bool ButtonOf(guint number, MouseButton* button) {
    switch (number) {
    case 1: *button = MouseButton::Left; return true;
    case 2: *button = MouseButton::Middle; return true;
    case 3: *button = MouseButton::Right; return true;
    default: return false;
    }
}

int SettingOf(const char* name, int fallback) {
    int value = fallback;
    if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, name, &value, nullptr);
    return value;
}

} // namespace

void GtkDesktop::OnButton(TopWindow*, GdkEventButton* event) {
    MouseButton button;
    if (!ButtonOf(event->button, &button)) return;
    POINT at = RootPoint(event->x_root, event->y_root);
    if (event->type == GDK_BUTTON_RELEASE) {
        if (button == MouseButton::Left) {
            if (mResize.hwnd != nullptr) ResizeTo(at);
            EndDrag();
        }
        InjectMouseButton(button, false, at, false);
        return;
    }
    // GDK reports a second press and then a double press; the classic order
    // is a press followed by a double-click press, so the pairing is made here.
    if (event->type != GDK_BUTTON_PRESS) return;
    int32_t limit = SettingOf("gtk-double-click-distance", 5);
    bool isDouble = !mLastWasDouble && int32_t(event->button) == mLastPressButton &&
                    event->time - mLastPressTime <= uint32_t(SettingOf("gtk-double-click-time", 400)) &&
                    std::abs(at.x - mLastPress.x) <= limit && std::abs(at.y - mLastPress.y) <= limit;
    mLastWasDouble = isDouble;
    mLastPressButton = int32_t(event->button);
    mLastPressTime = event->time;
    mLastPress = at;
    if (button == MouseButton::Left) mLeftDown = true;
    InjectMouseButton(button, true, at, isDouble);
}

void GtkDesktop::OnMotion(TopWindow*, GdkEventMotion* event) {
    POINT at = RootPoint(event->x_root, event->y_root);
    if (mLeftDown && !(event->state & GDK_BUTTON1_MASK)) {
        // The release went elsewhere (a drag the desktop ran, a grab).
        EndDrag();
        InjectMouseButton(MouseButton::Left, false, at, false);
    }
    if (mResize.hwnd != nullptr) {
        // The window being sized follows the pointer; the core sees the new size, not the pointer.
        ResizeTo(at);
        return;
    }
    InjectMouseMove(at);
}

void GtkDesktop::EndDrag() {
    mLeftDown = false;
    mDragging = false;
    mResize = ResizeDrag{};
}

void GtkDesktop::OnScroll(TopWindow*, GdkEventScroll* event) {
    POINT at = RootPoint(event->x_root, event->y_root);
    int32_t delta = 0;
    if (event->direction == GDK_SCROLL_UP) delta = 120;
    else if (event->direction == GDK_SCROLL_DOWN) delta = -120;
    else if (event->direction == GDK_SCROLL_SMOOTH) delta = int32_t(-event->delta_y * 120);
    if (delta != 0) InjectMouseWheel(at, delta);
}

void GtkDesktop::OnKey(TopWindow*, GdkEventKey* event) {
    uint32_t virtualKey = VirtualKeyFromKeyval(event->keyval);
    if (virtualKey == 0) return;
    // Characters come from the core's translation of the key message.
    InjectKey(virtualKey, event->type == GDK_KEY_PRESS, ModifiersFromState(event->state));
}

void GtkDesktop::OnConfigure(TopWindow* top, GdkEventConfigure* event) {
    RECT now{event->x, event->y, event->x + event->width, event->y + event->height};
    // A maximised window is where the window manager keeps it; the core's
    // rectangle stays as it is and its pixels follow the X window.
    if (top->maximized) {
        if (!(now == top->native)) SetNativeRect(top, now);
        return;
    }
    // Until the window manager has taken the normal state, what it reports
    // may still be the maximised geometry; the core's place is set again
    // once it has (OnWindowState).
    constexpr gint64 _STATE_ANSWER_BOUND_US = 1000000;
    if (top->stateAskedAt != 0 && g_get_monotonic_time() - top->stateAskedAt < _STATE_ANSWER_BOUND_US) return;
    // While the backend sizes the window itself, the pointer decides; earlier
    // steps of the drag may still be reported here.
    if (!top->visible || now == top->rect || mResize.hwnd == top->hwnd) return;
    // The desktop moved or sized the window (a drag, a window manager):
    // the core follows without echoing it back.
    top->rect = now;
    SetNativeRect(top, now);
    InjectNativeGeometry(top->hwnd, now);
}

void GtkDesktop::OnFocus(TopWindow* top, bool in) {
    HWND hwnd = top->hwnd;
    InjectActivation(hwnd, in);
    // Coming back, the keys go where the core's focus went back to.
    if (in && (top = FindTop(hwnd)) != nullptr) ApplyKeyFocus(top);
}

void GtkDesktop::OnWindowState(TopWindow* top, GdkEventWindowState* event) {
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
        top->wmMaximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        if (top->stateAskedAt != 0 && top->wmMaximized == top->maximized) {
            // The window manager took the state asked for: the window goes
            // where the core has it, whatever the manager placed it at first.
            top->stateAskedAt = 0;
            HWND hwnd = top->hwnd;
            SetNativeGeometry(hwnd, top->rect);
            if ((top = FindTop(hwnd)) == nullptr) return;
        }
    }
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return;
    bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (minimized == top->minimized) return;
    top->minimized = minimized;
    HWND hwnd = top->hwnd;
    HideOwnedWindows(hwnd, minimized);
    InjectMinimized(hwnd, minimized);
}

// A window the core activated while it was still unmapped could not take
// the desktop's focus then (X refuses to focus an unviewable window); it
// takes it now, or keys would go to whichever window had it before.
void GtkDesktop::OnMapped(TopWindow* top) {
    if (GetForegroundWindow() != top->hwnd) return;
    if (GdkWindow* window = gtk_widget_get_window(top->window)) gdk_window_focus(window, GDK_CURRENT_TIME);
}

void GtkDesktop::OnDelete(TopWindow* top) { InjectCloseRequest(top->hwnd); }

void GtkDesktop::Wait(uint32_t timeoutMs) {
    GMainContext* context = g_main_context_default();
    // Whatever is ready runs first; a bounded number of turns keeps a busy
    // source from starving the message pump.
    bool handled = false;
    for (int turn = 0; turn < 256 && g_main_context_iteration(context, FALSE); ++turn) handled = true;
    if (mDragging) {
        // A drag the desktop runs keeps the release from us: look at the button itself.
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
        GdkModifierType state{};
        int x = 0, y = 0;
        gdk_window_get_device_position(gdk_get_default_root_window(), pointer, &x, &y, &state);
        if (!(state & GDK_BUTTON1_MASK)) {
            EndDrag();
            InjectMouseButton(MouseButton::Left, false, POINT{x, y}, false);
            handled = true;
        }
    }
    if (mWoken.exchange(false) || handled || timeoutMs == 0) return;
    // Sleep until an event, a due source, Wake() or the time limit. A wake-up
    // that came before this point is still pending in the context's poll, so
    // none is lost.
    GSource* timeout = g_timeout_source_new(mDragging ? std::min<uint32_t>(timeoutMs, 50) : timeoutMs);
    g_source_set_callback(timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timeout, context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    mWoken = false;
}

void GtkDesktop::Wake() {
    mWoken = true;
    g_main_context_wakeup(g_main_context_default());
}

} // namespace kavex::ui::gtk
