#include "platform/InstanceLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "platform/NativePath.h"

namespace kavex {

namespace {

constexpr const char* _LOCK_NAME = "/.kavex-instance.lock";
constexpr const char* _WAKE_NAME = "/.kavex-instance.wake";
// Between two attempts of TakeWithin.
constexpr useconds_t _RETRY_US = 20 * 1000;

std::string NativeFile(const String& folder, const char* name) { return ToNativePath(folder) + name; }

} // namespace

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::TryTake(const String& folder) {
    if (Held()) return true;
    mContended = false;
    if (folder.IsEmpty()) return false;
    const std::string path = NativeFile(folder, _LOCK_NAME);
    int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return false;
    int result = 0;
    do {
        result = flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        mContended = errno == EWOULDBLOCK;
        close(descriptor);
        return false;
    }
    mDescriptor = descriptor;
    mFolder = folder;
    // A request left from before this copy started was meant for a copy
    // that is gone; this one is starting and comes to the front anyway.
    TakeWakeUpRequest();
    return true;
}

bool InstanceLock::TakeWithin(const String& folder, _dword limitMs) {
    // The real clock, not the engine's replaceable one: this waits on other
    // processes, which a test's manual clock does not move.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!TryTake(folder)) {
        if (!mContended || std::chrono::steady_clock::now() >= end) return false;
        usleep(_RETRY_US);
    }
    return true;
}

void InstanceLock::Release() {
    if (mDescriptor < 0) return;
    // Closing the only descriptor drops the lock; the file stays, so that a
    // copy waiting on it never locks a file that was just unlinked.
    close(mDescriptor);
    mDescriptor = -1;
}

bool InstanceLock::RequestWakeUp(const String& folder) {
    if (folder.IsEmpty()) return false;
    const std::string path = NativeFile(folder, _WAKE_NAME);
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
}

bool InstanceLock::TakeWakeUpRequest() {
    if (!Held()) return false;
    const std::string path = NativeFile(mFolder, _WAKE_NAME);
    const std::string taken = path + ".taken";
    // The rename is atomic: of two copies looking at the same request, only
    // one takes it, and a request made right after is a new file.
    if (rename(path.c_str(), taken.c_str()) != 0) return false;
    unlink(taken.c_str());
    return true;
}

} // namespace kavex
