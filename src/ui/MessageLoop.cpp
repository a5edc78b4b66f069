// Pump building blocks (see MessageLoop.h).
#include "ui/MessageLoop.h"

#include <chrono>

#include "common/Log.h"
#include "ui/Window.h"

namespace kavex::ui {

bool PumpOne(MSG* msg) {
    if (msg == nullptr || !PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg->message == WM_QUIT) return true;
    TranslateMessage(msg);
    DispatchMessage(msg);
    return true;
}

DrainResult DrainMessages(uint32_t maxMessages, uint32_t maxMilliseconds) {
    DrainResult result;
    // Wall-clock time on purpose: tests replace the engine tick, and a
    // watchdog must still fire when the replaced clock stands still.
    auto start = std::chrono::steady_clock::now();
    MSG msg;
    while (PumpOne(&msg)) {
        if (msg.message == WM_QUIT) {
            result.quit = true;
            result.exitCode = int32_t(msg.wParam);
            return result;
        }
        ++result.dispatched;
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (result.dispatched >= maxMessages || elapsed > std::chrono::milliseconds(maxMilliseconds)) {
            Error(u"[MC] The message queue did not drain: %u messages handled", result.dispatched);
            result.watchdog = true;
            return result;
        }
    }
    return result;
}

} // namespace kavex::ui
