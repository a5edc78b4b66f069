// The launcher's download slots: the main slot, shared in turn by the report,
// the micro-client digest fetch, the server information, the plug-in and the
// micro-client program downloads, and the hall slot for the hall program.
//
// Everything here runs on the window thread. A slot's worker writes the
// progress and the buffer; the window thread polls the progress from its
// idle step and reads the buffer only after it has destroyed the worker.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "common/Memory.h"
#include "common/String.h"
#include "transfer/WorkerThread.h"

namespace kavex {

// What the server information said (filled by ServerInfoReader).
struct ServerInfo {
    String mStatus;
    String mUserName;
    String mImFlag;
    String mImUrl;
    String mCurrentServerName;
    String mLogoutUrl;
    std::vector<String> mServerNames;
    std::vector<String> mServerExtras;
    std::vector<String> mServerUrls;
};

class DownloadSlot {
public:
    static constexpr int32_t _KIND_PLUGIN = 2;
    static constexpr int32_t _KIND_SERVER_INFO = 3;
    static constexpr int32_t _KIND_MICRO_CLIENT = 5;
    // A download that does not move for longer than this is given up.
    static constexpr _dword _STALL_LIMIT = 5000;
    // Time limit of the synchronous requests (report, digest fetch).
    static constexpr int32_t _SYNC_TIME_LIMIT = 3000;

    DownloadSlot() = default;
    ~DownloadSlot();
    DownloadSlot(const DownloadSlot&) = delete;
    DownloadSlot& operator=(const DownloadSlot&) = delete;

    // Downloads the plug-in installer into `fileName` unless that file exists.
    void StartPluginDownload(const String& url, const String& fileName);
    // Downloads a new micro-client program into `fileName`.
    void StartMicroClientDownload(const String& url, const String& fileName);
    // Downloads the server information (see ServerInfoUrl for the address).
    void StartServerInfoDownload(const String& urlTemplate, const String& idKey, const String& secondIdKey,
                                 const String& pageUrl, const String& signTemplate);
    // One synchronous request whose answer is not looked at.
    void Report(const String& url);
    // The text of the micro-client's published digest; empty on failure.
    String FetchMicroClientDigest(const String& url);

    // Called from the idle step: true when the server information has
    // arrived or the micro-client download has ended either way.
    bool Poll();
    // True while the server information request waits for the browser's
    // cookies; it starts when they arrive, or without them after
    // _COOKIE_WAIT_LIMIT.
    bool WaitingForCookies() const { return mCookieWait != nullptr; }
    static constexpr _dword _COOKIE_WAIT_LIMIT = 2000;
    // Stops and releases the running download, if any.
    void DestroyWorker();

    std::unique_ptr<WorkerThread> mWorker;
    std::atomic<float> mProgress{0.0f};
    ByteBuffer mBuffer;
    String mFileName;
    int32_t mKind = 0;
    _dword mStallStart = 0;
    ServerInfo mInfo;

private:
    // A request waiting for its cookies; an answer for a request that was
    // given up finds its record gone.
    struct CookieWait {
        String mUrl;
        _dword mSince = 0;
    };

    void Begin(int32_t kind);
    void StartFileDownload(const String& url, bool decompress);
    void StartServerInfoTransfer(const String& cookies);

    std::shared_ptr<CookieWait> mCookieWait;
};

class HallSlot {
public:
    HallSlot() = default;
    ~HallSlot();
    HallSlot(const HallSlot&) = delete;
    HallSlot& operator=(const HallSlot&) = delete;

    // Deletes `fileName` and downloads the hall program into it.
    void StartDownload(const String& url, const String& fileName);
    // True once the download has finished and been saved as received.
    bool Poll();
    void DestroyWorker();

    std::unique_ptr<WorkerThread> mWorker;
    std::atomic<float> mProgress{0.0f};
    ByteBuffer mBuffer;
    String mFileName;
};

// The server information address: every "{<idKey>}" in the template becomes
// the page address's id value (with "S" in front when a sign template is
// given and the value does not begin with "S"), and every "{sign}" the MD5 of
// the sign template after the same replacement, as 32 lower-case hex digits.
String ServerInfoUrl(const String& urlTemplate, const String& idKey, const String& secondIdKey,
                     const String& pageUrl, const String& signTemplate);

// The staging file of a download to `fileName` ("<fileName>.part").
String StagingFileOf(const String& fileName);

// Puts a complete download in place: the staging file, unpacked when asked
// and it holds a compressed block, flushed to the disk and renamed over the
// file, which is left as it was on any failure. The staging file is gone
// afterwards either way. Logs "[MC] Save file to <name>, <1|0>".
bool SaveDownloadFile(const String& stagingFile, const String& fileName, bool decompress);

// Starts the file-bound download of `url` into `fileName` through its
// staging file; the worker saves it (SaveDownloadFile) before the progress
// reaches 1. Without a file name the body is received and dropped.
std::unique_ptr<WorkerThread> StartSavedDownload(const String& url, const String& fileName, bool decompress,
                                                 std::atomic<float>* progress);

} // namespace kavex
