// The program's only HTTP client: libcurl easy handles wrapped into a
// `WebClient` (one handle plus its record: redirect cache, header list and an
// optional multi handle for fire-and-forget pings) and a `WebRequest` (one
// download into a byte buffer with its progress).
//
// Redirects are followed here, not by libcurl: each client remembers, per
// requested URL, up to eight redirect targets and sends later attempts
// straight to the last one, until a request to it fails. Only http and https are ever opened, whether the
// address comes from the caller or from a server's Location header.
#pragma once

#include <atomic>
#include <functional>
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
    // Forgets the targets of a URL, so the next request asks the URL itself.
    void ForgetRedirects(const String& url);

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

// The most body bytes each kind of request takes. A body past its cap is not
// the answer the program asked for (an endless or hostile body); the transfer
// is aborted there and fails for good. File-bound downloads are capped by the
// room their file may take (KAVEX_DOWNLOAD_FILE_LIMIT, 2 GiB by default).
inline constexpr _qword _LIMIT_SERVER_INFO = 16ull << 20;
inline constexpr _qword _LIMIT_DIGEST_TEXT = 4ull << 10;
inline constexpr _qword _LIMIT_BLACKLIST = 1ull << 20;
inline constexpr _qword _LIMIT_REPORT_ANSWER = 64ull << 10;
_qword DownloadFileLimit();

// Runs on the transferring thread once a file-bound body is complete in its
// staging file; false fails the download for good. It unpacks, checks and
// renames the file into place, so nothing of that runs on the window thread.
using DownloadFinish = std::function<bool(const String& stagingFile)>;

// One download into a borrowed buffer, or into a staging file.
struct WebRequest {
    String mUrl;
    ByteBuffer* mOutput = nullptr;
    String mCookie;
    WorkerThread* mThread = nullptr;
    // 0: asynchronous with retries; otherwise one attempt limited to this many milliseconds.
    int32_t mTimeLimit = 0;
    std::atomic<float>* mProgress = nullptr;
    // Bytes already kept from earlier attempts (in the buffer or the file).
    _qword mReceived = 0;
    // The most body bytes the request takes, earlier attempts included.
    _qword mLimit = 0;
    // File-bound requests: the body is appended to this staging file, and an
    // attempt resumes from the file's size.
    String mStagingFile;
    int mFile = -1;
    DownloadFinish mFinish;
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
    // The current attempt: its status was looked at; its body is no part of
    // the resource (an error or redirect page); it went past the cap; the
    // staging file refused a write; its body bytes so far.
    bool mStatusChecked = false;
    bool mDiscard = false;
    bool mOverLimit = false;
    bool mWriteFailed = false;
    _qword mAttemptBytes = 0;
    // When set, the next attempt starts over instead of resuming.
    bool mRestart = false;
    // Another attempt cannot mend this failure: retrying stops.
    bool mFinal = false;
};

// One attempt, redirects included; true on a complete answer below 300 (a
// redirect that is not followed is a failure).
bool PerformRequest(WebRequest& request);

// Sets the progress to 0, empties the buffer and downloads the URL, taking at
// most `limit` bytes of body.
// timeLimit != 0: one attempt on the caller's thread, limited to that many
// milliseconds; the outcome is in the buffer and the progress; returns null.
// timeLimit == 0: returns a started worker that retries once a second until
// the download succeeds, fails for good (a body past its cap, a refused
// redirect) or the worker is stopped. The caller owns the worker and must
// keep buffer, progress and client alive until it is destroyed.
// The progress ends at 1 on success and at 0 on failure.
std::unique_ptr<WorkerThread> Download(const String& url, ByteBuffer& buffer, _qword limit, int32_t timeLimit,
                                       WebClient* client, const String& cookie, std::atomic<float>* progress);

// The file-bound form: always asynchronous. The body streams into
// `stagingFile` (kept across attempts and runs, so a later download of the
// same file resumes from its size with a Range request, and starts over
// when the server ignores the range or answers 416). Once complete, `finish`
// runs on the worker and the progress becomes 1 only when it succeeded. A
// failure for good removes the staging file.
std::unique_ptr<WorkerThread> DownloadToFile(const String& url, const String& stagingFile, _qword limit,
                                             WebClient* client, const String& cookie, std::atomic<float>* progress,
                                             DownloadFinish finish);

// The CURLOPT_TIMEOUT value (seconds) of a time limit in milliseconds.
long TimeLimitSeconds(int32_t timeLimit);

// The progress fraction of `done` bytes out of `total` (0: not announced).
// Without a length it still grows with every byte, toward 0.9. It is never
// exactly 0 or 0.5 once a byte arrived, the values the launcher takes for a
// download that does not move.
float ProgressFraction(_qword done, _qword total);

} // namespace kavex
