// One view of the WebKitGTK engine: navigation and events (see WebKitView.h).
#include "ui/webkit/WebKitView.h"

#include <algorithm>
#include <random>

#include "common/Log.h"
#include "platform/Process.h"
#include "ui/Window.h"
#include "ui/gtk/GtkDesktop.h"
#include "ui/webkit/WebKitBridge.h"
#include "ui/webkit/WebKitEngine.h"

namespace kavex::ui::gtk {

namespace {

WebKitView* ViewOf(gpointer data) { return static_cast<WebKitView*>(data); }

void LoadChangedThunk(WebKitWebView*, WebKitLoadEvent event, gpointer d) { ViewOf(d)->OnLoadChanged(event); }
gboolean LoadFailedThunk(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer d) {
    ViewOf(d)->OnLoadFailed(uri, error);
    return TRUE; // the program shows its own page for failures
}
gboolean DecidePolicyThunk(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer d) {
    return ViewOf(d)->OnDecidePolicy(decision, type);
}
GtkWidget* CreateThunk(WebKitWebView*, WebKitNavigationAction* action, gpointer d) { return ViewOf(d)->OnCreate(action); }
gboolean ScriptDialogThunk(WebKitWebView*, WebKitScriptDialog* dialog, gpointer d) { return ViewOf(d)->OnScriptDialog(dialog); }
gboolean ContextMenuThunk(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer d) {
    return !ViewOf(d)->ContextMenuAllowed();
}
void ProcessGoneThunk(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer d) { ViewOf(d)->OnProcessGone(); }
gboolean MessageThunk(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer d) {
    return ViewOf(d)->OnScriptMessage(value, reply);
}

// Pages themselves may load these; the top document only http, https and about:blank.
bool PageScheme(const char* uri) {
    static const char* const _SCHEMES[] = {"http:", "https:", "about:", "data:", "blob:"};
    return std::any_of(std::begin(_SCHEMES), std::end(_SCHEMES),
                       [uri](const char* scheme) { return g_ascii_strncasecmp(uri, scheme, strlen(scheme)) == 0; });
}

bool NavigableAddress(const std::string& url) {
    return g_ascii_strncasecmp(url.c_str(), "http://", 7) == 0 || g_ascii_strncasecmp(url.c_str(), "https://", 8) == 0 ||
           url == "about:blank";
}

int32_t ErrorStatus(const GError* error) {
    if (error == nullptr) return _WEB_STATUS_TRANSFER_FAILED;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL)
        return _WEB_STATUS_UNSUPPORTED_SCHEME;
    if (error->domain == WEBKIT_POLICY_ERROR) return _WEB_STATUS_REDIRECT_REFUSED;
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT) return _WEB_STATUS_TIMEOUT;
    if (error->domain == G_RESOLVER_ERROR || error->domain == G_IO_ERROR ||
        (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_TRANSPORT))
        return _WEB_STATUS_CONNECT_FAILED;
    // WebKit reports refused and unreachable hosts as plain network failures.
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_FAILED)
        return _WEB_STATUS_CONNECT_FAILED;
    return _WEB_STATUS_TRANSFER_FAILED;
}

// Whether a response is a file to save rather than a document to show.
bool IsDownload(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (disposition == nullptr) return false;
    while (*disposition == ' ' || *disposition == '\t') ++disposition;
    return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// Pages get no windows of the program's own: what a page opens in a new
// window (a link with a target, window.open) and the files a player asks
// for open in the desktop's browser, as the program's own links do; only web
// addresses go there.
void OpenInDesktopBrowser(const char* uri, const char* why) {
    if (uri == nullptr || !(g_ascii_strncasecmp(uri, "http://", 7) == 0 || g_ascii_strncasecmp(uri, "https://", 8) == 0))
        return;
    Trace(u"[MC] %ls: %ls goes to the desktop's browser", String::FromUtf8(why).Text(), String::FromUtf8(uri).Text());
    Process::Run(String::FromUtf8(uri), String());
}

// The host keeps Backspace, Left and Right from the browser's own handling
// (going back, scrolling the page away from the game): the page's fields and
// its scripts still get them, the browser does nothing more with them.
constexpr const char* _KEPT_KEYS_SCRIPT = R"JS((function () {
  var kept = { Backspace: 1, ArrowLeft: 1, ArrowRight: 1 };
  addEventListener('keydown', function (event) {
    if (!kept[event.key] || event.defaultPrevented) return;
    var target = event.target;
    if (target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName))) return;
    event.preventDefault();
  }, false);
})();)JS";

