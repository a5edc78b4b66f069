// Waking a window's timer from another thread.
#pragma once

#include "ui/Window.h"

namespace kavex::ui {

// Any thread: makes the timer `id` of `hwnd` due at once and wakes the thread
// that owns it, which then takes the WM_TIMER as usual and the timer runs its
// period again from there. A worker waiting on something outside the program
// (a file appearing) hands it to the user-interface thread this way, without
// touching the window, which only that thread may do. False when the window
// has no such timer (it was killed, or the window is gone).
bool MakeTimerDue(HWND hwnd, uintptr_t id);

} // namespace kavex::ui
