// What every web view keeps alike, whichever engine draws its pages: the
// listener and the host of `window.external`, the window and area it is
// placed in, whether it is shown, the four site flags, the location and
// the ready state. The engines' views (ui/gtk/WebKitView.h,
// ui/headless/HeadlessWebView.h) add their navigation and their events.
#pragma once

#include <cstddef>
#include <memory>

#include "ui/WebEngine.h"

namespace kavex::ui {

class WebViewBase : public IWebView {
public:
    // The longest location a view reports; a longer address is cut there.
    static constexpr size_t _MAX_LOCATION_LENGTH = 1024;

    WebViewBase(const WebViewBase&) = delete;
    WebViewBase& operator=(const WebViewBase&) = delete;

    void SetListener(IWebViewListener* listener) override { mListener = listener; }
    String LocationUrl() const override { return mLocation; }
    WebReadyState ReadyState() const override { return mReadyState; }
    // Stores the flag; an engine that must apply it at once also does that.
    void SetSiteFlag(WebSiteFlag flag, bool on) override { StoreSiteFlag(flag, on); }
    bool SiteFlag(WebSiteFlag flag) const override;
    // Stores the place; an engine that shows the view itself also follows it.
    void SetPlacement(HWND host, const RECT& area) override {
        mHostWindow = host;
        mArea = area;
    }
    HWND HostWindow() const override { return mHostWindow; }
    RECT Placement() const override { return mArea; }
    void SetVisible(bool visible) override { mVisible = visible; }
    bool IsVisible() const override { return mVisible; }

protected:
    WebViewBase(HWND host, const RECT& area) : mHostWindow(host), mArea(area) {}

    // True when the flag is one of the four and changed.
    bool StoreSiteFlag(WebSiteFlag flag, bool on);
    bool ScrollBarsShown() const { return mFlags[0]; }

    IWebViewListener* mListener = nullptr;
    IWebHost* mHost = nullptr;
    HWND mHostWindow;
    RECT mArea;
    bool mVisible = false;
    String mLocation;
    WebReadyState mReadyState = _READYSTATE_UNINITIALIZED;
    // Cleared by the view's destructor, so that work queued for a view that
    // went away (timers, answers, events on their way) finds it gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);

private:
    // Scroll bars, plug-ins, script dialogs, context menu: all on at first.
    bool mFlags[4] = {true, true, true, true};
};

} // namespace kavex::ui
