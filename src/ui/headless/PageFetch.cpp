/*
 * Downloads one address with libcurl on the fetch's own thread, doing each redirect hop as a
 * separate transfer. Run owns the loop and an overall deadline. PerformHop sets up one curl
 * transfer whose callbacks share a HopState: WriteBody collects the body under a size cap,
 * ReadHeader gathers Set-Cookie and Location headers, and Progress polls the cancel flag. After
 * each hop the cookies go into the jar, and a redirect target is resolved with ResolveUrl and
 * followed only for http or https.
 */
#include "ui/headless/PageFetch.h"

#include <curl/curl.h>

#include <chrono>
#include <vector>

#include "ui/WebEngine.h"

namespace kavex::ui {

namespace {

constexpr const char* _ALLOWED_PROTOCOLS = "http,https";
constexpr const char* _USER_AGENT = "Mozilla/5.0 (X11; Linux) KavexHeadless/1.0";

// Shared by the three callbacks of one hop; it lives on PerformHop's stack while curl_easy_perform
// runs.
struct HopState {
    const std::atomic<bool>* cancel = nullptr;
    std::string* body = nullptr;
    bool tooLarge = false;
    std::vector<std::string> setCookies;
    std::string location;
};

size_t WriteBody(char* data, size_t size, size_t count, void* context) {
    auto* hop = static_cast<HopState*>(context);
    size_t bytes = size * count;
    // The cap is per hop, since Run clears the body before each one: 16u << 20 is 16777216 bytes.
    // Returning fewer bytes than given makes curl end the transfer with an error, which PerformHop
    // reports as a failed transfer.
    if (hop->body->size() + bytes > PageFetch::_MAX_BODY_BYTES) {
        hop->tooLarge = true;
        return 0;
    }
    hop->body->append(data, bytes);
    return bytes;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* context) {
    auto* hop = static_cast<HopState*>(context);
    // curl passes one header line per call, with its line break; each return must be the full
    // size, or curl aborts.
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response (after an interim 1xx one) starts its own header set.
        hop->setCookies.clear();
        hop->location.clear();
        return size * count;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return size * count;
    }
    std::string name = line.substr(0, colon);
    for (char& c : name) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    size_t valueStart = line.find_first_not_of(" \t", colon + 1);
    std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
    if (name == "set-cookie") {
        hop->setCookies.push_back(value);
    } else if (name == "location") {
        hop->location = value;
    }
    return size * count;
}

int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* hop = static_cast<HopState*>(context);
    // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK; curl calls this only
    // because PerformHop turns NOPROGRESS off.
    return hop->cancel->load() ? 1 : 0;
}

int32_t StatusOfCurlCode(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return _WEB_STATUS_CONNECT_FAILED;
    case CURLE_OPERATION_TIMEDOUT:
        return _WEB_STATUS_TIMEOUT;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return _WEB_STATUS_UNSUPPORTED_SCHEME;
    default:
        return _WEB_STATUS_TRANSFER_FAILED;
    }
}

} // namespace

