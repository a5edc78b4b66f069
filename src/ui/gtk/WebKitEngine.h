// The WebKitGTK web engine: one WebKitWebView per view, placed in its host
// window's top-level GtkWindow, all views sharing one web context whose
// cookies persist under the program's data folder.
//
// WebKit works on the GLib main context the window backend's pump runs, so
// every event reaches the listener from the pump; DispatchPending has
// nothing to do. Pages may only be http, https or about:blank: the engine
// never loads local files, and developer extras are off.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/WebEngine.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace kavex::ui::gtk {

class WebKitView;

class WebKitEngine : public IWebEngine {
public:
    WebKitEngine();
    ~WebKitEngine() override;
    WebKitEngine(const WebKitEngine&) = delete;
    WebKitEngine& operator=(const WebKitEngine&) = delete;

    const char* Name() const override { return "webkit"; }
    std::unique_ptr<IWebView> CreateView(HWND host, const RECT& area) override;
    uint32_t DispatchPending() override { return 0; }
    bool HasPendingWork() const override { return false; }
    void SetDispatchWake(std::function<void()>) override {}
    // On the user-interface thread the answer is fresh (the pump turns while
    // the cookie store answers, two seconds at most); other threads get the
    // last answer for the address and ask for a fresh one.
    String CookiesFor(const String& url) override;

    WebKitWebContext* Context() const { return mContext; }

private:
    void Refresh(const std::string& url);

    WebKitWebContext* mContext = nullptr;
    std::thread::id mUiThread;
    std::mutex mCookieLock;
    std::map<std::string, std::string> mCookieCache;
};

} // namespace kavex::ui::gtk
