// One view of the headless web engine (see HeadlessWebEngine.h for the
// event order and what pages may contain).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/WebViewBase.h"
#include "ui/headless/HtmlDocument.h"
#include "ui/headless/PageFetch.h"

namespace kavex::ui {

class HeadlessWebEngine;

// What became of one `window.external` call of a page (tests read these).
struct ExternalCallRecord {
    WebExternalCall call;
    bool ok = false; // false: unknown method, no host, or the host refused
    Variable result;
};

class HeadlessWebView : public WebViewBase {
public:
    // Frames are loaded three levels deep at most and a page loads at most
    // this many documents, so that a page framing itself still ends.
    static constexpr int _MAX_FRAMES_PER_DOCUMENT = 5;
    static constexpr int _MAX_FRAME_DEPTH = 3;
    static constexpr int _MAX_DOCUMENTS = 32;

    HeadlessWebView(HeadlessWebEngine* engine, HWND host, const RECT& area);
    ~HeadlessWebView() override;

    void SetHost(IWebHost* host) override { mHost = host; }
    int32_t Navigate(const String& url) override;
    void Reload() override;
    void Stop() override;
    void ShowErrorDocument(const std::string& html, const String& failedUrl) override;
    void SetBackgroundColor(uint32_t rgb) override { mBackground = rgb; }
    uint32_t BackgroundColor() const { return mBackground; }
    bool ReadElements(const String& tagName, std::vector<WebElement>* out) override;

    const std::vector<ExternalCallRecord>& ExternalCalls() const { return mExternalCalls; }

    // From the engine, on the user-interface thread.
    void RunDue();
    void OnFetchDone(uint64_t serial, const PageFetchResult& result);

private:
    struct DocNode {
        std::string requestUrl;
        std::string url; // final address once loaded
        bool frame = false;
        int depth = 0;
        DocNode* parent = nullptr;
        HtmlDocument html;
        std::vector<std::string> frameUrls;
        size_t nextFrame = 0;
        std::vector<std::unique_ptr<DocNode>> children;
    };

    // Delivers one event; false when the navigation it belongs to is over
    // (the listener navigated, stopped, or the view went away meanwhile).
    bool Fire(WebEventKind kind, const std::string& url, bool frame, int32_t status, bool* cancel = nullptr);
    bool StillCurrent(const std::shared_ptr<bool>& alive, uint64_t generation) const;
    void Abandon();
    void Retire(std::unique_ptr<DocNode> node);

    void Begin(DocNode* node);
    void Loaded(DocNode* node, const std::string& body, const std::string& finalUrl);
    void Failed(DocNode* node, int32_t status);
    void ContinueFrames(DocNode* node);
    bool RunExternalScripts(DocNode* node);
    void CollectElements(const DocNode* node, const std::string& tag, std::vector<WebElement>* out) const;

    HeadlessWebEngine* mEngine;
    uint32_t mBackground = 0xFFFFFF;
    uint64_t mGeneration = 0;

    bool mHasPending = false;
    std::string mPendingUrl;
    std::unique_ptr<DocNode> mPendingRoot; // the navigation before its commit
    std::unique_ptr<DocNode> mCurrent;     // the committed document tree
    std::vector<std::unique_ptr<DocNode>> mRetired;
    int mFiring = 0;
    int mDocuments = 0;
    uint64_t mActiveFetch = 0;
    DocNode* mActiveNode = nullptr;

    std::vector<ExternalCallRecord> mExternalCalls;
};

} // namespace kavex::ui
