// Pump building blocks: taking and handling one message, and draining the
// queue for tests and for code that must finish pending work synchronously.
#pragma once

#include <cstdint>

#include "ui/WinTypes.h"

namespace kavex::ui {

struct DrainResult {
    uint32_t dispatched = 0; // messages handled
    bool quit = false;       // WM_QUIT was taken (and not handled further)
    int32_t exitCode = 0;    // its wParam
    bool watchdog = false;   // stopped by the limits below, not by an empty queue
};

// Takes the next message of the calling thread (any window, PM_REMOVE),
// translates and dispatches it. False when none was waiting; a WM_QUIT is
// returned in `msg` and not dispatched.
bool PumpOne(MSG* msg);

// Handles messages until none is waiting (paint and due timer messages
// included) or WM_QUIT comes. The watchdog stops a loop that keeps producing
// messages: at most maxMessages, or maxMilliseconds of wall-clock time.
DrainResult DrainMessages(uint32_t maxMessages = 100000, uint32_t maxMilliseconds = 5000);

} // namespace kavex::ui