// With a base set first, setting the reference on the same handle resolves it relative to the base
// instead of rejecting it. On failure target keeps its old value and scheme is empty.
bool ResolveUrl(const std::string& base, const std::string& reference, std::string* target, std::string* scheme) {
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        return false;
    }
    // Schemes curl does not speak are parsed too, so that callers can refuse them by name.
    bool ok = base.empty() || curl_url_set(handle, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    ok = ok && curl_url_set(handle, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* text = nullptr;
    ok = ok && curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr;
    if (ok) {
        *target = text;
    }
    curl_free(text);
    text = nullptr;
    scheme->clear();
    if (ok && curl_url_get(handle, CURLUPART_SCHEME, &text, 0) == CURLUE_OK && text != nullptr) {
        *scheme = text;
    }
    curl_free(text);
    curl_url_cleanup(handle);
    return ok;
}

PageFetch::PageFetch(HeadlessCookieJar* jar, std::string url, uint32_t timeoutMs, std::function<void()> onDone)
    : mJar(jar), mUrl(std::move(url)), mTimeoutMs(timeoutMs), mOnDone(std::move(onDone)) {
    // The thread starts in the body, after every member, including mResult and mCancel, has been
    // initialized.
    mThread = std::thread([this] { Run(); });
}

PageFetch::~PageFetch() {
    Cancel();
    // Joining also waits for onDone, which runs on this thread, so the callback never outlives the
    // fetch.
    if (mThread.joinable()) {
        mThread.join();
    }
}

void PageFetch::Run() {
    using Clock = std::chrono::steady_clock;
    // One deadline covers all hops: with a 5000 ms limit and a first hop taking 3000 ms, the
    // second hop gets about 2000 ms.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(mTimeoutMs);
    std::string url = mUrl;
    mResult.finalUrl = url;
    for (int hop = 0;; ++hop) {
        int64_t remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) {
            mResult.status = _WEB_STATUS_TIMEOUT;
            break;
        }
        long httpStatus = 0;
        std::string location;
        mResult.body.clear();
        if (!PerformHop(url, remaining, &httpStatus, &location)) {
            break;
        }
        // A 3xx without Location is treated as a final answer and counts as success.
        if (httpStatus >= 300 && httpStatus < 400 && !location.empty()) {
            std::string target;
            std::string scheme;
            if (!ResolveUrl(url, location, &target, &scheme) || (scheme != "http" && scheme != "https")) {
                mResult.status = _WEB_STATUS_REDIRECT_REFUSED;
                break;
            }
            // hop counts responses from zero, so redirects 1 to 10 are followed and a redirect on
            // the eleventh response (hop 10) is refused.
            if (hop + 1 > _MAX_REDIRECTS) {
                mResult.status = _WEB_STATUS_TOO_MANY_REDIRECTS;
                break;
            }
            url = target;
            mResult.finalUrl = url;
            continue;
        }
        mResult.status = static_cast<int32_t>(httpStatus);
        mResult.ok = httpStatus >= 200 && httpStatus < 400;
        if (!mResult.ok) {
            mResult.body.clear();
        }
        break;
    }
    // Done is set before onDone runs, so a callback that checks IsDone sees true and may read
    // Result.
    mDone.store(true);
    if (mOnDone) {
        mOnDone();
    }
}

bool PageFetch::PerformHop(const std::string& url, int64_t remainingMs, long* httpStatus, std::string* location) {
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        mResult.status = _WEB_STATUS_TRANSFER_FAILED;
        return false;
    }
    HopState hop;
    hop.cancel = &mCancel;
    hop.body = &mResult.body;
    // Cookies are chosen for this hop's address, not for the first one.
    std::string cookies = mJar->CookieHeader(url);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, _ALLOWED_PROTOCOLS);
    // curl must not follow redirects itself, or Run's scheme check and per-hop cookies would be
    // bypassed.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Needed when curl runs outside the main thread: no signals are used for timeouts.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, _USER_AGENT);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remainingMs));
    curl_easy_setopt(handle, CURLOPT_COOKIE, cookies.empty() ? nullptr : cookies.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
    CURLcode code = curl_easy_perform(handle);
    // Read even when the transfer failed; it stays 0 when no response arrived.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, httpStatus);
    curl_easy_cleanup(handle);

    // Cookies count even on an answer that fails later or redirects.
    for (const std::string& setCookie : hop.setCookies) {
        mJar->Store(url, setCookie);
    }
    // A cancel that lands after the transfer finished still counts, so a cancelled fetch never
    // reports success.
    if (code == CURLE_ABORTED_BY_CALLBACK || mCancel.load()) {
        mResult.cancelled = true;
        mResult.status = _WEB_STATUS_TRANSFER_FAILED;
        return false;
    }
    if (code != CURLE_OK) {
        mResult.status = hop.tooLarge ? _WEB_STATUS_TRANSFER_FAILED : StatusOfCurlCode(code);
        return false;
    }
    *location = hop.location;
    return true;
}

} // namespace kavex::ui
