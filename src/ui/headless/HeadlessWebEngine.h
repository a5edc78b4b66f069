// The headless web engine: browser views without a browser, for tests and
// automation.
//
// Pages come over HTTP(S) through libcurl, one fetch thread per request; a
// view never waits for the network on the user-interface thread. Finished
// fetches are queued and turned into events by DispatchPending(), which the
// message pump calls on every turn; the wake function (set by whoever runs
// the pump, normally to WakeUiThread) tells a waiting pump that something
// is due. Events therefore always arrive on the pump's thread, in the order
// a real engine gives them:
//
//   starts(top) committed(top) scripts(top)
//     starts(frame 1) committed(frame 1) scripts(frame 1) complete(frame 1)
//     ... up to five frames per document, nested frames inside their parent ...
//   complete(top)
//
// A failed document reports starts, then error (HTTP status or a
// WebErrorStatus) and nothing more; a failed frame does not stop its page.
// "about:blank" loads without the network; other schemes than http and https
// fail, and so does a redirect to them. What a page is made of (elements,
// frames, `window.external` calls) is described in HtmlDocument.h and
// ExternalScript.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/WebEngine.h"
#include "ui/headless/HeadlessCookieJar.h"
#include "ui/headless/PageFetch.h"

namespace kavex::ui {

class HeadlessWebView;

class HeadlessWebEngine : public IWebEngine {
public:
    static constexpr uint32_t _DEFAULT_TIMEOUT_MS = 30000;

    HeadlessWebEngine();
    // Every view must be gone first; running fetches are cancelled and awaited.
    ~HeadlessWebEngine() override;
    HeadlessWebEngine(const HeadlessWebEngine&) = delete;
    HeadlessWebEngine& operator=(const HeadlessWebEngine&) = delete;

    const char* Name() const override { return "headless"; }
    std::unique_ptr<IWebView> CreateView(HWND host, const RECT& area) override;
    uint32_t DispatchPending() override;
    bool HasPendingWork() const override { return !mFetches.empty() || !mDueViews.empty(); }
    void SetDispatchWake(std::function<void()> wake) override { SetWakeFunction(std::move(wake)); }
    String CookiesFor(const String& url) override;

    // Called from fetch threads (and the user-interface thread, when a fetch
    // starts or a view has events due) whenever DispatchPending has
    // something to do.
    void SetWakeFunction(std::function<void()> wake);
    // The time limit of one document, redirects included.
    void SetTimeout(uint32_t milliseconds) { mTimeoutMs = milliseconds; }
    // Tests: every navigation to exactly `url` (top or frame) fails with
    // `status` without touching the network; status 0 lifts the rule.
    void FailNavigation(const String& url, int32_t status);
    HeadlessCookieJar& Cookies() { return mJar; }
    // Fetches still running (abandoned ones included).
    size_t RunningFetches() const { return mFetches.size(); }

    // For views.
    uint64_t StartFetch(HeadlessWebView* view, const std::string& url);
    void CancelFetch(uint64_t serial);
    int32_t ForcedFailure(const std::string& url) const;
    void ScheduleView(HeadlessWebView* view);
    void RemoveView(HeadlessWebView* view);

private:
    struct FetchEntry {
        std::unique_ptr<PageFetch> fetch;
        HeadlessWebView* owner = nullptr; // null once abandoned
    };

    void Wake();

    HeadlessCookieJar mJar;
    uint32_t mTimeoutMs = _DEFAULT_TIMEOUT_MS;
    std::map<std::string, int32_t> mForcedFailures;

    // User-interface thread only.
    uint64_t mNextSerial = 0;
    std::map<uint64_t, FetchEntry> mFetches;
    std::vector<HeadlessWebView*> mViews;
    std::vector<HeadlessWebView*> mDueViews;

    // Shared with fetch threads.
    std::mutex mMutex;
    std::vector<uint64_t> mCompleted;
    std::function<void()> mWake;
};

} // namespace kavex::ui
