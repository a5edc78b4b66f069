// The web-engine interface: embedded browser views for the program's pages.
//
// A view shows one page inside a child area of a window. It navigates, tells
// its listener about every navigation through five events, answers the
// page's `window.external` calls through a host object, and lets the program
// read name/value attributes of elements out of the document and its frames.
// The engine owns the cookie store that all views share.
//
// Two engines implement it. The headless engine (ui/headless) fetches pages
// over HTTP and parses the little HTML the program needs; tests and automation
// use it. The desktop engine runs WebKitGTK: a user script injected into every
// frame at document start defines `window.external` and posts calls to a
// script message handler; answers that a WebKit process gives asynchronously
// (element snapshots, cookies) are cached so the synchronous reads below
// answer from the last snapshot and start a new one. Callers that wait for
// something (the game parameters) therefore poll from the message pump.
//
// Threads: every call and every event happens on the user-interface thread.
// CookiesFor alone may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/String.h"
#include "common/Variable.h"
#include "transfer/CookieSource.h"
#include "ui/WinTypes.h"

namespace kavex::ui {

class IWebView;

// The five navigation events. Their numbers are those of the classic browser
// control's event interface, so a window receives event N as message
// WM_USER + N (1274, 1276, 1283, 1295, 1314).
enum WebEventKind : int32_t {
    _WEB_NAVIGATION_STARTS = 250,    // may be cancelled by the listener
    _WEB_NAVIGATION_COMMITTED = 252, // the first answer arrived; the URL is now the location
    _WEB_DOCUMENT_COMPLETE = 259,    // this document (and for the top, every frame) is loaded
    _WEB_NAVIGATION_ERROR = 271,     // the navigation failed; no commit and no completion follow
    _WEB_SCRIPTS_START = 290,        // the document's scripts are about to run
};

// The status of a navigation error: an HTTP status (400 and above) when the
// server answered with one, otherwise one of these.
enum WebErrorStatus : int32_t {
    _WEB_STATUS_CONNECT_FAILED = -1,     // refused, unreachable or no such host
    _WEB_STATUS_TIMEOUT = -2,            // no complete answer in the engine's time limit
    _WEB_STATUS_REDIRECT_REFUSED = -3,   // redirect to a scheme other than http or https
    _WEB_STATUS_UNSUPPORTED_SCHEME = -4, // the address itself is not http, https or about:blank
    _WEB_STATUS_TOO_MANY_REDIRECTS = -5,
    _WEB_STATUS_TRANSFER_FAILED = -6,    // any other transport failure, or a document too large
};

// The classic ready states; a document is complete at 4.
enum WebReadyState : int32_t {
    _READYSTATE_UNINITIALIZED = 0,
    _READYSTATE_LOADING = 1,
    _READYSTATE_LOADED = 2,
    _READYSTATE_INTERACTIVE = 3,
    _READYSTATE_COMPLETE = 4,
};

// Site flags, named by the letters the program's scripts use for them. All
// are on when a view is created.
enum WebSiteFlag : char16_t {
    _SITE_SCROLL_BARS = u's',
    _SITE_PLUGINS = u'a',        // plug-ins (and their downloads) may run
    _SITE_SCRIPT_DIALOGS = u'm', // alert, confirm and prompt show dialogs
    _SITE_CONTEXT_MENU = u'c',
};

// Results of IWebView::Navigate.
enum WebNavigateResult : int32_t {
    _NAVIGATE_DONE = 0,
    _NAVIGATE_NO_VIEW = -1, // the view has no working browser behind it
};

struct WebEvent {
    WebEventKind kind = _WEB_NAVIGATION_STARTS;
    // The address of the document the event is about: the requested address
    // for "starts" and "error", the final one (after redirects) otherwise.
    String url;
    // True when the event is about a frame inside the page; frames report
    // the same five events as the top document.
    bool frame = false;
    // Navigation errors only: see WebErrorStatus.
    int32_t status = 0;
};

class IWebViewListener {
public:
    virtual ~IWebViewListener() = default;
    // Returns true to cancel a navigation (only for _WEB_NAVIGATION_STARTS;
    // the value is ignored for the other events). A listener may navigate,
    // stop or hide the view from inside an event, but must not destroy it.
    virtual bool OnWebEvent(IWebView* view, const WebEvent& event) = 0;
};

// One call of a page's script on `window.external`.
struct WebExternalCall {
    String method;
    // The arguments as the page gave them: text, numbers, booleans; a missing
    // argument is simply not in the list, null and undefined are type none.
    std::vector<Variable> arguments;
    // The document that called: the page itself or one of its frames.
    String documentUrl;
    bool frame = false;
};

// The `window.external` object of every document and frame of a view.
class IWebHost {
public:
    virtual ~IWebHost() = default;
    // The method names the object has (case-sensitive). Pages see exactly
    // these; calling any other name fails in the page's script.
    virtual std::vector<String> Methods() const = 0;
    // Answers one call. `result` starts as type none (no result). Returns
    // false when the call fails (missing arguments): the page's script then
    // sees an exception. An engine whose script bridge is asynchronous gives
    // the page the result of the previous call of the same method, which is
    // exact for constant answers such as "ismc".
    virtual bool Invoke(IWebView* view, const WebExternalCall& call, Variable* result) = 0;
};

// The attributes "name" and "value" of one element. `nameIsText` is false
// when the element has no name attribute (the attribute is then not a
// string); a missing value reads as the empty text.
struct WebElement {
    String name;
    String value;
    bool nameIsText = false;
};

class IWebView {
public:
    virtual ~IWebView() = default;

