/*
 * Forwards every IWebView call to the engine's view once Realize has supplied one, and before that
 * records each request in WebViewBase state or in the pending-load fields declared here. Realize
 * replays the recorded state to the engine, then the one pending load, and registers this object
 * as the engine's listener and host. Events and external calls then pass through OnWebEvent,
 * Methods and Invoke to the program's listener and host, with this view as the sender. mRealized
 * separates three phases: storing before Realize, forwarding with an engine, and answering as a
 * view with no browser after a null Realize.
 */
#include "ui/DeferredWebView.h"

#include <utility>

namespace kavex::ui {

namespace {

// Realize copies only these flags from the stored values into the engine's view.
constexpr WebSiteFlag _SITE_FLAGS[] = {_SITE_SCROLL_BARS, _SITE_PLUGINS, _SITE_SCRIPT_DIALOGS, _SITE_CONTEXT_MENU};

} // namespace

DeferredWebView::DeferredWebView(HWND host, const RECT& area) : WebViewBase(host, area) {}

// The shared flag goes false before anything else, so a holder of a pointer obtained through
// Alive() sees the view as gone.
DeferredWebView::~DeferredWebView() {
    *mAlive = false;
    // The engine's view goes first; it must not speak to a half-gone view.
    if (mEngineView) {
        mEngineView->SetListener(nullptr);
        mEngineView->SetHost(nullptr);
        mEngineView.reset();
    }
}

void DeferredWebView::Realize(std::unique_ptr<IWebView> view) {
    // A second call returns here, and the view passed to it is destroyed with the argument.
    if (mRealized) return;
    // This is set before the null check, so after a null view Navigate returns _NAVIGATE_NO_VIEW
    // and ShowErrorDocument does nothing.
    mRealized = true;
    mEngineView = std::move(view);
    if (!mEngineView) return;
    IWebView& engine = *mEngineView;
    // The engine gets this object rather than the program's listener, so OnWebEvent can resend
    // each event with this view as its sender.
    if (mListener != nullptr) engine.SetListener(this);
    if (mHost != nullptr) engine.SetHost(this);
    for (WebSiteFlag flag : _SITE_FLAGS) {
        // A flag is written only where the engine's own value differs from the stored one.
        if (engine.SiteFlag(flag) != WebViewBase::SiteFlag(flag)) engine.SetSiteFlag(flag, WebViewBase::SiteFlag(flag));
    }
    if (mBackground) engine.SetBackgroundColor(*mBackground);
    engine.SetPlacement(mHostWindow, mArea);
    engine.SetVisible(mVisible);
    // std::exchange resets mLoad, so the load is replayed only once. Only the last request
    // survives: Navigate(a) followed by ShowErrorDocument(html, b) replays just the error document
    // for b.
    const Load load = std::exchange(mLoad, Load::_NONE);
    if (load == Load::_NAVIGATION) engine.Navigate(mLoadUrl);
    if (load == Load::_ERROR_DOCUMENT) engine.ShowErrorDocument(mErrorHtml, mLoadUrl);
    mLoadUrl = String();
    mErrorHtml.clear();
}

void DeferredWebView::SetListener(IWebViewListener* listener) {
    mListener = listener;
    if (mEngineView) mEngineView->SetListener(listener != nullptr ? this : nullptr);
}

void DeferredWebView::SetHost(IWebHost* host) {
    mHost = host;
    if (mEngineView) mEngineView->SetHost(host != nullptr ? this : nullptr);
}

// The view is realized with a null engine view here, so there is nothing to load into.
int32_t DeferredWebView::Navigate(const String& url) {
    if (mEngineView) return mEngineView->Navigate(url);
    if (mRealized) return _NAVIGATE_NO_VIEW;
    // This replaces any earlier pending load and drops its error HTML.
    mLoad = Load::_NAVIGATION;
    mLoadUrl = url;
    mErrorHtml.clear();
    // The error document shown before is gone with the new navigation.
    mLocation = String();
    mReadyState = _READYSTATE_UNINITIALIZED;
    return _NAVIGATE_DONE;
}

String DeferredWebView::LocationUrl() const {
    return mEngineView ? mEngineView->LocationUrl() : WebViewBase::LocationUrl();
}

WebReadyState DeferredWebView::ReadyState() const {
    return mEngineView ? mEngineView->ReadyState() : WebViewBase::ReadyState();
}

void DeferredWebView::Reload() {
    if (mEngineView) {
        mEngineView->Reload();
        return;
    }
    // The error document stands for its address: loading that again is a
    // navigation to it. A navigation still to start simply stays.
    if (!mRealized && mLoad == Load::_ERROR_DOCUMENT) Navigate(mLoadUrl);
}

void DeferredWebView::Stop() {
    if (mEngineView) {
        mEngineView->Stop();
        return;
    }
    if (mLoad == Load::_NAVIGATION) {
        mLoad = Load::_NONE;
        mLoadUrl = String();
    }
}

void DeferredWebView::ShowErrorDocument(const std::string& html, const String& failedUrl) {
    if (mEngineView) {
        mEngineView->ShowErrorDocument(html, failedUrl);
        return;
    }
    if (mRealized) return;
    mLoad = Load::_ERROR_DOCUMENT;
    mLoadUrl = failedUrl;
    mErrorHtml = html;
    // Shown at once as far as the program can tell, as an engine's view does.
    mLocation = String(failedUrl.View().substr(0, _MAX_LOCATION_LENGTH));
    mReadyState = _READYSTATE_COMPLETE;
}

void DeferredWebView::SetBackgroundColor(uint32_t rgb) {
    if (mEngineView) {
        mEngineView->SetBackgroundColor(rgb);
        return;
    }
    // The optional records that a colour was set at all, so Realize passes on even a colour of 0
    // and leaves the engine's default when none was set.
    mBackground = rgb;
}

void DeferredWebView::SetSiteFlag(WebSiteFlag flag, bool on) {
    if (mEngineView) {
        mEngineView->SetSiteFlag(flag, on);
        return;
    }
    StoreSiteFlag(flag, on);
}

bool DeferredWebView::SiteFlag(WebSiteFlag flag) const {
    return mEngineView ? mEngineView->SiteFlag(flag) : WebViewBase::SiteFlag(flag);
}

bool DeferredWebView::ReadElements(const String& tagName, std::vector<WebElement>* out) {
    if (mEngineView) return mEngineView->ReadElements(tagName, out);
    // With no engine, the caller gets an empty list and false.
    if (out != nullptr) out->clear();
    return false;
}

void DeferredWebView::SetPlacement(HWND host, const RECT& area) {
    // The base copy is updated even when an engine exists, although reads then come from the
    // engine.
    WebViewBase::SetPlacement(host, area);
    if (mEngineView) mEngineView->SetPlacement(host, area);
}

HWND DeferredWebView::HostWindow() const {
    return mEngineView ? mEngineView->HostWindow() : WebViewBase::HostWindow();
}

RECT DeferredWebView::Placement() const { return mEngineView ? mEngineView->Placement() : WebViewBase::Placement(); }

void DeferredWebView::SetVisible(bool visible) {
    WebViewBase::SetVisible(visible);
    if (mEngineView) mEngineView->SetVisible(visible);
}

bool DeferredWebView::IsVisible() const { return mEngineView ? mEngineView->IsVisible() : WebViewBase::IsVisible(); }

// The engine's pointer is ignored so that the listener only ever sees this view.
bool DeferredWebView::OnWebEvent(IWebView*, const WebEvent& event) {
    return mListener != nullptr ? mListener->OnWebEvent(this, event) : false;
}

std::vector<String> DeferredWebView::Methods() const {
    return mHost != nullptr ? mHost->Methods() : std::vector<String>();
}

bool DeferredWebView::Invoke(IWebView*, const WebExternalCall& call, Variable* result) {
    // Without a host the call fails, and result is not touched.
    return mHost != nullptr && mHost->Invoke(this, call, result);
}

} // namespace kavex::ui
