// A view whose engine view comes later.
//
// Making the desktop engine's first view is the most expensive thing a start
// does: its libraries, its first context (which brings up the display's
// graphics driver) and its web process. Start-up hands out these views
// instead while the launcher window is still to be shown, and gives each its
// engine view once the window is on the screen.
//
// Until then the view keeps what is asked of it: listener and host, place and
// visibility, the four site flags, the background colour, and the last load
// asked for (a navigation or an error document; a stop drops a navigation).
// It reads as a view that has loaded nothing: no location, not ready, no
// elements. Realize gives it the engine's view and hands that everything
// kept, in this order: listener and host, flags, background, place,
// visibility, the load. From then on every call goes to the engine's view,
// and its events and `window.external` calls reach the listener and the host
// as this view's own, so the program only ever sees one view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/WebViewBase.h"

namespace kavex::ui {

class DeferredWebView final : public WebViewBase, private IWebViewListener, private IWebHost {
public:
    DeferredWebView(HWND host, const RECT& area);
    ~DeferredWebView() override;

    // Hands over to the engine's view. Null (the engine could not make one)
    // leaves a view with no browser behind it: it loads nothing and its
    // navigations fail as such a view's do. Only the first call counts.
    void Realize(std::unique_ptr<IWebView> view);
    bool IsRealized() const { return mRealized; }
    // The engine's view once realized, else null.
    IWebView* Engine() const { return mEngineView.get(); }
    // False once the view is gone; for whoever keeps a list of views to realize.
    std::weak_ptr<bool> Alive() const { return mAlive; }

    void SetListener(IWebViewListener* listener) override;
    void SetHost(IWebHost* host) override;
    int32_t Navigate(const String& url) override;
    String LocationUrl() const override;
    WebReadyState ReadyState() const override;
    void Reload() override;
    void Stop() override;
    void ShowErrorDocument(const std::string& html, const String& failedUrl) override;
    void SetBackgroundColor(uint32_t rgb) override;
    void SetSiteFlag(WebSiteFlag flag, bool on) override;
    bool SiteFlag(WebSiteFlag flag) const override;
    bool ReadElements(const String& tagName, std::vector<WebElement>* out) override;
    void SetPlacement(HWND host, const RECT& area) override;
    HWND HostWindow() const override;
    RECT Placement() const override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;

private:
    enum class Load { _NONE, _NAVIGATION, _ERROR_DOCUMENT };

    // The engine's view speaks to this view, which speaks for it.
    bool OnWebEvent(IWebView* view, const WebEvent& event) override;
    std::vector<String> Methods() const override;
    bool Invoke(IWebView* view, const WebExternalCall& call, Variable* result) override;

    bool mRealized = false;
    std::unique_ptr<IWebView> mEngineView;
    std::optional<uint32_t> mBackground;
    Load mLoad = Load::_NONE;
    String mLoadUrl;
    std::string mErrorHtml;
};

} // namespace kavex::ui
