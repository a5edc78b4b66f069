#include "platform/InstanceLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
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
    StopWatching();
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

namespace kavex {

bool InstanceLock::WatchWakeUpRequests(std::function<void()> onRequest) {
    StopWatching();
    if (!Held() || !onRequest) return false;
    mNotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    mStopWatch = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A request file is made by open(O_CREAT); a copy that wrote it elsewhere
    // first may also move it in.
    if (mNotify < 0 || mStopWatch < 0 ||
        inotify_add_watch(mNotify, ToNativePath(mFolder).c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        StopWatching();
        return false;
    }
    mWatcher = std::thread([this, onRequest = std::move(onRequest)] { Watch(onRequest); });
    return true;
}

void InstanceLock::Watch(std::function<void()> onRequest) {
    const char* wakeName = _WAKE_NAME + 1; // without the leading slash
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd descriptors[2] = {{mNotify, POLLIN, 0}, {mStopWatch, POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (descriptors[1].revents != 0) return;
        const ssize_t length = read(mNotify, buffer, sizeof(buffer));
        if (length <= 0) {
            if (length < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return;
        }
        bool asked = false;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The kernel dropped events: a request may be among them.
            if ((event->mask & IN_Q_OVERFLOW) != 0) asked = true;
            if (event->len > 0 && std::strcmp(event->name, wakeName) == 0) asked = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        if (asked) onRequest();
    }
}

void InstanceLock::StopWatching() {
    if (mWatcher.joinable()) {
        const uint64_t one = 1;
        // An eventfd write only fails on a full counter, which wakes the poll all the same.
        [[maybe_unused]] const ssize_t written = write(mStopWatch, &one, sizeof(one));
        mWatcher.join();
    }
    if (mNotify >= 0) close(mNotify);
    if (mStopWatch >= 0) close(mStopWatch);
    mNotify = -1;
    mStopWatch = -1;
}

} // namespace kavex
