/*
 * Runs one view's navigation on the pump's thread as a chain of calls. Navigate only records the
 * address; the engine later calls RunDue, which builds the root document and hands it to Begin.
 * Begin fires the start event, then fails the document, loads it without the network, or starts a
 * fetch whose result comes back through OnFetchDone to Failed or Loaded. Loaded commits, runs the
 * page's external calls and hands over to ContinueFrames, which starts one frame at a time through
 * Begin and fires complete for a document once its frames are done. A listener may navigate or
 * destroy the view during any event. So each step checks the shared `mAlive` flag and
 * `mGeneration`, which Abandon bumps, and stops when either changed. Documents replaced meanwhile
 * are retired and freed only when `mFiring` shows no delivery under way.
 */
#include "ui/headless/HeadlessWebView.h"

#include <algorithm>

#include "common/Log.h"
#include "ui/headless/ExternalScript.h"
#include "ui/headless/HeadlessWebEngine.h"

namespace kavex::ui {

namespace {

constexpr const char* _BLANK_PAGE = "about:blank";

// Lowers A–Z only; other bytes, including those of UTF-8 sequences, stay as they are.
std::string AsciiLower(std::string text) {
    for (char& c : text) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

} // namespace

HeadlessWebView::HeadlessWebView(HeadlessWebEngine* engine, HWND host, const RECT& area)
    : WebViewBase(host, area), mEngine(engine) {}

// Clears the shared flag first, so a Fire or script run still on the stack returns without
// touching this object.
HeadlessWebView::~HeadlessWebView() {
    *mAlive = false;
    Abandon();
    mEngine->RemoveView(this);
}

// Nothing fires here. The engine calls RunDue on a later dispatch, and a second Navigate before
// then only replaces the pending address.
int32_t HeadlessWebView::Navigate(const String& url) {
    Abandon();
    mPendingUrl = url.ToUtf8();
    mHasPending = true;
    mReadyState = _READYSTATE_LOADING;
    mEngine->ScheduleView(this);
    return _NAVIGATE_DONE;
}

void HeadlessWebView::Reload() {
    if (!mLocation.IsEmpty()) {
        Navigate(mLocation);
    }
}

// Whether a load was under way has to be read before Abandon clears the pending address and the
// fetch. No event fires for the stop.
void HeadlessWebView::Stop() {
    bool loading = mHasPending || mActiveFetch != 0 || mReadyState == _READYSTATE_LOADING ||
                   mReadyState == _READYSTATE_INTERACTIVE;
    Abandon();
    if (loading) {
        // The document already committed stays; a navigation stopped before
        // its commit leaves the previous document in place.
        mReadyState = mCurrent ? _READYSTATE_COMPLETE : _READYSTATE_UNINITIALIZED;
    }
}

// Bumping the generation makes every chain of this navigation that is still running see
// StillCurrent fail and stop.
void HeadlessWebView::Abandon() {
    ++mGeneration;
    mHasPending = false;
    if (mActiveFetch != 0) {
        mEngine->CancelFetch(mActiveFetch);
        mActiveFetch = 0;
    }
    mActiveNode = nullptr;
}

void HeadlessWebView::Retire(std::unique_ptr<DocNode> node) {
    // A listener may still run inside an event about one of these documents;
    // they are freed once no event is being delivered.
    if (node) {
        mRetired.push_back(std::move(node));
    }
}

// Replaces both the pending and the current document without firing events; the location is cut to
// _MAX_LOCATION_LENGTH.
void HeadlessWebView::ShowErrorDocument(const std::string& html, const String& failedUrl) {
    Abandon();
    Retire(std::move(mPendingRoot));
    Retire(std::move(mCurrent));
    auto node = std::make_unique<DocNode>();
    node->requestUrl = failedUrl.ToUtf8();
    node->url = node->requestUrl;
    node->html = ParseHtml(html);
    mCurrent = std::move(node);
    mLocation = String(failedUrl.View().substr(0, _MAX_LOCATION_LENGTH));
    mReadyState = _READYSTATE_COMPLETE;
}

bool HeadlessWebView::StillCurrent(const std::shared_ptr<bool>& alive, uint64_t generation) const {
    return *alive && mGeneration == generation;
}

// Returns false when the view was destroyed during the call (then no member is touched, `mFiring`
// included) or was navigated since. `cancel` is written only when a listener exists.
bool HeadlessWebView::Fire(WebEventKind kind, const std::string& url, bool frame, int32_t status, bool* cancel) {
    std::shared_ptr<bool> alive = mAlive;
    uint64_t generation = mGeneration;
    if (mListener != nullptr) {
        WebEvent event;
        event.kind = kind;
        event.url = String::FromUtf8(url);
        event.frame = frame;
        event.status = status;
        ++mFiring;
        bool cancelled = mListener->OnWebEvent(this, event);
        if (!*alive) {
            return false;
        }
        --mFiring;
        if (cancel != nullptr) {
            *cancel = cancelled;
        }
    }
    return StillCurrent(alive, generation);
}

// Frees retired documents only when no delivery is in progress, then starts the pending
// navigation, if any, as a fresh root counted as the first document.
void HeadlessWebView::RunDue() {
    if (mFiring == 0) {
        mRetired.clear();
    }
    if (!mHasPending) {
        return;
    }
    mHasPending = false;
    Retire(std::move(mPendingRoot));
    mPendingRoot = std::make_unique<DocNode>();
    mPendingRoot->requestUrl = mPendingUrl;
    mDocuments = 1;
    Begin(mPendingRoot.get());
}

void HeadlessWebView::Begin(DocNode* node) {
    bool cancel = false;
    if (!Fire(_WEB_NAVIGATION_STARTS, node->requestUrl, node->frame, 0, &cancel)) {
        return;
    }
    // A cancelled frame is skipped and its parent moves on to its next frame. A cancelled top
    // navigation drops the pending root and leaves the previous document and its state in place.
    if (cancel) {
        if (node->frame) {
            ContinueFrames(node->parent);
        } else {
            Retire(std::move(mPendingRoot));
            mReadyState = mCurrent ? _READYSTATE_COMPLETE : _READYSTATE_UNINITIALIZED;
        }
        return;
    }
    int32_t forced = mEngine->ForcedFailure(node->requestUrl);
    if (forced != 0) {
        Failed(node, forced);
        return;
    }
    if (node->requestUrl == _BLANK_PAGE) {
        Loaded(node, std::string(), node->requestUrl);
        return;
    }
    std::string absolute;
    std::string scheme;
    // The request address is resolved with no base, so a relative or unparsable one fails like a
    // foreign scheme.
    if (!ResolveUrl(std::string(), node->requestUrl, &absolute, &scheme) || (scheme != "http" && scheme != "https")) {
        Failed(node, _WEB_STATUS_UNSUPPORTED_SCHEME);
        return;
    }
    mActiveNode = node;
    mActiveFetch = mEngine->StartFetch(this, absolute);
}

void HeadlessWebView::OnFetchDone(uint64_t serial, const PageFetchResult& result) {
    // A result for a fetch this view no longer waits for, such as one replaced by a newer
    // navigation, is ignored.
    if (serial != mActiveFetch || mActiveNode == nullptr) {
        return;
    }
    DocNode* node = mActiveNode;
    mActiveFetch = 0;
    mActiveNode = nullptr;
    if (mFiring == 0) {
        mRetired.clear();
    }
    if (result.cancelled) {
        return;
    }
    if (!result.ok) {
        Failed(node, result.status);
        return;
    }
    Loaded(node, result.body, result.finalUrl);
}

// For the top document the pending root becomes current and the state complete before the error
// event, so a listener already sees the final state. A frame only records its address and lets its
// parent continue.
void HeadlessWebView::Failed(DocNode* node, int32_t status) {
    node->url = node->requestUrl;
    if (!node->frame) {
        // The failed address becomes the location with an empty document, as
        // a browser shows its error page there; the navigation is over.
        Retire(std::move(mCurrent));
        mCurrent = std::move(mPendingRoot);
        mLocation = String::FromUtf8(node->requestUrl.substr(0, _MAX_LOCATION_LENGTH));
        mReadyState = _READYSTATE_COMPLETE;
    }
    if (!Fire(_WEB_NAVIGATION_ERROR, node->requestUrl, node->frame, status)) {
        return;
    }
    if (node->frame) {
        ContinueFrames(node->parent);
    }
}

void HeadlessWebView::Loaded(DocNode* node, const std::string& body, const std::string& finalUrl) {
    node->url = finalUrl;
    node->html = ParseHtml(body);
    // Frame addresses resolve against the final address after redirects. Only the first
    // _MAX_FRAMES_PER_DOCUMENT sources are kept.
    for (const std::string& source : node->html.FrameSources()) {
        if (node->frameUrls.size() >= static_cast<size_t>(_MAX_FRAMES_PER_DOCUMENT)) {
            break;
        }
        std::string target;
        std::string scheme;
        if (source == _BLANK_PAGE) {
            node->frameUrls.push_back(source);
        } else if (ResolveUrl(finalUrl, source, &target, &scheme)) {
            node->frameUrls.push_back(target);
        } else {
            // An address that cannot even be parsed still makes a frame, which then fails.
            node->frameUrls.push_back(source);
        }
    }
    // The top document commits (becomes current, with location and interactive state) before its
    // committed event fires. It reaches complete only after all its frames in ContinueFrames.
    if (!node->frame) {
        Retire(std::move(mCurrent));
        mCurrent = std::move(mPendingRoot);
        mLocation = String::FromUtf8(finalUrl.substr(0, _MAX_LOCATION_LENGTH));
        mReadyState = _READYSTATE_INTERACTIVE;
    }
    if (!Fire(_WEB_NAVIGATION_COMMITTED, finalUrl, node->frame, 0)) {
        return;
    }
    if (!Fire(_WEB_SCRIPTS_START, finalUrl, node->frame, 0)) {
        return;
    }
    if (!RunExternalScripts(node)) {
        return;
    }
    ContinueFrames(node);
}

// Starts the node's next frame if the depth, per-document and total document limits allow. That
// frame later calls back here with this node as parent. With none left, it fires complete for the
// node and climbs to the parent. With two frames, frame 0 starts, its completion starts frame 1,
// and frame 1's completion fires the parent's complete.
void HeadlessWebView::ContinueFrames(DocNode* node) {
    if (node->depth < _MAX_FRAME_DEPTH && node->nextFrame < node->frameUrls.size() && mDocuments < _MAX_DOCUMENTS) {
        auto child = std::make_unique<DocNode>();
        child->requestUrl = node->frameUrls[node->nextFrame++];
        child->frame = true;
        child->depth = node->depth + 1;
        child->parent = node;
        DocNode* raw = child.get();
        node->children.push_back(std::move(child));
        ++mDocuments;
        Begin(raw);
        return;
    }
    if (!node->frame) {
        mReadyState = _READYSTATE_COMPLETE;
    }
    if (!Fire(_WEB_DOCUMENT_COMPLETE, node->url, node->frame, 0)) {
        return;
    }
    if (node->parent != nullptr) {
        ContinueFrames(node->parent);
    }
}

// The host's method list is read once per document. Names not in it are recorded but never
// invoked. Returns false when the view was destroyed or navigated during a call, so Loaded stops.
bool HeadlessWebView::RunExternalScripts(DocNode* node) {
    std::shared_ptr<bool> alive = mAlive;
    uint64_t generation = mGeneration;
    std::vector<String> methods;
    if (mHost != nullptr) {
        methods = mHost->Methods();
    }
    for (const std::string& script : node->html.ExternalScripts()) {
        std::vector<ExternalScriptCall> calls;
        size_t errorOffset = 0;
        if (!ParseExternalScript(script, &calls, &errorOffset)) {
            // Script errors are the page's business: noted, never shown, and
            // the page goes on.
            String offset = String::FromUtf8(std::to_string(errorOffset));
            Trace(u"[MC] Page script syntax error at offset %ls, script skipped", offset.Text());
            continue;
        }
        for (ExternalScriptCall& parsed : calls) {
            ExternalCallRecord record;
            record.call.method = parsed.method;
            record.call.arguments = std::move(parsed.arguments);
            record.call.documentUrl = String::FromUtf8(node->url);
            record.call.frame = node->frame;
            bool known = std::find(methods.begin(), methods.end(), record.call.method) != methods.end();
            if (known && mHost != nullptr) {
                // Counted as a delivery so that documents retired while the host runs stay alive
                // until it returns.
                ++mFiring;
                record.ok = mHost->Invoke(this, record.call, &record.result);
                if (!*alive) {
                    return false;
                }
                --mFiring;
            }
            bool ok = record.ok;
            mExternalCalls.push_back(std::move(record));
            if (!StillCurrent(alive, generation)) {
                return false;
            }
            if (!ok) {
                break; // an exception ends the script, as in a browser
            }
        }
    }
    return true;
}

// Searches the current document and then its frames depth-first; returns false only when no
// document exists. The tag is compared in lower case.
bool HeadlessWebView::ReadElements(const String& tagName, std::vector<WebElement>* out) {
    out->clear();
    if (!mCurrent) {
        return false;
    }
    CollectElements(mCurrent.get(), AsciiLower(tagName.ToUtf8()), out);
    return true;
}

// Pre-order: a document's own matches come before those of its frames. `nameIsText` is true only
// when a name attribute exists, and an absent value attribute leaves `value` as constructed.
void HeadlessWebView::CollectElements(const DocNode* node, const std::string& tag, std::vector<WebElement>* out) const {
    for (const HtmlElement& element : node->html.elements) {
        if (element.tag != tag) {
            continue;
        }
        WebElement pair;
        const std::string* name = element.Attribute("name");
        const std::string* value = element.Attribute("value");
        pair.nameIsText = name != nullptr;
        if (name != nullptr) {
            pair.name = String::FromUtf8(*name);
        }
        if (value != nullptr) {
            pair.value = String::FromUtf8(*value);
        }
        out->push_back(std::move(pair));
    }
    for (const auto& child : node->children) {
        CollectElements(child.get(), tag, out);
    }
}

} // namespace kavex::ui