    // Neither is owned; both must outlive the view or be replaced by null first.
    virtual void SetListener(IWebViewListener* listener) = 0;
    virtual void SetHost(IWebHost* host) = 0;

    // Starts a navigation of the top document; the events follow from the
    // message pump, never from inside this call. Any navigation still running
    // is abandoned without further events.
    virtual int32_t Navigate(const String& url) = 0;
    // The address of the document shown now (after redirects), at most 1024
    // characters; empty before the first commit.
    virtual String LocationUrl() const = 0;
    virtual WebReadyState ReadyState() const = 0;
    bool IsDocumentComplete() const { return ReadyState() == _READYSTATE_COMPLETE; }
    // Loads the current address again, with the same events as a navigation.
    virtual void Reload() = 0;
    // Abandons the running navigation, if any; no more events come for it.
    virtual void Stop() = 0;

    // Shows this HTML document in place of a top document that failed to
    // load from `failedUrl`, as a browser shows its error page there: no
    // events, the location stays the failed address, the document has no
    // `window.external`, and the next navigation (a retry) replaces it as
    // usual. Ends a running navigation first.
    virtual void ShowErrorDocument(const std::string& html, const String& failedUrl) = 0;

    // The colour (0xRRGGBB) the view shows where the page draws nothing,
    // and before the page's first paint, so that a loading page never
    // flashes white over the skin.
    virtual void SetBackgroundColor(uint32_t rgb) = 0;

    virtual void SetSiteFlag(WebSiteFlag flag, bool on) = 0;
    virtual bool SiteFlag(WebSiteFlag flag) const = 0;

    // The elements with this tag name (ASCII case ignored) of the top
    // document and then, depth first, of the first five frames of each
    // document, in document order. False when there is no document yet.
    virtual bool ReadElements(const String& tagName, std::vector<WebElement>* out) = 0;

    // The view fills `area` (client coordinates of `host`), shown or not.
    virtual void SetPlacement(HWND host, const RECT& area) = 0;
    virtual HWND HostWindow() const = 0;
    virtual RECT Placement() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
};

// The engine behind all views. It is also the cookie store that the server
// information request reads (install it with SetCookieSource).
class IWebEngine : public ICookieSource {
public:
    ~IWebEngine() override = default;
    virtual const char* Name() const = 0;
    // A new view, hidden, placed in `host`; null when the engine cannot make one.
    virtual std::unique_ptr<IWebView> CreateView(HWND host, const RECT& area) = 0;
    // Delivers what became due on other threads (finished fetches) as events.
    // Whoever runs the pump calls it while HasPendingWork is true; returns
    // how many pieces of work it handled. Engines that run on the desktop's
    // own loop return 0.
    virtual uint32_t DispatchPending() = 0;
    // True while DispatchPending has work to deliver now or later (fetches
    // still running, views with events due). Engines that run on the
    // desktop's own loop never have any.
    virtual bool HasPendingWork() const = 0;
    // `wake` is called whenever new pending work appears: on the
    // user-interface thread when the work starts, and from other threads when
    // it becomes due. Engines without pending work never call it.
    virtual void SetDispatchWake(std::function<void()> wake) = 0;
    // "name=value; ..." of the cookies a request to `url` would carry,
    // HTTP-only ones included; empty for none. Any thread.
    String CookiesFor(const String& url) override = 0;
};

} // namespace kavex::ui
