// The program's only HTTP client: libcurl easy handles wrapped into a
// `WebClient` (one handle plus its record: redirect cache, header list and an
// optional multi handle for fire-and-forget pings) and a `WebRequest` (one
// download into a byte buffer with its progress).
//
// Redirects are followed here, not by libcurl: each client remembers, per
// requested URL, up to eight redirect targets and sends later attempts
// straight to the last one. Only http and https are ever opened, whether the
// address comes from the caller or from a server's Location header.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/Memory.h"
#include "common/String.h"
#include "transfer/WorkerThread.h"

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace kavex {

class WebClient {
public:
    // At most this many redirect targets are recorded (and followed) per URL.
    static constexpr size_t _MAX_REDIRECTS = 8;
    // libcurl counts this in seconds; the value is the engine's own.
    static constexpr long _CONNECT_TIMEOUT = 5000;

    // Null when libcurl cannot create a handle.
    static std::unique_ptr<WebClient> Open(bool withMulti);
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // Appends a header line (UTF-8, at most 1023 bytes). The list is given to
    // the handle at the client's first transfer; later lines are not sent.
    void AddHeader(const String& line);

    // Starts a GET of the URL on the multi handle and returns at once; Pump
    // releases the handle when the answer is in. Needs a multi client.
    bool Ping(const String& url);
    // Drives the multi handle once without blocking; true when nothing runs.
    bool Pump();

    // Pings not yet released by Pump.
    size_t PendingPings() const { return mPings.size(); }

    // The last recorded redirect target of a URL, or null.
    const String* CachedTarget(const String& url) const;
    // Records a target; false when the URL already holds eight.
    bool RecordRedirect(const String& url, const String& target);

    CURL* Handle() const { return mHandle; }
    // Gives the header list to the handle once.
    void ApplyHeaders();

private:
    struct RedirectEntry {
        String mSource;
        std::vector<String> mTargets;
    };

    WebClient() = default;

    CURL* mHandle = nullptr;
    std::vector<RedirectEntry> mRedirects;
    curl_slist* mHeaders = nullptr;
    bool mHeadersApplied = false;
    CURLM* mMulti = nullptr;
    // Ping handles added to the multi handle and not yet released.
    std::vector<CURL*> mPings;
};

// One download into a borrowed buffer.
struct WebRequest {
    String mUrl;
    ByteBuffer* mOutput = nullptr;
    String mCookie;
    WorkerThread* mThread = nullptr;
    // 0: asynchronous with retries; otherwise one attempt limited to this many milliseconds.
    int32_t mTimeLimit = 0;
    std::atomic<float>* mProgress = nullptr;
    // Bytes already in the output buffer from earlier attempts.
    _dword mReceived = 0;
    WebClient* mClient = nullptr;
    // A temporary client that a redirect bound to this request; closed with it.
    std::unique_ptr<WebClient> mOwnedClient;
    // Bytes of the current attempt, kept apart until the attempt is over.
    std::vector<std::vector<_byte>> mChunks;
    size_t mChunkBytes = 0;
    // When the first attempt announces its length, the body is written
    // straight into the output buffer, sized once: a large download then
    // touches its memory once instead of three times.
    CURL* mHandle = nullptr;
    bool mDirectChecked = false;
    size_t mDirectCapacity = 0;
    size_t mDirectUsed = 0;
    // When set, the next attempt starts over instead of resuming.
    bool mRestart = false;
};

// One attempt, redirects included; true on a complete answer below 400.
bool PerformRequest(WebRequest& request);

// Sets the progress to 0, empties the buffer and downloads the URL.
// timeLimit != 0: one attempt on the caller's thread, limited to that many
// milliseconds; the outcome is in the buffer and the progress; returns null.
// timeLimit == 0: returns a started worker that retries once a second until
// the download succeeds or the worker is stopped. The caller owns the worker
// and must keep buffer, progress and client alive until it is destroyed.
std::unique_ptr<WorkerThread> Download(const String& url, ByteBuffer& buffer, int32_t timeLimit,
                                       WebClient* client, const String& cookie,
                                       std::atomic<float>* progress);

// The CURLOPT_TIMEOUT value (seconds) of a time limit in milliseconds.
long TimeLimitSeconds(int32_t timeLimit);

} // namespace kavex
