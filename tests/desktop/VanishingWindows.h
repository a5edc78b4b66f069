// Tests watch the program's windows from a display connection of their own,
// and those windows come and go while they look: a query about a window that
// is gone by the time the server reads it must fail quietly (the call's
// result says so), not end the test process through Xlib's default handler.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace kavex::test {

inline Display*& WatchingDisplay() {
    static Display* display = nullptr;
    return display;
}

inline XErrorHandler& PreviousErrorHandler() {
    static XErrorHandler previous = nullptr;
    return previous;
}

inline int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
    if (display == WatchingDisplay() && (error->error_code == BadWindow || error->error_code == BadDrawable))
        return 0;
    XErrorHandler previous = PreviousErrorHandler();
    return previous != nullptr ? previous(display, error) : 0;
}

// Makes `display` the connection whose vanished-window errors are ignored;
// other connections' errors go to the handler that was there before.
inline void WatchWindowsThrough(Display* display) {
    WatchingDisplay() = display;
    XErrorHandler previous = XSetErrorHandler(&IgnoreVanishedWindows);
    if (previous != &IgnoreVanishedWindows) PreviousErrorHandler() = previous;
}

} // namespace kavex::test
