// The WebKitGTK web engine (see WebKitEngine.h).
#include "ui/gtk/WebKitEngine.h"

#include <chrono>
#include <memory>

#include <webkit2/webkit2.h>

#include "common/Log.h"
#include "platform/KnownFolders.h"
#include "ui/gtk/WebKitView.h"

namespace kavex::ui::gtk {

namespace {

// Shared between Refresh and CookiesArrived. done tells Refresh the reply has come; text holds the
// cookies as "name=value" pairs joined by "; ".
struct CookieRequest {
    bool done = false;
    std::string text;
};

// Receives a heap-allocated shared_ptr, so the request stays alive even after Refresh has returned
// on timeout. Deleting the pointer at the end drops this callback's share.
void CookiesArrived(GObject* source, GAsyncResult* result, gpointer data) {
    // The request outlives a caller that stopped waiting: it is shared.
    auto* request = static_cast<std::shared_ptr<CookieRequest>*>(data);
    // The error is discarded; on failure the list is null and the loop adds nothing, leaving the
    // text empty.
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    for (GList* item = cookies; item != nullptr; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        // Two cookies a=1 and b=2 give "a=1; b=2".
        if (!(*request)->text.empty()) (*request)->text += "; ";
        (*request)->text += std::string(soup_cookie_get_name(cookie)) + "=" + soup_cookie_get_value(cookie);
    }
    // Frees each SoupCookie along with the list.
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    (*request)->done = true;
    delete request;
}

// Whatever still turns into a download (a link's download attribute, a
// script's blob) is cancelled before anything is written: pages never store
// files through the program.
void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    // Falls back to an empty address when the download has no request or no URI.
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : "";
    // Cancelled before anything else is done with the download.
    webkit_download_cancel(download);
    Trace(u"[MC] A page's download was refused: %ls", String::FromUtf8(uri != nullptr ? uri : "").Text());
}

bool WebAddress(const std::string& url) {
    return g_str_has_prefix(url.c_str(), "http://") || g_str_has_prefix(url.c_str(), "https://");
}

} // namespace

// The constructing thread is taken to be the user-interface thread; CookiesFor compares against
// it.
WebKitEngine::WebKitEngine() : mUiThread(std::this_thread::get_id()) {
    // Website data lives under the program's data folder in "webkit", with the cache in its
    // "cache" subfolder.
    std::string data = KnownFolders::KavexData().ToUtf8() + "/webkit";
    std::string cache = data + "/cache";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    mContext = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // The player's login survives a restart, as it does in any browser.
    WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(mContext);
    webkit_cookie_manager_set_persistent_storage(cookies, (data + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Third-party cookies are refused; only cookies from the page's own site are kept.
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    // No user data is passed, so RefuseDownload needs nothing from this object.
    g_signal_connect(mContext, "download-started", G_CALLBACK(RefuseDownload), nullptr);
}

WebKitEngine::~WebKitEngine() {
    if (mContext != nullptr) g_object_unref(mContext);
}

// Returns null when the view could not start, so callers must check the result.
std::unique_ptr<IWebView> WebKitEngine::CreateView(HWND host, const RECT& area) {
    auto view = std::make_unique<WebKitView>(this, host, area);
    if (!view->IsWorking()) return nullptr;
    return view;
}

// Returns an empty string for addresses that are not http or https.
String WebKitEngine::CookiesFor(const String& url) {
    std::string address = url.ToUtf8();
    if (!WebAddress(address)) return String();
    // Off the UI thread, a Refresh is scheduled there and the call returns at once with the
    // previous cached answer. The first request for an address therefore returns empty.
    if (std::this_thread::get_id() != mUiThread) {
        // WebKit lives on the user-interface thread; ask it there and answer from the last reply.
        using Ask = std::pair<WebKitEngine*, std::string>;
        // The destroy notify deletes the Ask after the callback has run, or if it never runs.
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* ask = static_cast<Ask*>(data);
                ask->first->Refresh(ask->second);
                return G_SOURCE_REMOVE;
            },
            new Ask(this, address), [](gpointer data) { delete static_cast<Ask*>(data); });
        std::lock_guard<std::mutex> lock(mCookieLock);
        auto it = mCookieCache.find(address);
        return it != mCookieCache.end() ? String::FromUtf8(it->second) : String();
    }
    // On the UI thread, Refresh blocks for up to two seconds. operator[] then returns the fresh
    // text, or an empty string if nothing has ever been cached.
    Refresh(address);
    std::lock_guard<std::mutex> lock(mCookieLock);
    return String::FromUtf8(mCookieCache[address]);
}

void WebKitEngine::Refresh(const std::string& url) {
    auto request = std::make_shared<CookieRequest>();
    // The heap copy of the shared_ptr is owned by CookiesArrived, which deletes it.
    webkit_cookie_manager_get_cookies(webkit_web_context_get_cookie_manager(mContext), url.c_str(), nullptr,
                                      CookiesArrived, new std::shared_ptr<CookieRequest>(request));
    // The store answers from its network process; the pump turns meanwhile,
    // in short sleeps so that the time limit holds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!request->done && std::chrono::steady_clock::now() < deadline) {
        // The 20 ms timer makes a blocking iteration return at least that often, so the deadline
        // is checked even when no other event arrives.
        GSource* tick = g_timeout_source_new(20);
        g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    // On timeout the cache keeps its old value. A late reply completes only the request object and
    // is never stored.
    if (!request->done) {
        Trace(u"[MC] the cookie store did not answer in time");
        return;
    }
    // The lock guards the cache against a CookiesFor running on another thread.
    std::lock_guard<std::mutex> lock(mCookieLock);
    mCookieCache[url] = request->text;
}

} // namespace kavex::ui::gtk
