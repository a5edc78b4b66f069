#include "transfer/WebClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "BuildSettings.h"
#include "common/Log.h"
#include "common/Path.h"
#include "common/StringEncoding.h"
#include "platform/FileSystem.h"
#include "platform/LargePages.h"
#include "platform/NativePath.h"

namespace kavex {

namespace {

constexpr _dword _URL_BYTES = 4096;      // 4095 bytes and the terminator
constexpr _dword _HEADER_BYTES = 1024;   // 1023 bytes and the terminator
constexpr long _LOW_SPEED_LIMIT = 1;     // bytes per second
constexpr long _LOW_SPEED_TIME = 10;     // seconds
constexpr _dword _RETRY_PAUSE = 1000;    // milliseconds between attempts
constexpr float _PROGRESS_CEILING = 0.9999f;
// Without an announced length the progress approaches this value: it moves
// with every byte but never claims a share of an unknown whole.
constexpr double _PROGRESS_UNKNOWN_CEILING = 0.9;
constexpr double _PROGRESS_UNKNOWN_HALF = 4.0 * 1024 * 1024;
constexpr int _ABORT_TRANSFER = 42;
// Whatever address a caller or a server's Location header names, only these
// are ever opened: a redirect must not reach local files or other protocols.
constexpr const char* _ALLOWED_PROTOCOLS = "http,https";
// Pieces of an attempt are packed into blocks of at least this size, so a
// large download costs a few allocations rather than one per network read.
constexpr size_t _CHUNK_BLOCK = 256 * 1024;
constexpr size_t _CHUNK_BLOCK_MAX = 16 * 1024 * 1024;
// libcurl reads the socket into a buffer of this size (its default is 16 KiB)
// and hands each read to the write callback: larger reads mean fewer system
// calls and callbacks on fast links, and the progress callback still runs
// after every read, so a stop request is seen as quickly as before.
constexpr long _RECEIVE_BUFFER = 512 * 1024;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Utf8Limited(const String& text, _dword capacity) {
    std::string out(capacity, '\0');
    _dword length = Utf16ToUtf8(text.Text(), _COUNT_TO_END, out.data(), capacity);
    out.resize(length);
    return out;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

void Restrict(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, _ALLOWED_PROTOCOLS);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, _ALLOWED_PROTOCOLS);
}

bool IsHttpAddress(const char* url) {
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

bool IsErrorCode(long code) {
    return code >= 400 && code <= 599;
}

// Looks at the answer's status and length before its first body byte: a
// page that is not the resource (an error or redirect page) is dropped, and
// an announced length past the cap ends the transfer before any byte is kept.
void CheckAnswer(WebRequest& request) {
    request.mStatusChecked = true;
    long code = 0;
    curl_easy_getinfo(request.mHandle, CURLINFO_RESPONSE_CODE, &code);
    request.mDiscard = code >= 300;
    curl_off_t length = -1;
    if (!request.mDiscard &&
        curl_easy_getinfo(request.mHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        request.mReceived + static_cast<_qword>(length) > request.mLimit) {
        request.mOverLimit = true;
    }
}

void WriteToMemory(WebRequest& request, const char* data, size_t bytes) {
    if (!request.mDirectChecked) {
        request.mDirectChecked = true;
        curl_off_t length = -1;
        if (request.mReceived == 0 && request.mOutput->Size() == 0 &&
            curl_easy_getinfo(request.mHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0 && static_cast<_qword>(length) <= _HEAP_MAX_BLOCK &&
            request.mOutput->Allocate(static_cast<_dword>(length))) {
            request.mDirectCapacity = static_cast<size_t>(length);
            AdviseLargePages(request.mOutput->Data(), request.mDirectCapacity);
        }
    }
    if (request.mDirectUsed + bytes <= request.mDirectCapacity && request.mChunkBytes == 0) {
        std::memcpy(request.mOutput->Data() + request.mDirectUsed, data, bytes);
        request.mDirectUsed += bytes;
        return;
    }
    if (request.mChunks.empty() || request.mChunks.back().capacity() - request.mChunks.back().size() < bytes) {
        size_t previous = request.mChunks.empty() ? 0 : request.mChunks.back().capacity();
        size_t capacity = std::max({_CHUNK_BLOCK, bytes, std::min(previous * 2, _CHUNK_BLOCK_MAX)});
        request.mChunks.emplace_back();
        request.mChunks.back().reserve(capacity);
        AdviseLargePages(request.mChunks.back().data(), capacity);
    }
    std::vector<_byte>& block = request.mChunks.back();
    block.insert(block.end(), reinterpret_cast<const _byte*>(data), reinterpret_cast<const _byte*>(data) + bytes);
    request.mChunkBytes += bytes;
}

// Returning anything but the byte count makes libcurl end the attempt with
// CURLE_WRITE_ERROR: that is how a body past its cap is cut off while it
// arrives, never after.
size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    WebRequest& request = *static_cast<WebRequest*>(user);
    size_t bytes = size * count;
    if (bytes == 0) {
        return 0;
    }
    if (!request.mStatusChecked) {
        CheckAnswer(request);
    }
    if (request.mDiscard) {
        return bytes;
    }
    if (request.mOverLimit || request.mReceived + request.mAttemptBytes + bytes > request.mLimit) {
        request.mOverLimit = true;
        return 0;
    }
    if (request.mFile >= 0) {
        if (!FileSystem::WriteAll(request.mFile, data, bytes)) {
            request.mWriteFailed = true;
            return 0;
        }
    } else {
        WriteToMemory(request, data, bytes);
    }
    request.mAttemptBytes += bytes;
    return bytes;
}

int ProgressCallback(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    WebRequest& request = *static_cast<WebRequest*>(user);
    // Error and redirect pages are no part of the resource: they move nothing.
    if (request.mProgress != nullptr && !request.mDiscard && (total != 0 || now != 0)) {
        const _qword done = request.mReceived + static_cast<_qword>(now);
        request.mProgress->exchange(ProgressFraction(done, total != 0 ? request.mReceived + static_cast<_qword>(total) : 0));
    }
    if (request.mThread != nullptr && request.mThread->StopRequested()) {
        Trace(u"[WS] Web download aborted at thread 0x%lx", static_cast<long>(request.mThread->ThreadId()));
        return _ABORT_TRANSFER;
    }
    return 0;
}

String EndText(CURL* handle, CURLINFO ipInfo, CURLINFO portInfo) {
    char* ip = nullptr;
    long port = 0;
    if (curl_easy_getinfo(handle, ipInfo, &ip) != CURLE_OK || ip == nullptr || ip[0] == '\0') {
        return String(u"NA");
    }
    curl_easy_getinfo(handle, portInfo, &port);
    return String::FromUtf8(ip) + u":" + String::FromUtf8(std::to_string(port));
}

void ResetDirect(WebRequest& request) {
    request.mDirectChecked = false;
    request.mDirectCapacity = 0;
    request.mDirectUsed = 0;
}

void DropChunks(WebRequest& request) {
    request.mChunks.clear();
    request.mChunkBytes = 0;
    if (request.mDirectCapacity != 0) {
        // Direct writes only happen into an empty buffer, so nothing older is lost.
        request.mOutput->Clear();
    }
    ResetDirect(request);
}

// Appends the attempt's pieces to the output buffer in one reallocation.
void KeepChunks(WebRequest& request) {
    ByteBuffer& output = *request.mOutput;
    if (request.mDirectCapacity != 0) {
        // Keep what arrived of the announced length (all of it normally).
        if (request.mDirectUsed == 0) {
            output.Clear();
        } else if (request.mDirectUsed < request.mDirectCapacity) {
            output.Resize(static_cast<_dword>(request.mDirectUsed));
        }
        ResetDirect(request);
    }
    if (request.mChunkBytes != 0) {
        _dword old = output.Size();
        // The joined buffer is allocated without zeroing and filled once:
        // the earlier bytes, then each piece, freed as soon as it is copied.
        ByteBuffer joined;
        if (static_cast<_qword>(old) + request.mChunkBytes <= _HEAP_MAX_BLOCK &&
            joined.Allocate(old + static_cast<_dword>(request.mChunkBytes))) {
            AdviseLargePages(joined.Data(), joined.Size());
            if (old != 0) {
                std::memcpy(joined.Data(), output.Data(), old);
            }
            _byte* at = joined.Data() + old;
            for (std::vector<_byte>& block : request.mChunks) {
                std::memcpy(at, block.data(), block.size());
                at += block.size();
                std::vector<_byte>().swap(block);
            }
            joined.SetName(output.Name());
            joined.SetCursor(output.CursorOffset());
            output = std::move(joined);
        } else {
            // The cap keeps memory-bound answers far below this; should one
            // still not fit, the attempt fails rather than pass for complete.
            Failure(u"[WS] Web download too large to keep : %ls", request.mUrl.Text());
            request.mOverLimit = true;
        }
    }
    DropChunks(request);
    request.mReceived = output.Size();
}

// Decides whether a 301/302/303 answer is followed. On acceptance the request
// starts over on the client that now remembers the target.
bool AcceptRedirect(WebRequest& request, WebClient& client, std::unique_ptr<WebClient>& temporary) {
    char* location = nullptr;
    if (curl_easy_getinfo(client.Handle(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr ||
        location[0] == '\0') {
        return false;
    }
    // A target on another protocol is never recorded: every later attempt
    // would go straight to it and fail for good.
    if (!IsHttpAddress(location)) {
        return false;
    }
    if (!client.RecordRedirect(request.mUrl, String::FromUtf8(location))) {
        return false;
    }
    // The redirect page's body was never kept. A staging file keeps its bytes:
    // the target serves the same resource, so the next attempt resumes them.
    if (request.mOutput != nullptr) {
        DropChunks(request);
        request.mOutput->Clear();
        request.mReceived = 0;
    }
    if (temporary) {
        request.mOwnedClient = std::move(temporary);
        request.mClient = request.mOwnedClient.get();
    }
    return true;
}

void SetProgress(WebRequest& request, float value) {
    if (request.mProgress != nullptr) {
        request.mProgress->exchange(value);
    }
}

// A failure no later attempt can mend ends the request: the progress goes to
// 0 and a staging file is removed (its bytes cannot become the file).
void FailForGood(WebRequest& request) {
    request.mFinal = true;
    SetProgress(request, 0.0f);
    if (!request.mStagingFile.IsEmpty()) {
        FileSystem::DeleteFile(request.mStagingFile);
    }
}

// After a complete body: a file-bound request finishes its file here, on
// the transferring thread, and only then reports 1.
void Complete(WebRequest& request) {
    if (request.mFinish && !request.mFinish(request.mStagingFile)) {
        FailForGood(request);
        return;
    }
    SetProgress(request, 1.0f);
}

bool RetryTask(WorkerThread& thread, void* user, int32_t) {
    WebRequest* request = static_cast<WebRequest*>(user);
    request->mThread = &thread;
    while (!thread.StopRequested()) {
        if (PerformRequest(*request)) {
            Complete(*request);
            break;
        }
        if (request->mFinal) {
            break;
        }
        thread.Sleep(_RETRY_PAUSE);
    }
    delete request;
    return false;
}

bool OpenStagingFile(WebRequest& request) {
    const std::string path = ToNativePath(request.mStagingFile);
    const String folder = PathDirectory(request.mStagingFile);
    if (path.empty() || (!folder.IsEmpty() && !FileSystem::FolderExists(folder) && !FileSystem::CreateFolderPath(folder))) {
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    if (request.mRestart) {
        flags |= O_TRUNC;
    }
    do {
        request.mFile = ::open(path.c_str(), flags, 0600);
    } while (request.mFile < 0 && errno == EINTR);
    if (request.mFile < 0) {
        return false;
    }
    struct stat info;
    if (::fstat(request.mFile, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(request.mFile);
        request.mFile = -1;
        return false;
    }
    request.mReceived = static_cast<_qword>(info.st_size);
    // A staging file already past the cap is no beginning of this download.
    if (request.mReceived > request.mLimit && ::ftruncate(request.mFile, 0) == 0) {
        request.mReceived = 0;
    }
    request.mRestart = false;
    return true;
}

// Closes the staging file; a file whose last bytes did not reach it has
// failed the attempt.
void CloseStagingFile(WebRequest& request) {
    if (request.mFile >= 0) {
        if (::close(request.mFile) != 0) {
            request.mWriteFailed = true;
        }
        request.mFile = -1;
    }
}

} // namespace

std::unique_ptr<WebClient> WebClient::Open(bool withMulti) {
    GlobalInit();
    std::unique_ptr<WebClient> client(new WebClient());
    client->mHandle = curl_easy_init();
    if (client->mHandle == nullptr) {
        return nullptr;
    }
    curl_easy_setopt(client->mHandle, CURLOPT_CONNECTTIMEOUT, _CONNECT_TIMEOUT);
    curl_easy_setopt(client->mHandle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl_easy_setopt(client->mHandle, CURLOPT_PRIVATE, client.get());
    Restrict(client->mHandle);
    client->mHeaders = curl_slist_append(nullptr, "Accept: */*");
    if (client->mHeaders != nullptr) {
        curl_slist* more = curl_slist_append(client->mHeaders, "Connection: Keep-Alive");
        if (more != nullptr) {
            client->mHeaders = more;
        }
    }
    if (withMulti) {
        client->mMulti = curl_multi_init();
        if (client->mMulti == nullptr) {
            return nullptr;
        }
    }
    return client;
}

WebClient::~WebClient() {
    if (mHeaders != nullptr) {
        curl_slist_free_all(mHeaders);
    }
    if (mMulti != nullptr) {
        // Pings still under way are abandoned with their handles.
        for (CURL* ping : mPings) {
            curl_multi_remove_handle(mMulti, ping);
            curl_easy_cleanup(ping);
        }
        mPings.clear();
        curl_multi_cleanup(mMulti);
    }
    if (mHandle != nullptr) {
        curl_easy_cleanup(mHandle);
    }
}

void WebClient::AddHeader(const String& line) {
    // libcurl keeps a pointer to the list, so a line appended after the
    // first transfer would be sent after all; the list is closed instead.
    if (line.IsEmpty() || mHeadersApplied) {
        return;
    }
    std::string bytes = Utf8Limited(line, _HEADER_BYTES);
    curl_slist* list = curl_slist_append(mHeaders, bytes.c_str());
    if (list != nullptr) {
        mHeaders = list;
    }
}

void WebClient::ApplyHeaders() {
    if (mHeaders != nullptr && !mHeadersApplied) {
        curl_easy_setopt(mHandle, CURLOPT_HTTPHEADER, mHeaders);
        mHeadersApplied = true;
    }
}

bool WebClient::Ping(const String& url) {
    if (mMulti == nullptr) {
        return false;
    }
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        return false;
    }
    std::string bytes = Utf8Limited(url, _URL_BYTES);
    curl_easy_setopt(handle, CURLOPT_URL, bytes.c_str());
    Restrict(handle);
    // Nobody reads the answer, and libcurl would otherwise print it to the
    // program's standard output.
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);
    if (curl_multi_add_handle(mMulti, handle) != CURLM_OK) {
        curl_easy_cleanup(handle);
        return false;
    }
    mPings.push_back(handle);
    return true;
}

bool WebClient::Pump() {
    if (mMulti == nullptr) {
        return true;
    }
    // A zero wait polls the transfers' sockets without blocking and, unlike a
    // select() over an fd_set, has no limit on descriptor numbers.
    int ready = 0;
    curl_multi_wait(mMulti, nullptr, 0, 0, &ready);
    int running = 0;
    curl_multi_perform(mMulti, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(mMulti, &left)) {
        auto ping = std::find(mPings.begin(), mPings.end(), message->easy_handle);
        if (message->msg == CURLMSG_DONE && ping != mPings.end()) {
            CURL* done = message->easy_handle;
            mPings.erase(ping);
            curl_multi_remove_handle(mMulti, done);
            curl_easy_cleanup(done);
        }
    }
    return running == 0;
}

const String* WebClient::CachedTarget(const String& url) const {
    for (const RedirectEntry& entry : mRedirects) {
        if (entry.mSource == url) {
            return entry.mTargets.empty() ? nullptr : &entry.mTargets.back();
        }
    }
    return nullptr;
}

void WebClient::ForgetRedirects(const String& url) {
    mRedirects.erase(std::remove_if(mRedirects.begin(), mRedirects.end(),
                                    [&url](const RedirectEntry& entry) { return entry.mSource == url; }),
                     mRedirects.end());
}

bool WebClient::RecordRedirect(const String& url, const String& target) {
    for (RedirectEntry& entry : mRedirects) {
        if (entry.mSource == url) {
            if (entry.mTargets.size() >= _MAX_REDIRECTS) {
                return false;
            }
            entry.mTargets.push_back(target);
            return true;
        }
    }
    mRedirects.push_back(RedirectEntry{url, {target}});
    return true;
}

_qword DownloadFileLimit() {
    return static_cast<_qword>(KAVEX_DOWNLOAD_FILE_LIMIT);
}

float ProgressFraction(_qword done, _qword total) {
    if (done == 0) {
        return 0.0f;
    }
    double fraction = total != 0 ? static_cast<double>(done) / static_cast<double>(total)
                                 : _PROGRESS_UNKNOWN_CEILING * static_cast<double>(done) /
                                       (static_cast<double>(done) + _PROGRESS_UNKNOWN_HALF);
    float value = std::min(static_cast<float>(fraction), _PROGRESS_CEILING);
    if (value <= 0.0f) {
        value = std::numeric_limits<float>::min();
    } else if (value == 0.5f) {
        value = std::nextafter(0.5f, 1.0f);
    }
    return value;
}

long TimeLimitSeconds(int32_t timeLimit) {
    return std::max<long>(timeLimit / 1000, 1);
}

namespace {

bool IsRedirectCode(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Starts an attempt's body: the staging file opened at its end (or emptied
// when the server could not resume), or the buffer emptied for a restart.
bool PrepareBody(WebRequest& request) {
    if (!request.mStagingFile.IsEmpty()) {
        if (!OpenStagingFile(request)) {
            Failure(u"[WS] Cannot write the download file %ls", request.mStagingFile.Text());
            FailForGood(request);
            return false;
        }
        return true;
    }
    if (request.mRestart) {
        // The server could not continue the earlier bytes; start over.
        request.mOutput->Clear();
        request.mReceived = 0;
        request.mRestart = false;
    }
    return true;
}

} // namespace

bool PerformRequest(WebRequest& request) {
    std::unique_ptr<WebClient> temporary;
    WebClient* client = request.mClient;
    if (client == nullptr) {
        temporary = WebClient::Open(false);
        client = temporary.get();
        if (client == nullptr) {
            return false;
        }
    }
    client->ApplyHeaders();
    String url = request.mUrl;
    const String* target = client->CachedTarget(request.mUrl);
    const bool redirected = target != nullptr;
    if (redirected) {
        url = *target;
    }
    if (!PrepareBody(request)) {
        return false;
    }

    CURL* handle = client->Handle();
    std::string urlBytes = Utf8Limited(url, _URL_BYTES);
    curl_easy_setopt(handle, CURLOPT_URL, urlBytes.c_str());
    // A client may serve several requests, so every per-request option is
    // set on each attempt, cleared where the request has none.
    std::string cookieBytes = Utf8Limited(request.mCookie, _URL_BYTES);
    curl_easy_setopt(handle, CURLOPT_COOKIE, cookieBytes.empty() ? nullptr : cookieBytes.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, _LOW_SPEED_LIMIT);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, _LOW_SPEED_TIME);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, _RECEIVE_BUFFER);
    if (request.mProgress != nullptr || request.mThread != nullptr) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &request);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    } else {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, nullptr);
    }
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(request.mReceived));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.mTimeLimit != 0 ? TimeLimitSeconds(request.mTimeLimit) : 0L);

    request.mHandle = handle;
    request.mStatusChecked = false;
    request.mDiscard = false;
    request.mOverLimit = false;
    request.mWriteFailed = false;
    request.mAttemptBytes = 0;
    DropChunks(request);
    CURLcode result = curl_easy_perform(handle);
    CloseStagingFile(request);
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);

    if (IsRedirectCode(code) && !request.mOverLimit && AcceptRedirect(request, *client, temporary)) {
        return PerformRequest(request);
    }

    bool ok = result == CURLE_OK && !IsErrorCode(code);
    if (request.mOverLimit) {
        // An endless or oversized body: the cap was checked while it arrived.
        Failure(u"[WS] Web download over its limit of %llu bytes, aborted : %ls",
                static_cast<unsigned long long>(request.mLimit), url.Text());
        DropChunks(request);
        FailForGood(request);
        ok = false;
    } else if (request.mWriteFailed) {
        Failure(u"[WS] Cannot write the download file %ls", request.mStagingFile.Text());
        FailForGood(request);
        ok = false;
    } else if (IsRedirectCode(code)) {
        // A redirect that is not followed (another protocol, or the ninth in
        // a row) has no resource in its body; it is no answer, and asking
        // again leads to the same place.
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        Failure(u"[WS] Web download redirect refused : %ls -> %ls", url.Text(),
                String::FromUtf8(location != nullptr ? location : "").Text());
        DropChunks(request);
        FailForGood(request);
        ok = false;
    } else if (IsErrorCode(code)) {
        // An error page is not part of the file: keeping it would put its
        // bytes in front of the real body once the server recovers. A range
        // the server cannot satisfy means the bytes kept so far are useless.
        DropChunks(request);
        if (code == 416 && request.mReceived != 0) {
            request.mRestart = true;
        }
    } else if (result == CURLE_RANGE_ERROR) {
        // The server ignores Range and would send the whole file again.
        DropChunks(request);
        request.mRestart = true;
    }
    if (request.mOutput != nullptr) {
        KeepChunks(request);
        if (request.mOverLimit && !request.mFinal) {
            FailForGood(request);
            ok = false;
        }
    }
    // A cached target that fails is forgotten: the next attempt asks the
    // original address, which may send the player somewhere that works.
    if (redirected && !ok) {
        client->ForgetRedirects(request.mUrl);
    }

    if (!ok && !request.mFinal && (result == CURLE_OK || IsErrorCode(code))) {
        SetProgress(request, 0.0f);
    }
    if (ok && !request.mFinish) {
        SetProgress(request, 1.0f);
    }
    if (temporary) {
        String local = EndText(handle, CURLINFO_LOCAL_IP, CURLINFO_LOCAL_PORT);
        String remote = EndText(handle, CURLINFO_PRIMARY_IP, CURLINFO_PRIMARY_PORT);
        Trace(u"[WS] Web download finish : %ls <-> %ls (%d)", local.Text(), remote.Text(), static_cast<int>(code));
        temporary.reset();
    }
    return ok;
}

