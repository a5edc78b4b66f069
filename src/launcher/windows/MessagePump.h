// The message pump that serves every window of the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/WinTypes.h"

namespace kavex {

// Called when no message is waiting, with the milliseconds since its
// previous call (since the pump started, the first time); false ends the pump.
using PumpIdleFunction = std::function<bool(uint32_t elapsedMs)>;

// True when the idle function has nothing to watch until something new
// happens: the pump may then rest until the next message.
using PumpQuietFunction = bool (*)();

// Waits between idle turns. The standard one waits for the time or for the
// next message, whichever comes first; tests install one that records.
using PumpSleepFunction = void (*)(uint32_t milliseconds);
void setMessagePumpSleep(PumpSleepFunction sleep); // null restores the standard one

// Offered every WM_KEYDOWN before it is translated (the web pages'
// accelerators); true keeps it from being dispatched.
using PumpKeyFilter = bool (*)(const ui::MSG& message);
void setMessagePumpKeyFilter(PumpKeyFilter filter);

// How long the pump rests after an idle turn: 200 ms while `window` is
// minimised, 20 ms while it is not the foreground window, else 10 ms with
// `fastIdle` and none without.
uint32_t messagePumpSleepTime(ui::HWND window, bool fastIdle);

// The rest of a pump whose idle function is quiet, or that has none: until
// the next message, this long at most. Windows, timers, the desktop and the
// page engine all wake it with a message of their own, so an idle program
// wakes up a couple of times a second instead of a hundred.
inline constexpr uint32_t _PUMP_QUIET_REST_MS = 500;

// Pumps until WM_QUIT has been taken or the idle function returns false.
// While `quiet` says so (and always without an idle function) the rests are
// _PUMP_QUIET_REST_MS long; a message ends them at once.
void runMessagePump(ui::HWND window, const PumpIdleFunction& idle, bool fastIdle,
                    PumpQuietFunction quiet = nullptr);

} // namespace kavex
