// Global hot keys on X11 (see GtkHotKeys.h).
#include "ui/gtk/GtkHotKeys.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "common/Log.h"
#include "ui/WindowInput.h"
#include "ui/gtk/GtkKeys.h"

namespace kavex::ui::gtk {

namespace {

// Num Lock is Mod2 on every common X keyboard map.
constexpr uint32_t _NUM_LOCK = Mod2Mask;
// XGrabKey matches the modifier state exactly, so each combination is grabbed four times: with
// Caps Lock and Num Lock each on or off. Otherwise the key would fire only when both locks are
// off.
constexpr uint32_t _LOCK_VARIANTS[] = {0, LockMask, _NUM_LOCK, LockMask | _NUM_LOCK};
// Match compares only these four bits, so lock bits and other modifier bits in a key press never
// spoil a match.
constexpr uint32_t _MODIFIER_MASK = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Translates MOD_* flags into X modifier masks; for example MOD_CONTROL | MOD_ALT gives
// ControlMask | Mod1Mask, and a value with no known flag gives 0.
uint32_t XModifiers(uint32_t modifiers) {
    uint32_t x = 0;
    if (modifiers & MOD_SHIFT) x |= ShiftMask;
    if (modifiers & MOD_CONTROL) x |= ControlMask;
    if (modifiers & MOD_ALT) x |= Mod1Mask;
    if (modifiers & MOD_WIN) x |= Mod4Mask;
    return x;
}

// Null when GDK has no default display or it is not an X11 display; every X call here is skipped
// in that case.
Display* XDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// Installed with a null window, so it sees every native event GDK receives; anything that is not a
// grabbed key press passes through unchanged.
GdkFilterReturn KeyFilter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
    // The grabs are made on the root window, so key presses reported for any other window belong
    // to ordinary input.
    if (event->xkey.window != DefaultRootWindow(event->xkey.display)) return GDK_FILTER_CONTINUE;
    int32_t id = 0;
    if (!static_cast<GtkHotKeys*>(data)->Match(event->xkey.keycode, event->xkey.state, &id))
        return GDK_FILTER_CONTINUE;
    InjectHotKey(id);
    // Removing the event keeps GDK from handling a press that has already become a hot key.
    return GDK_FILTER_REMOVE;
}

} // namespace

GtkHotKeys::GtkHotKeys() = default;

// Grabs are released before the filter goes, while KeyFilter can still reach a live object.
GtkHotKeys::~GtkHotKeys() {
    for (const Grab& grab : mGrabs) Ungrab(grab);
    if (mFilterInstalled) gdk_window_remove_filter(nullptr, KeyFilter, this);
}

// Steps: virtual key to keysym to key code, a duplicate check, four trapped grabs, then recording
// the grab and installing the filter. Each failure returns before anything is recorded.
bool GtkHotKeys::Register(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey) {
    Display* display = XDisplay();
    uint32_t keysym = KeysymFromVirtualKey(virtualKey);
    if (display == nullptr || keysym == 0) return false;
    uint32_t keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0) return false;
    uint32_t xModifiers = XModifiers(modifiers);
    // Rejects a second grab of the same key code and modifiers, and a reuse of the same (hwnd, id)
    // pair, even for a different key.
    for (const Grab& grab : mGrabs)
        if ((grab.keycode == keycode && grab.xModifiers == xModifiers) || (grab.hwnd == hwnd && grab.id == id))
            return false;
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    Window root = DefaultRootWindow(display);
    // X reports a failed grab asynchronously. The trap collects those errors, and XSync makes them
    // arrive before the trap is popped.
    gdk_x11_display_error_trap_push(gdkDisplay);
    for (uint32_t variant : _LOCK_VARIANTS)
        XGrabKey(display, int(keycode), xModifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    // A nonzero result means at least one of the four grabs failed.
    if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0) {
        // Another program holds the combination: none of our variants may stay.
        Ungrab(Grab{hwnd, id, keycode, xModifiers});
        Trace(u"[MC] the hot key %u+%u is taken by another program", modifiers, virtualKey);
        return false;
    }
    mGrabs.push_back(Grab{hwnd, id, keycode, xModifiers});
    // The filter is added once, on the first successful grab, and stays until the destructor, even
    // when every grab is later removed.
    if (!mFilterInstalled) {
        gdk_window_add_filter(nullptr, KeyFilter, this);
        mFilterInstalled = true;
    }
    return true;
}

// Releases all four lock variants of a grab and ignores any X errors, so it can also clean up a
// grab that only partly succeeded.
void GtkHotKeys::Ungrab(const Grab& grab) {
    Display* display = XDisplay();
    if (display == nullptr) return;
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    for (uint32_t variant : _LOCK_VARIANTS)
        XUngrabKey(display, int(grab.keycode), grab.xModifiers | variant, DefaultRootWindow(display));
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

bool GtkHotKeys::Unregister(HWND hwnd, int32_t id) {
    // At most one grab can have a given (hwnd, id), because Register refuses duplicates.
    auto it = std::find_if(mGrabs.begin(), mGrabs.end(), [&](const Grab& g) { return g.hwnd == hwnd && g.id == id; });
    if (it == mGrabs.end()) return false;
    Ungrab(*it);
    mGrabs.erase(it);
    return true;
}

// erase returns the next element, so the loop advances only when it keeps an element.
void GtkHotKeys::ForgetWindow(HWND hwnd) {
    for (auto it = mGrabs.begin(); it != mGrabs.end();) {
        if (it->hwnd != hwnd) {
            ++it;
            continue;
        }
        Ungrab(*it);
        it = mGrabs.erase(it);
    }
}

// For example, Control+K pressed with Num Lock on gives state ControlMask | Mod2Mask. Masked, that
// is ControlMask, which matches a grab registered with MOD_CONTROL. The first matching grab
// supplies the id.
bool GtkHotKeys::Match(uint32_t keycode, uint32_t state, int32_t* id) const {
    for (const Grab& grab : mGrabs)
        if (grab.keycode == keycode && (state & _MODIFIER_MASK) == grab.xModifiers) {
            *id = grab.id;
            return true;
        }
    return false;
}

} // namespace kavex::ui::gtk
