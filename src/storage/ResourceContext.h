// What the archives and streams of one resource manager share: the one lock
// that serializes every archive read and write, and the count of live
// streams that the manager reports as leaks when it is destroyed.
#pragma once

#include <mutex>
#include <thread>

#include "common/Types.h"

namespace kavex {

struct ResourceContext {
    // Recursive because the manager's buffer load holds the lock while it
    // opens and reads a stream, which take it again.
    std::recursive_mutex mLock;
    // Changed only under mLock (streams are created and destroyed under it).
    int32_t mLiveStreams = 0;
};

// The engine's main-thread load warning: when switched on, loading a
// resource on the thread that switched it on logs
// "[RM] Load resource in main thread : %ls". Off by default.
void SetMainThreadLoadWarning(bool on);
// True when the warning is on and the caller is the main thread.
bool MainThreadLoadWarningApplies();

} // namespace kavex
