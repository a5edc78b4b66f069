// The WebKitGTK web engine: one WebKitWebView per view, placed in its host
// window's top-level GtkWindow, all views sharing one web context whose
// cookies persist under the program's data folder.
//
// WebKit works on the GLib main context the window backend's pump runs, so
// every event reaches the listener from the pump; DispatchPending has
// nothing to do. Pages may only be http, https or about:blank: the engine
// never loads local files, and developer extras are off.
#pragma once

#include <functional>
#include <map>
#include <memory>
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
    // The last answer of the cookie store for the address (empty before the
    // first), from any thread; a fresh answer is asked for meanwhile.
    String CookiesFor(const String& url) override;
    // A fresh answer, given to `done` on the window thread when it comes.
    void RequestCookies(const String& url, std::function<void(const String&)> done) override;

    WebKitWebContext* Context() const { return mContext; }

    // The cookie store's answers by address, shared with the questions on
    // their way so that a late answer outliving the engine finds it gone.
    struct CookieCache {
        std::mutex lock;
        std::map<std::string, std::string> answers;
    };

private:
    void AskCookieStore(const std::string& url, std::function<void(const String&)> done);

    WebKitWebContext* mContext = nullptr;
    std::thread::id mUiThread;
    std::shared_ptr<CookieCache> mCookies = std::make_shared<CookieCache>();
};

} // namespace kavex::ui::gtk
