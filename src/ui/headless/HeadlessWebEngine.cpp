#include "ui/headless/HeadlessWebEngine.h"

#include <curl/curl.h>

#include <algorithm>

#include "common/Log.h"
#include "ui/headless/HeadlessWebView.h"

namespace kavex::ui {

namespace {
std::once_flag gCurlInit;
}

HeadlessWebEngine::HeadlessWebEngine() {
    // libcurl's global set-up must happen before the first fetch thread runs.
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HeadlessWebEngine::~HeadlessWebEngine() {
    KX_ASSERT(mViews.empty());
    for (auto& [serial, entry] : mFetches) {
        entry.fetch->Cancel();
    }
    mFetches.clear(); // waits for every fetch thread
}

std::unique_ptr<IWebView> HeadlessWebEngine::CreateView(HWND host, const RECT& area) {
    auto view = std::make_unique<HeadlessWebView>(this, host, area);
    mViews.push_back(view.get());
    return view;
}

void HeadlessWebEngine::SetWakeFunction(std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(mMutex);
    mWake = std::move(wake);
}

void HeadlessWebEngine::Wake() {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        wake = mWake;
    }
    if (wake) {
        wake();
    }
}

void HeadlessWebEngine::FailNavigation(const String& url, int32_t status) {
    if (status == 0) {
        mForcedFailures.erase(url.ToUtf8());
    } else {
        mForcedFailures[url.ToUtf8()] = status;
    }
}

int32_t HeadlessWebEngine::ForcedFailure(const std::string& url) const {
    auto found = mForcedFailures.find(url);
    return found == mForcedFailures.end() ? 0 : found->second;
}

uint64_t HeadlessWebEngine::StartFetch(HeadlessWebView* view, const std::string& url) {
    uint64_t serial = ++mNextSerial;
    FetchEntry entry;
    entry.owner = view;
    // The completion only queues the serial; the entry is looked up on the
    // user-interface thread, where it was inserted before any dispatch.
    entry.fetch = std::make_unique<PageFetch>(&mJar, url, mTimeoutMs, [this, serial] {
        {
            std::lock_guard<std::mutex> guard(mMutex);
            mCompleted.push_back(serial);
        }
        Wake();
    });
    mFetches.emplace(serial, std::move(entry));
    Wake();
    return serial;
}

void HeadlessWebEngine::CancelFetch(uint64_t serial) {
    auto found = mFetches.find(serial);
    if (found != mFetches.end()) {
        // The thread ends at its next progress turn; its completion then
        // removes the entry without telling anybody.
        found->second.fetch->Cancel();
        found->second.owner = nullptr;
    }
}

void HeadlessWebEngine::ScheduleView(HeadlessWebView* view) {
    if (std::find(mDueViews.begin(), mDueViews.end(), view) == mDueViews.end()) {
        mDueViews.push_back(view);
    }
    Wake();
}

void HeadlessWebEngine::RemoveView(HeadlessWebView* view) {
    mViews.erase(std::remove(mViews.begin(), mViews.end(), view), mViews.end());
    mDueViews.erase(std::remove(mDueViews.begin(), mDueViews.end(), view), mDueViews.end());
    for (auto& [serial, entry] : mFetches) {
        if (entry.owner == view) {
            entry.fetch->Cancel();
            entry.owner = nullptr;
        }
    }
}

uint32_t HeadlessWebEngine::DispatchPending() {
    uint32_t handled = 0;
    std::vector<uint64_t> completed;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        completed.swap(mCompleted);
    }
    // Listeners run inside these calls and may create, navigate or destroy
    // views, so every step looks its view up again instead of keeping it.
    for (uint64_t serial : completed) {
        auto found = mFetches.find(serial);
        if (found == mFetches.end()) {
            continue;
        }
        std::unique_ptr<PageFetch> fetch = std::move(found->second.fetch);
        HeadlessWebView* owner = found->second.owner;
        mFetches.erase(found);
        ++handled;
        if (owner != nullptr) {
            owner->OnFetchDone(serial, fetch->Result());
        }
    }
    // Only the views due now; navigations started by listeners wait for the next turn.
    std::vector<HeadlessWebView*> due;
    due.swap(mDueViews);
    for (size_t i = 0; i < due.size(); ++i) {
        HeadlessWebView* view = due[i];
        if (std::find(mViews.begin(), mViews.end(), view) == mViews.end()) {
            continue; // destroyed by a listener meanwhile
        }
        ++handled;
        view->RunDue();
    }
    return handled;
}

String HeadlessWebEngine::CookiesFor(const String& url) {
    return String::FromUtf8(mJar.CookieHeader(url.ToUtf8()));
}

} // namespace kavex::ui