void AddKeptKeysScript(WebKitUserContentManager* content) {
    WebKitUserScript* script = webkit_user_script_new(_KEPT_KEYS_SCRIPT, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

std::string NewSecret() {
    std::random_device device;
    std::string secret;
    static const char _DIGITS[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) secret += _DIGITS[device() & 15];
    return secret;
}

} // namespace

WebKitView::WebKitView(WebKitEngine* engine, HWND host, const RECT& area)
    : WebViewBase(host, area), mEngine(engine), mSecret(NewSecret()) {
    GtkDesktop* desktop = GtkDesktop::Current();
    if (desktop == nullptr || engine->Context() == nullptr) return;
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    mContent = webkit_user_content_manager_new();
    mView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine->Context(), "settings", settings,
                                         "user-content-manager", mContent, nullptr));
    g_object_unref(settings);
    // The view outlives any window it is shown in: it holds its own reference.
    g_object_ref_sink(mView);
    g_signal_connect(mContent, "script-message-with-reply-received::kavex", G_CALLBACK(MessageThunk), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(mContent, _BRIDGE_HANDLER, nullptr);
    InstallUserContent();
    g_signal_connect(mView, "load-changed", G_CALLBACK(LoadChangedThunk), this);
    g_signal_connect(mView, "load-failed", G_CALLBACK(LoadFailedThunk), this);
    g_signal_connect(mView, "decide-policy", G_CALLBACK(DecidePolicyThunk), this);
    g_signal_connect(mView, "create", G_CALLBACK(CreateThunk), this);
    g_signal_connect(mView, "script-dialog", G_CALLBACK(ScriptDialogThunk), this);
    g_signal_connect(mView, "context-menu", G_CALLBACK(ContextMenuThunk), this);
    desktop->AddFollower(this, [this] { Follow(); });
    Follow();
    // WebKit starts the processes behind a view (its web process, the
    // network process with the first view) for the view's first load, and
    // takes a good part of a second for it. A view is often made a while
    // before its first page (a page the scripts add and show later): an
    // empty document loads meanwhile, so that the processes start then and
    // the page does not wait for them.
    // It reports nothing and leaves the view as it was: no location, no
    // document to read. WebKit runs loads in the order asked for, but one
    // asked for before the empty document has started does not always cancel
    // it, and the two could not be told apart by their events: the program's
    // first load is started once the empty document has loaded (or failed,
    // or its process is gone).
    g_signal_connect(mView, "web-process-terminated", G_CALLBACK(ProcessGoneThunk), this);
    mWarming = true;
    webkit_web_view_load_uri(mView, "about:blank");
}

void WebKitView::Load(std::function<void()> load) {
    if (mWarming) {
        mAfterWarming = std::move(load);
    } else {
        load();
    }
}

void WebKitView::EndWarming() {
    if (!mWarming) return;
    mWarming = false;
    std::function<void()> load = std::move(mAfterWarming);
    mAfterWarming = nullptr;
    if (load) load();
}

void WebKitView::OnProcessGone() { EndWarming(); }

void WebKitView::AbandonLoad() {
    mLoadActive = false;
    mAfterWarming = nullptr;
    // The empty document goes on: the next load waits for its end.
    if (!mWarming) webkit_web_view_stop_loading(mView);
}

WebKitView::~WebKitView() {
    *mAlive = false;
    GtkDesktop* desktop = GtkDesktop::Current();
    if (desktop != nullptr) desktop->RemoveFollower(this);
    if (mView == nullptr) return;
    if (desktop != nullptr) desktop->ForgetKeyWidget(GTK_WIDGET(mView));
    g_signal_handlers_disconnect_by_data(mView, this);
    g_signal_handlers_disconnect_by_data(mContent, this);
    webkit_web_view_stop_loading(mView);
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(mView)))
        gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(mView));
    gtk_widget_destroy(GTK_WIDGET(mView));
    g_object_unref(mView);
    g_object_unref(mContent);
}

