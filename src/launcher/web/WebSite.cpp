#include "launcher/web/WebSite.h"

#include "common/Log.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/WebWindow.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

struct ExternalMethod {
    const char16_t* name;
    int32_t id;
};
constexpr ExternalMethod _EXTERNAL_METHODS[] = {
    {u"getNewMsg", _EXTERNAL_GET_NEW_MSG},
    {u"getGsName", _EXTERNAL_GET_GS_NAME},
    {u"consoleMsg", _EXTERNAL_CONSOLE_MSG},
    {u"ismc", _EXTERNAL_ISMC},
};

PageEventObserver gPageEventObserver = nullptr;

// The first argument of a name or text call. A page that leaves it out or
// passes something other than a string gets a failed call instead of a
// message carrying text it never gave.
bool FirstTextArgument(const WebExternalCall& call, String* text) {
    if (call.arguments.empty()) {
        Trace(u"[MC] window.external.%ls called without its argument", call.method.Text());
        return false;
    }
    if (call.arguments[0].TypeCode() != Variable::_TYPE_TEXT) {
        Trace(u"[MC] window.external.%ls needs a string argument", call.method.Text());
        return false;
    }
    *text = call.arguments[0].GetText();
    return true;
}

} // namespace

void setPageEventObserver(PageEventObserver observer) { gPageEventObserver = observer; }

int32_t externalMethodId(const String& name) {
    for (const ExternalMethod& method : _EXTERNAL_METHODS) {
        if (name == method.name) return method.id;
    }
    return 0;
}

WebSite::WebSite(HWND window, std::unique_ptr<IWebView> view) : mWindow(window), mView(std::move(view)) {
    mView->SetListener(this);
    mView->SetHost(this);
}

WebSite::~WebSite() {
    mView->SetListener(nullptr);
    mView->SetHost(nullptr);
    mView->Stop();
}

void WebSite::SetFlag(WebSiteFlag flag, bool on) { mView->SetSiteFlag(flag, on); }
bool WebSite::Flag(WebSiteFlag flag) const { return mView->SiteFlag(flag); }

bool WebSite::OnWebEvent(IWebView*, const WebEvent& event) {
    // The page's rules are about its top document. Frames report the same
    // events; passing them on would hide a page whenever one of its frames
    // navigated after the page was ready.
    if (event.frame) return false;
    // Held calls belong to the document that made them.
    if (event.kind == _WEB_NAVIGATION_COMMITTED) {
        mHeldName = false;
        mHeldNameText = String();
        mHeldNewMessage = false;
    }
    if (gPageEventObserver != nullptr) gPageEventObserver(event);
    SendMessage(mWindow, WM_USER + UINT(event.kind), 0, reinterpret_cast<LPARAM>(&event));
    return false;
}

std::vector<String> WebSite::Methods() const {
    std::vector<String> names;
    for (const ExternalMethod& method : _EXTERNAL_METHODS) names.emplace_back(method.name);
    return names;
}

bool WebSite::Invoke(IWebView*, const WebExternalCall& call, Variable* result) {
    // The calls go to the page's top-level window: the IM and video windows
    // handle them themselves, pages inside the main window reach the host
    // message handler, and the login pop-up ignores them.
    HWND topLevel = GetTopLevel(mWindow);
    String text;
    switch (externalMethodId(call.method)) {
    case _EXTERNAL_ISMC:
        if (result == nullptr) return false;
        result->SetBool(true);
        return true;
    case _EXTERNAL_GET_NEW_MSG:
        if (HoldsItsCalls()) {
            mHeldNewMessage = true;
            return true;
        }
        SendMessage(topLevel, WM_MC_NEWMSG, 0, 0);
        return true;
    case _EXTERNAL_GET_GS_NAME:
        if (!FirstTextArgument(call, &text)) return false;
        if (HoldsItsCalls()) {
            mHeldName = true;
            mHeldNameText = text;
            return true;
        }
        SendMessage(topLevel, WM_MC_GSNAME, reinterpret_cast<WPARAM>(text.Text()), 1);
        return true;
    case _EXTERNAL_CONSOLE_MSG:
        if (!FirstTextArgument(call, &text)) return false;
        SendMessage(topLevel, WM_MC_WEBLOG, reinterpret_cast<WPARAM>(text.Text()), 0);
        return true;
    default:
        return false;
    }
}

bool WebSite::HoldsItsCalls() const {
    if (GetTopLevel(mWindow) != mWindow) return false;
    const WebWindow* window = webWindowFromHandle(mWindow);
    return window != nullptr && window->mType == WebWindow::_TYPE_POPUP;
}

void WebSite::DeliverHeldCalls() {
    if (HoldsItsCalls() || (!mHeldName && !mHeldNewMessage)) return;
    HWND topLevel = GetTopLevel(mWindow);
    if (topLevel == nullptr || topLevel == mWindow) return;
    Trace(u"[MC] Calls of the page made before it moved: name %d, new message %d", mHeldName ? 1 : 0,
          mHeldNewMessage ? 1 : 0);
    const String name = mHeldNameText;
    const bool sendName = mHeldName, sendNewMessage = mHeldNewMessage;
    mHeldName = false;
    mHeldNameText = String();
    mHeldNewMessage = false;
    if (sendName) SendMessage(topLevel, WM_MC_GSNAME, reinterpret_cast<WPARAM>(name.Text()), 1);
    if (sendNewMessage) SendMessage(topLevel, WM_MC_NEWMSG, 0, 0);
}

} // namespace kavex
