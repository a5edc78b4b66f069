// One view of the WebKitGTK engine (see WebKitEngine.h).
//
// Events: "starts" when the top document's load begins (a cancel stops it
// there), "committed" and "scripts start" when its first answer arrives,
// "complete" when it finished, "error" when it failed (also for an HTTP
// status of 400 and above, as the answer commits). A stopped or replaced
// navigation ends without events. Frames inside the page do not report
// events: WebKitGTK's interface tells the program about the top document only.
#pragma once

#include <map>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "ui/WebViewBase.h"

namespace kavex::ui::gtk {

class WebKitEngine;

class WebKitView : public WebViewBase {
public:
    WebKitView(WebKitEngine* engine, HWND host, const RECT& area);
    ~WebKitView() override;
    bool IsWorking() const { return mView != nullptr; }

    void SetHost(IWebHost* host) override;
    int32_t Navigate(const String& url) override;
    void Reload() override;
    void Stop() override;
    void ShowErrorDocument(const std::string& html, const String& failedUrl) override;
    void SetBackgroundColor(uint32_t rgb) override;
    // Scroll bars follow at once.
    void SetSiteFlag(WebSiteFlag flag, bool on) override;
    bool ReadElements(const String& tagName, std::vector<WebElement>* out) override;
    // The view follows its new place and visibility at once.
    void SetPlacement(HWND host, const RECT& area) override;
    void SetVisible(bool visible) override;

    // Signal handlers.
    void OnLoadChanged(WebKitLoadEvent event);
    void OnLoadFailed(const char* uri, GError* error);
    bool OnDecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    bool OnDecideResponse(WebKitResponsePolicyDecision* decision);
    GtkWidget* OnCreate(WebKitNavigationAction* action);
    bool OnScriptMessage(JSCValue* value, WebKitScriptMessageReply* reply);
    bool OnScriptDialog(WebKitScriptDialog* dialog);
    bool ContextMenuAllowed() const { return SiteFlag(_SITE_CONTEXT_MENU); }
    void OnProcessGone();
    // Follows the host window's place and visibility (the backend calls it
    // whenever the host's top-level window was composed again).
    void Follow();

private:
    struct Snapshot {
        std::vector<int> path;
        std::map<std::string, std::vector<WebElement>> elements;
    };

    bool Fire(WebEventKind kind, const std::string& url, int32_t status, bool* cancel = nullptr);
    void InstallUserContent();
    void FailSoon(const std::string& url, int32_t status);
    void EndFailed(const std::string& url);
    void HandleCall(JSCValue* value, WebKitScriptMessageReply* reply);
    void HandleElements(JSCValue* value);
    void HandleGone(JSCValue* value);

    WebKitEngine* mEngine;
    WebKitWebView* mView = nullptr;
    WebKitUserContentManager* mContent = nullptr;
    GtkWidget* mParent = nullptr;
    std::string mSecret;
    std::vector<std::string> mTags{"param"};

    bool mLoadActive = false; // a load of ours runs and reports events
    bool mLoadFailed = false;
    bool mErrorDocument = false; // the program's error document loads, without events
    // The empty document that starts the view's processes loads, without
    // events; the program's first load waits for its end (see the constructor).
    bool mWarming = false;
    std::function<void()> mAfterWarming;
    void EndWarming();
    // Runs `load` now, or once the empty document has loaded.
    void Load(std::function<void()> load);
    // Ends the program's load that runs or waits, without further events.
    void AbandonLoad();
    bool mCommitted = false;  // a document is there to read
    std::string mAskedFor;    // the last top-level address the player or the program asked for
    bool mHandedOver = false; // the running load went to the desktop as a download
    std::vector<Snapshot> mSnapshots;
};

} // namespace kavex::ui::gtk