void WebKitView::SetHost(IWebHost* host) {
    mHost = host;
    if (mView != nullptr) InstallUserContent();
}

void WebKitView::InstallUserContent() {
    // Pages see exactly the host's methods; documents loaded from now on get the new set.
    std::vector<std::string> methods;
    if (mHost != nullptr)
        for (const String& name : mHost->Methods()) methods.push_back(name.ToUtf8());
    webkit_user_content_manager_remove_all_scripts(mContent);
    WebKitUserScript* script =
        webkit_user_script_new(BridgeScript(mSecret, methods, mTags).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(mContent, script);
    webkit_user_script_unref(script);
    AddKeptKeysScript(mContent);
    webkit_user_content_manager_remove_all_style_sheets(mContent);
    if (!ScrollBarsShown()) {
        WebKitUserStyleSheet* sheet =
            webkit_user_style_sheet_new(_NO_SCROLL_BARS_CSS, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(mContent, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
}

bool WebKitView::Fire(WebEventKind kind, const std::string& url, int32_t status, bool* cancel) {
    if (mListener == nullptr) return true;
    WebEvent event;
    event.kind = kind;
    event.url = String::FromUtf8(url);
    event.status = status;
    std::shared_ptr<bool> alive = mAlive;
    bool cancelled = mListener->OnWebEvent(this, event);
    if (cancel != nullptr) *cancel = cancelled;
    return *alive;
}

int32_t WebKitView::Navigate(const String& url) {
    if (mView == nullptr) return _NAVIGATE_NO_VIEW;
    // Whatever runs now is abandoned without further events.
    AbandonLoad();
    mErrorDocument = false;
    std::string address = url.ToUtf8();
    if (!NavigableAddress(address)) {
        FailSoon(address, _WEB_STATUS_UNSUPPORTED_SCHEME);
        return _NAVIGATE_DONE;
    }
    // The program's own navigation stands for the player's wish.
    mAskedFor = address;
    Load([this, address] { webkit_web_view_load_uri(mView, address.c_str()); });
    return _NAVIGATE_DONE;
}

void WebKitView::FailSoon(const std::string& url, int32_t status) {
    // Events never come from inside Navigate: the failure is told from the pump.
    struct Failure {
        WebKitView* view;
        std::weak_ptr<bool> alive;
        std::string url;
        int32_t status;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* failure = static_cast<Failure*>(data);
            if (failure->alive.expired() || !*failure->alive.lock()) return G_SOURCE_REMOVE;
            WebKitView* view = failure->view;
            bool cancel = false;
            view->mReadyState = _READYSTATE_LOADING;
            if (!view->Fire(_WEB_NAVIGATION_STARTS, failure->url, 0, &cancel)) return G_SOURCE_REMOVE;
            view->mReadyState = view->mCommitted ? _READYSTATE_COMPLETE : _READYSTATE_UNINITIALIZED;
            if (!cancel) view->Fire(_WEB_NAVIGATION_ERROR, failure->url, failure->status);
            return G_SOURCE_REMOVE;
        },
        new Failure{this, mAlive, url, status}, [](gpointer data) { delete static_cast<Failure*>(data); });
}

void WebKitView::Reload() {
    if (mView == nullptr) return;
    if (mLocation.Length() == 0) return;
    Navigate(mLocation);
}

void WebKitView::Stop() {
    if (mView == nullptr) return;
    bool wasLoading = mLoadActive;
    AbandonLoad();
    if (wasLoading) mReadyState = mCommitted ? _READYSTATE_COMPLETE : _READYSTATE_UNINITIALIZED;
}

void WebKitView::SetBackgroundColor(uint32_t rgb) {
    if (mView == nullptr) return;
    const GdkRGBA colour{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
    webkit_web_view_set_background_color(mView, &colour);
}

void WebKitView::ShowErrorDocument(const std::string& html, const String& failedUrl) {
    if (mView == nullptr) return;
    AbandonLoad();
    // WebKit's own way to show a page of the embedder's for a failed load:
    // the failed address stays the location and goes into no history.
    const std::string address = failedUrl.ToUtf8();
    mErrorDocument = true;
    Load([this, html, address] { webkit_web_view_load_alternate_html(mView, html.c_str(), address.c_str(), nullptr); });
    // A document of its own: what was read of the page before is gone.
    mLocation = String(failedUrl.View().substr(0, _MAX_LOCATION_LENGTH));
    mCommitted = true;
    mSnapshots.clear();
    mReadyState = _READYSTATE_COMPLETE;
}

void WebKitView::OnLoadChanged(WebKitLoadEvent event) {
    if (mWarming) {
        if (event == WEBKIT_LOAD_FINISHED) EndWarming();
        return;
    }
    if (mErrorDocument) {
        // The error document is no navigation of the page's.
        if (event == WEBKIT_LOAD_FINISHED) mErrorDocument = false;
        return;
    }
    const char* uri = webkit_web_view_get_uri(mView);
    std::string url = uri != nullptr ? uri : "";
    switch (event) {
    case WEBKIT_LOAD_STARTED: {
        mLoadActive = true;
        mLoadFailed = false;
        mReadyState = _READYSTATE_LOADING;
        bool cancel = false;
        if (!Fire(_WEB_NAVIGATION_STARTS, url, 0, &cancel)) return;
        if (cancel && mLoadActive) {
            mLoadActive = false;
            webkit_web_view_stop_loading(mView);
            mReadyState = mCommitted ? _READYSTATE_COMPLETE : _READYSTATE_UNINITIALIZED;
        }
        return;
    }
    case WEBKIT_LOAD_REDIRECTED:
        return;
    case WEBKIT_LOAD_COMMITTED: {
        if (!mLoadActive) return;
        WebKitWebResource* resource = webkit_web_view_get_main_resource(mView);
        WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
        guint status = response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
        if (status >= 400) {
            mLoadFailed = true;
            mLoadActive = false;
            EndFailed(url);
            Fire(_WEB_NAVIGATION_ERROR, url, int32_t(status));
            return;
        }
        mLocation = String::FromUtf8(url.substr(0, _MAX_LOCATION_LENGTH));
        mCommitted = true;
        mSnapshots.clear();
        mReadyState = _READYSTATE_INTERACTIVE;
        if (!Fire(_WEB_NAVIGATION_COMMITTED, url, 0) || !mLoadActive) return;
        Fire(_WEB_SCRIPTS_START, url, 0);
        return;
    }
    case WEBKIT_LOAD_FINISHED:
        if (!mLoadActive || mLoadFailed) return;
        mLoadActive = false;
        mReadyState = _READYSTATE_COMPLETE;
        Fire(_WEB_DOCUMENT_COMPLETE, url, 0);
        return;
    }
}

void WebKitView::OnLoadFailed(const char* uri, GError* error) {
    if (mWarming) {
        EndWarming();
        return;
    }
    if (!mLoadActive) return;
    mLoadActive = false;
    mLoadFailed = true;
    bool handedOver = mHandedOver;
    mHandedOver = false;
    // A download handed to the desktop ends the page's navigation quietly.
    if (handedOver || (error != nullptr && error->domain == WEBKIT_NETWORK_ERROR &&
                       error->code == WEBKIT_NETWORK_ERROR_CANCELLED)) {
        mReadyState = mCommitted ? _READYSTATE_COMPLETE : _READYSTATE_UNINITIALIZED;
        return;
    }
    std::string failed = uri != nullptr ? uri : "";
    EndFailed(failed);
    Fire(_WEB_NAVIGATION_ERROR, failed, ErrorStatus(error));
}

// A failed navigation ends at the failed address, as a browser shows its
// error page there: refreshing retries that address, not the page before.
void WebKitView::EndFailed(const std::string& url) {
    if (!url.empty()) mLocation = String::FromUtf8(url.substr(0, _MAX_LOCATION_LENGTH));
    mSnapshots.clear();
    mReadyState = _READYSTATE_COMPLETE;
}

bool WebKitView::OnDecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return OnDecideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr || !PageScheme(uri)) {
        // Local files and other programs' schemes are not for pages.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A new window would replace this page (the login form, say) with
        // no way back: it opens in the desktop's browser.
        webkit_policy_decision_ignore(decision);
        if (webkit_navigation_action_is_user_gesture(action)) OpenInDesktopBrowser(uri, "a page's new window");
        return TRUE;
    }
    if (webkit_navigation_action_is_user_gesture(action)) mAskedFor = uri;
    return FALSE;
}

// The program never writes a page's file itself: a file the player asked for
// in the page itself (a link followed, an address the program loaded) goes
// to the desktop's browser, which lets the player decide; one a frame or a
// script asks for is refused.
bool WebKitView::OnDecideResponse(WebKitResponsePolicyDecision* decision) {
    if (!IsDownload(decision)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    bool topLevel = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    bool askedFor = topLevel && uri != nullptr && mAskedFor == uri;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    if (topLevel) mHandedOver = true;
    if (askedFor) {
        OpenInDesktopBrowser(uri, "a download");
    } else {
        Trace(u"[MC] A download nobody asked for was refused: %ls%ls", String::FromUtf8(uri ? uri : "").Text(),
              topLevel ? u"" : u" (in a frame)");
    }
    return TRUE;
}

GtkWidget* WebKitView::OnCreate(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (webkit_navigation_action_is_user_gesture(action)) OpenInDesktopBrowser(uri, "a page's new window");
    return nullptr;
}

bool WebKitView::OnScriptDialog(WebKitScriptDialog* dialog) {
    if (SiteFlag(_SITE_SCRIPT_DIALOGS)) return FALSE;
    // Dialogs off: alerts vanish, confirmations answer no, prompts give nothing.
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM);
    return TRUE;
}

void WebKitView::SetSiteFlag(WebSiteFlag flag, bool on) {
    if (!StoreSiteFlag(flag, on)) return;
    // Scroll bars follow at once: the style sheets apply to the shown document too.
    if (flag == _SITE_SCROLL_BARS && mView != nullptr) InstallUserContent();
}

void WebKitView::SetPlacement(HWND host, const RECT& area) {
    WebViewBase::SetPlacement(host, area);
    Follow();
}

void WebKitView::SetVisible(bool visible) {
    WebViewBase::SetVisible(visible);
    Follow();
}

void WebKitView::Follow() {
    if (mView == nullptr) return;
    GtkDesktop* desktop = GtkDesktop::Current();
    GtkWidget* container = desktop != nullptr && IsWindow(mHostWindow) ? desktop->ContainerOf(mHostWindow) : nullptr;
    GtkWidget* widget = GTK_WIDGET(mView);
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (parent != container) {
        if (parent != nullptr) gtk_container_remove(GTK_CONTAINER(parent), widget);
        if (container != nullptr) gtk_fixed_put(GTK_FIXED(container), widget, 0, 0);
        mParent = container;
    }
    if (container == nullptr) return;
    // The area is in the host's client coordinates; the container is the whole top-level window.
    POINT origin{mArea.left, mArea.top};
    RECT top;
    if (!ClientToScreen(mHostWindow, &origin) || !GetWindowRect(GetTopLevel(mHostWindow), &top)) return;
    int x = origin.x - top.left, y = origin.y - top.top;
    int width = std::max(mArea.Width(), 1), height = std::max(mArea.Height(), 1);
    int oldX = 0, oldY = 0, oldWidth = 0, oldHeight = 0;
    gtk_container_child_get(GTK_CONTAINER(container), widget, "x", &oldX, "y", &oldY, nullptr);
    gtk_widget_get_size_request(widget, &oldWidth, &oldHeight);
    if (oldX != x || oldY != y) gtk_fixed_move(GTK_FIXED(container), widget, x, y);
    if (oldWidth != width || oldHeight != height) gtk_widget_set_size_request(widget, width, height);
    bool shown = mVisible && IsWindowVisible(mHostWindow) && mArea.Width() > 0 && mArea.Height() > 0;
    if (gtk_widget_get_visible(widget) != shown) {
        gtk_widget_set_visible(widget, shown);
        // GTK keeps the size it measured before the view was hidden; a view
        // placed smaller meanwhile would keep its former width and lay its
        // page out for it, cut at the window's edge.
        if (shown) gtk_widget_queue_resize(widget);
    }
    // The page has the keyboard while its window has the core's focus.
    desktop->SetKeyWidget(mHostWindow, widget);
}

} // namespace kavex::ui::gtk
