// The WebKitGTK web engine (see WebKitEngine.h).
#include "ui/webkit/WebKitEngine.h"

#include <functional>
#include <memory>

#include <webkit2/webkit2.h>

#include "common/Log.h"
#include "platform/KnownFolders.h"
#include "ui/gtk/GtkBackend.h"
#include "ui/gtk/GtkDesktop.h"
#include "ui/webkit/WebKitView.h"

namespace kavex::ui::gtk {

namespace {

// One question to the cookie store. The engine's cache is shared with it, so
// an answer that comes after the engine is gone changes nothing.
struct CookieRequest {
    std::weak_ptr<WebKitEngine::CookieCache> cache;
    std::string url;
    std::function<void(const String&)> done;
};

void CookiesArrived(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CookieRequest> request(static_cast<CookieRequest*>(data));
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    std::string text;
    for (GList* item = cookies; item != nullptr; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        if (!text.empty()) text += "; ";
        text += std::string(soup_cookie_get_name(cookie)) + "=" + soup_cookie_get_value(cookie);
    }
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (std::shared_ptr<WebKitEngine::CookieCache> cache = request->cache.lock()) {
        std::lock_guard<std::mutex> lock(cache->lock);
        cache->answers[request->url] = text;
    }
    if (request->done) request->done(String::FromUtf8(text));
}

// Whatever still turns into a download (a link's download attribute, a
// script's blob) is cancelled before anything is written: pages never store
// files through the program.
void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : "";
    webkit_download_cancel(download);
    Trace(u"[MC] A page's download was refused: %ls", String::FromUtf8(uri != nullptr ? uri : "").Text());
}

bool WebAddress(const std::string& url) {
    return g_str_has_prefix(url.c_str(), "http://") || g_str_has_prefix(url.c_str(), "https://");
}

} // namespace

WebKitEngine::WebKitEngine() : mUiThread(std::this_thread::get_id()) {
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
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    g_signal_connect(mContext, "download-started", G_CALLBACK(RefuseDownload), nullptr);
}

WebKitEngine::~WebKitEngine() {
    if (mContext != nullptr) g_object_unref(mContext);
}

std::unique_ptr<IWebView> WebKitEngine::CreateView(HWND host, const RECT& area) {
    auto view = std::make_unique<WebKitView>(this, host, area);
    if (!view->IsWorking()) return nullptr;
    return view;
}

String WebKitEngine::CookiesFor(const String& url) {
    std::string address = url.ToUtf8();
    if (!WebAddress(address)) return String();
    // The store answers from WebKit's network process, which the window
    // thread must never wait for: every thread gets the last answer for the
    // address, and a fresh one is asked for on the window thread.
    if (std::this_thread::get_id() != mUiThread) {
        using Ask = std::pair<WebKitEngine*, std::string>;
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* ask = static_cast<Ask*>(data);
                ask->first->AskCookieStore(ask->second, nullptr);
                return G_SOURCE_REMOVE;
            },
            new Ask(this, address), [](gpointer data) { delete static_cast<Ask*>(data); });
    } else {
        AskCookieStore(address, nullptr);
    }
    std::lock_guard<std::mutex> lock(mCookies->lock);
    auto it = mCookies->answers.find(address);
    return it != mCookies->answers.end() ? String::FromUtf8(it->second) : String();
}

void WebKitEngine::RequestCookies(const String& url, std::function<void(const String&)> done) {
    std::string address = url.ToUtf8();
    if (!WebAddress(address)) {
        done(String());
        return;
    }
    AskCookieStore(address, std::move(done));
}

void WebKitEngine::AskCookieStore(const std::string& url, std::function<void(const String&)> done) {
    auto* request = new CookieRequest{mCookies, url, std::move(done)};
    webkit_cookie_manager_get_cookies(webkit_web_context_get_cookie_manager(mContext), url.c_str(), nullptr,
                                      CookiesArrived, request);
}

} // namespace kavex::ui::gtk

namespace kavex::ui {

namespace {

// With the desktop's caret blinking turned off, WebKitGTK keeps servicing
// the still caret of a focused field on every frame once the page has drawn
// anything after the field took the focus (a pointer moved over a button is
// enough), and a page that shows nothing new then costs a few percent of a
// core for as long as it stays. A caret that would first blink after twelve
// days looks the same to the player, a still caret, and costs nothing. The
// desktop's choice when the web engine starts holds for the program's run.
void KeepStillCaretsStill() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    gboolean blink = TRUE;
    g_object_get(settings, "gtk-cursor-blink", &blink, nullptr);
    if (!blink) g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", G_MAXINT, nullptr);
}

} // namespace

std::unique_ptr<IWebEngine> CreateWebKitEngine() {
    if (gtk::GtkDesktop::Current() == nullptr) return nullptr;
    KeepStillCaretsStill();
    return std::make_unique<gtk::WebKitEngine>();
}

} // namespace kavex::ui

// The module's one entry point, looked up by name once the program has
// loaded it (ui/gtk/WebKitModule.cpp).
extern "C" __attribute__((visibility("default"))) kavex::ui::IWebEngine* kavex_create_webkit_engine() {
    return kavex::ui::CreateWebKitEngine().release();
}
