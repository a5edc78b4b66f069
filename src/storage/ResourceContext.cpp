/*
 * Holds the main-thread load warning switch and the thread that turned it on.
 */
#include "storage/ResourceContext.h"

#include <atomic>

namespace kavex {

namespace {
std::atomic<bool> sWarningOn{false};
std::thread::id sMainThread;
std::mutex sWarningLock;
} // namespace

void SetMainThreadLoadWarning(bool on) {
    std::lock_guard<std::mutex> guard(sWarningLock);
    if (on) sMainThread = std::this_thread::get_id();
    sWarningOn = on;
}

bool MainThreadLoadWarningApplies() {
    // A quick unlocked check; the thread id is not atomic, so it is compared under the lock.
    if (!sWarningOn) return false;
    std::lock_guard<std::mutex> guard(sWarningLock);
    return sWarningOn && sMainThread == std::this_thread::get_id();
}

} // namespace kavex
