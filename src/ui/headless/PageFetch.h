// One page request of the headless web engine, on a thread of its own.
//
// The fetch follows redirects itself, one hop at a time, so that every hop
// stores its cookies and picks the cookies of its own address, and so that a
// redirect to anything but http or https is refused before it is followed.
// It ends by itself (answer, failure, time limit) or when cancelled; either
// way `onDone` runs once on the fetch's thread, after which Result() may be
// read. The thread never touches views or windows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "ui/headless/HeadlessCookieJar.h"

namespace kavex::ui {

struct PageFetchResult {
    bool ok = false;
    bool cancelled = false;
    // The WebErrorStatus or HTTP status of a failure; the HTTP status of success.
    int32_t status = 0;
    std::string finalUrl; // after redirects (the address that failed, on failure)
    std::string body;
};

// Resolves `reference` against `base` (an empty base: `reference` must be
// absolute) and gives the absolute address and its scheme in lower case.
// False when either cannot be parsed.
bool ResolveUrl(const std::string& base, const std::string& reference, std::string* target, std::string* scheme);

class PageFetch {
public:
    static constexpr int _MAX_REDIRECTS = 10;
    static constexpr size_t _MAX_BODY_BYTES = 16u << 20;

    PageFetch(HeadlessCookieJar* jar, std::string url, uint32_t timeoutMs, std::function<void()> onDone);
    // Cancels and waits for the thread.
    ~PageFetch();
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    // Any thread; the transfer stops at its next progress turn.
    void Cancel() { mCancel.store(true); }
    bool IsDone() const { return mDone.load(); }
    // Only once IsDone() is true.
    const PageFetchResult& Result() const { return mResult; }

private:
    void Run();
    bool PerformHop(const std::string& url, int64_t remainingMs, long* httpStatus, std::string* location);

    HeadlessCookieJar* mJar;
    std::string mUrl;
    uint32_t mTimeoutMs;
    std::function<void()> mOnDone;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mDone{false};
    PageFetchResult mResult;
    std::thread mThread;
};

} // namespace kavex::ui
