// The site of one browser window: it owns the engine's view, sends the
// view's navigation events to the window as messages and is the
// `window.external` object of every document and frame of the page.
//
// `window.external` has four methods (names case-sensitive):
//   "getNewMsg"()        WM_MC_NEWMSG (0, 0) to the page's top-level window
//   "getGsName"(name)    WM_MC_GSNAME (name, 1) to the top-level window
//   "consoleMsg"(text)   WM_MC_WEBLOG (text, 0) to the top-level window
//   "ismc"()             true: the page runs inside the micro-client
// A name or text call without its argument, or with an argument that is not
// a string, fails in the page's script and sends nothing.
//
// A pop-up page (the login page) is its own top-level window, and nothing
// there shows a server name or a new-message blink. The game page is still
// such a pop-up when its document gets ready on the first entry, and moves
// into the main window only once the game starts; so a pop-up keeps the
// last name and the new-message call of its document, and they go to the
// window that holds the page when it is moved there (DeliverHeldCalls).
#pragma once

#include <memory>

#include "common/String.h"

#include "ui/WebEngine.h"
#include "ui/WinTypes.h"

namespace kavex {

// Dispatch ids of the `window.external` methods.
inline constexpr int32_t _EXTERNAL_GET_NEW_MSG = 8000;
inline constexpr int32_t _EXTERNAL_GET_GS_NAME = 8001;
inline constexpr int32_t _EXTERNAL_CONSOLE_MSG = 8002;
inline constexpr int32_t _EXTERNAL_ISMC = 8003;

// The dispatch id of a method name, or 0 for a name the object does not have.
int32_t externalMethodId(const String& name);

// Sees every event of a page's top document before its window does (the
// unattended runs' reports); null, the default, for none.
using PageEventObserver = void (*)(const ui::WebEvent& event);
void setPageEventObserver(PageEventObserver observer);

class WebSite : public ui::IWebViewListener, public ui::IWebHost {
public:
    WebSite(ui::HWND window, std::unique_ptr<ui::IWebView> view);
    ~WebSite() override;
    WebSite(const WebSite&) = delete;
    WebSite& operator=(const WebSite&) = delete;

    ui::IWebView* View() const { return mView.get(); }
    ui::HWND Window() const { return mWindow; }

    // The four site flags, kept here and given to the view.
    void SetFlag(ui::WebSiteFlag flag, bool on);
    bool Flag(ui::WebSiteFlag flag) const;

    bool OnWebEvent(ui::IWebView* view, const ui::WebEvent& event) override;
    std::vector<String> Methods() const override;
    bool Invoke(ui::IWebView* view, const ui::WebExternalCall& call, Variable* result) override;

    // Sends the calls the page made while it was a pop-up of its own to the
    // top-level window that holds it now; nothing while it is still alone.
    void DeliverHeldCalls();

private:
    bool HoldsItsCalls() const;

    ui::HWND mWindow;
    std::unique_ptr<ui::IWebView> mView;
    bool mHeldName = false;
    String mHeldNameText;
    bool mHeldNewMessage = false;
};

} // namespace kavex
