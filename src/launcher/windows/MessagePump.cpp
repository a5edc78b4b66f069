#include "launcher/windows/MessagePump.h"

#include "platform/Clock.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// A zero sleep still lets the desktop deliver what is ready (input, paint,
// page engine work): the queue only learns of those by being asked.
void StandardSleep(uint32_t milliseconds) { WaitMessage(milliseconds); }

PumpSleepFunction gSleep = &StandardSleep;
PumpKeyFilter gKeyFilter = nullptr;

constexpr uint32_t _SLEEP_MINIMIZED_MS = 200;
constexpr uint32_t _SLEEP_BACKGROUND_MS = 20;
constexpr uint32_t _SLEEP_FAST_IDLE_MS = 10;

} // namespace

void setMessagePumpSleep(PumpSleepFunction sleep) { gSleep = sleep != nullptr ? sleep : &StandardSleep; }
void setMessagePumpKeyFilter(PumpKeyFilter filter) { gKeyFilter = filter; }

uint32_t messagePumpSleepTime(HWND window, bool fastIdle) {
    if (IsIconic(window)) return _SLEEP_MINIMIZED_MS;
    if (GetForegroundWindow() != window) return _SLEEP_BACKGROUND_MS;
    return fastIdle ? _SLEEP_FAST_IDLE_MS : 0;
}

void runMessagePump(HWND window, const PumpIdleFunction& idle, bool fastIdle, PumpQuietFunction quiet) {
    _dword lastIdle = Clock::Tick();
    for (;;) {
        MSG message;
        if (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return;
            if (message.message == WM_KEYDOWN && gKeyFilter != nullptr && gKeyFilter(message)) continue;
            TranslateMessage(&message);
            DispatchMessage(&message);
            continue;
        }
        if (idle) {
            const _dword now = Clock::Tick();
            // Tick differences in unsigned 32-bit arithmetic survive the wrap.
            const uint32_t elapsed = uint32_t(now - lastIdle);
            lastIdle = now;
            if (!idle(elapsed)) return;
        }
        const bool resting = !idle || (quiet != nullptr && quiet());
        gSleep(resting ? _PUMP_QUIET_REST_MS : messagePumpSleepTime(window, fastIdle));
    }
}

} // namespace kavex
