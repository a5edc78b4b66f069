// One running copy of the program per data folder: a lock file that the
// running copy holds for as long as it lives, and a wake-up request file
// through which a second start asks it to come to the front.
//
// Files, both in the data folder:
//   ".kavex-instance.lock"  empty; held with an exclusive flock() by the
//                           running copy. The kernel drops the lock when the
//                           process ends, however it ends, so no stale lock
//                           survives a crash. Opened close-on-exec: the
//                           programs the copy starts never inherit it.
//   ".kavex-instance.wake"  created (empty) by a second start. The running
//                           copy takes it away by renaming it and deleting
//                           the renamed file, which tells it that somebody
//                           asked; requests that arrive together count once.
#pragma once

#include <functional>
#include <thread>

#include "common/String.h"
#include "common/Types.h"

namespace kavex {

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Takes the lock of `folder` when nobody holds it. False when another
    // process holds it, or the lock file cannot be made (then `Held` stays
    // false and `Contended` tells the two apart).
    bool TryTake(const String& folder);
    // Keeps trying for up to `limitMs` milliseconds, for a copy that takes
    // over from one that is about to end.
    bool TakeWithin(const String& folder, _dword limitMs);
    void Release();

    bool Held() const { return mDescriptor >= 0; }
    // True when the last attempt failed because another process holds the lock.
    bool Contended() const { return mContended; }

    // Asks the copy holding `folder`'s lock to come to the front.
    static bool RequestWakeUp(const String& folder);
    // The holder: true once for each time somebody asked since the last call.
    bool TakeWakeUpRequest();

    // The holder: calls `onRequest` on a thread of its own each time a
    // wake-up request file appears, so that the copy need not look for one
    // again and again. False where the folder cannot be watched (a file
    // system that tells nothing); the caller then looks for requests itself.
    // `onRequest` only tells: the request is still taken with
    // TakeWakeUpRequest. Release ends the watch.
    bool WatchWakeUpRequests(std::function<void()> onRequest);
    void StopWatching();

private:
    void Watch(std::function<void()> onRequest);

    int mDescriptor = -1;
    int mNotify = -1; // inotify descriptor of the data folder
    int mStopWatch = -1; // eventfd that ends the watching thread
    std::thread mWatcher;
    bool mContended = false;
    String mFolder;
};

} // namespace kavex