namespace {

std::unique_ptr<WorkerThread> Run(std::unique_ptr<WebRequest> request) {
    if (request->mTimeLimit != 0) {
        if (PerformRequest(*request)) {
            Complete(*request);
        }
        return nullptr;
    }
    WebRequest* owned = request.release();
    std::unique_ptr<WorkerThread> worker = WorkerThread::CreateAndStart(RetryTask, owned);
    if (!worker) {
        delete owned;
    }
    return worker;
}

std::unique_ptr<WebRequest> NewRequest(const String& url, _qword limit, WebClient* client, const String& cookie,
                                       std::atomic<float>* progress) {
    if (progress != nullptr) {
        progress->exchange(0.0f);
    }
    auto request = std::make_unique<WebRequest>();
    request->mUrl = url;
    request->mLimit = limit;
    request->mCookie = cookie;
    request->mProgress = progress;
    request->mClient = client;
    return request;
}

} // namespace

std::unique_ptr<WorkerThread> Download(const String& url, ByteBuffer& buffer, _qword limit, int32_t timeLimit,
                                       WebClient* client, const String& cookie, std::atomic<float>* progress) {
    buffer.Clear();
    std::unique_ptr<WebRequest> request = NewRequest(url, limit, client, cookie, progress);
    request->mOutput = &buffer;
    request->mTimeLimit = timeLimit;
    return Run(std::move(request));
}

std::unique_ptr<WorkerThread> DownloadToFile(const String& url, const String& stagingFile, _qword limit,
                                             WebClient* client, const String& cookie, std::atomic<float>* progress,
                                             DownloadFinish finish) {
    std::unique_ptr<WebRequest> request = NewRequest(url, limit, client, cookie, progress);
    request->mStagingFile = stagingFile;
    request->mFinish = std::move(finish);
    return Run(std::move(request));
}

} // namespace kavex
