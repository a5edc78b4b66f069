#include "transfer/DownloadSlot.h"

#include <cstdio>
#include <cstring>

#include "common/Compression.h"
#include "common/Digest.h"
#include "common/Log.h"
#include "common/StringEncoding.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileCodec.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "transfer/CookieSource.h"
#include "transfer/UrlKey.h"
#include "transfer/WebClient.h"

namespace kavex {

namespace {

constexpr _dword _TEXT_CAPACITY = 1024; // 1023 units or bytes and the terminator

// The received bytes, up to the first zero, read in the system code page.
String BufferText(const ByteBuffer& buffer) {
    // An empty buffer has no data at all; there is nothing to measure.
    if (buffer.Size() == 0 || buffer.Data() == nullptr) return String();
    std::u16string text(_TEXT_CAPACITY, u'\0');
    _dword length = AnsiToUtf16(reinterpret_cast<const char*>(buffer.Data()),
                                static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(buffer.Data()), buffer.Size())),
                                text.data(), _TEXT_CAPACITY);
    return String(text.data(), static_cast<int32_t>(length));
}

// A file that begins with the block marker is meant to be unpacked, even
// when it is too short to hold a whole header: it is then damaged.
bool StartsWithBlockMarker(const String& path) {
    File file;
    _byte marker[_BLOCK_MARKER_SIZE];
    _dword got = 0;
    return file.OpenRead(path) && file.Read(marker, sizeof(marker), &got) && HasBlockMarker(marker, got);
}

bool IsStalled(float progress) {
    return progress == 0.0f || progress == 0.5f;
}

} // namespace

String StagingFileOf(const String& fileName) {
    return fileName + u".part";
}

bool SaveDownloadFile(const String& stagingFile, const String& fileName, bool decompress) {
    bool saved;
    // A block that does not decode is reported by the decoder; keeping it as
    // it is would leave a file that looks finished but is not.
    if (decompress && StartsWithBlockMarker(stagingFile)) {
        saved = DecompressFile(stagingFile, fileName);
    } else {
        saved = FileSystem::SyncFile(stagingFile) && FileSystem::MoveFile(stagingFile, fileName);
    }
    FileSystem::DeleteFile(stagingFile);
    Trace(u"[MC] Save file to %ls, %d", fileName.Text(), saved ? 1 : 0);
    return saved;
}

std::unique_ptr<WorkerThread> StartSavedDownload(const String& url, const String& fileName, bool decompress,
                                                 std::atomic<float>* progress) {
    if (fileName.IsEmpty()) {
        return DownloadToFile(url, FileSystem::TempFileName(KnownFolders::Temporary(), u"kavex-download"), DownloadFileLimit(), nullptr,
                              String(), progress, [](const String& staging) {
                                  FileSystem::DeleteFile(staging);
                                  return true;
                              });
    }
    return DownloadToFile(url, StagingFileOf(fileName), DownloadFileLimit(), nullptr, String(), progress,
                          [fileName, decompress](const String& staging) {
                              return SaveDownloadFile(staging, fileName, decompress);
                          });
}

String ServerInfoUrl(const String& urlTemplate, const String& idKey, const String& secondIdKey,
                     const String& pageUrl, const String& signTemplate) {
    String url = urlTemplate;
    String replacement;
    String placeholder = String(u"{") + idKey + u"}";
    if (!idKey.IsEmpty()) {
        replacement = ValueOfKey(pageUrl, idKey, secondIdKey);
        if (!signTemplate.IsEmpty() && !replacement.FirstUnitIs(u'S')) {
            replacement.Insert(0, u"S");
        }
        url.Replace(placeholder.Text(), replacement.Text());
    }
    if (!signTemplate.IsEmpty()) {
        String signText = signTemplate;
        if (!idKey.IsEmpty()) {
            signText.Replace(placeholder.Text(), replacement.Text());
        }
        char bytes[_TEXT_CAPACITY];
        _dword length = Utf16ToUtf8(signText.Text(), _COUNT_TO_END, bytes, _TEXT_CAPACITY);
        _byte digest[16];
        DigestBytes(ComputeDigest(bytes, length), digest);
        char hex[33];
        for (int i = 0; i < 16; ++i) {
            std::snprintf(hex + i * 2, 3, "%02x", digest[i]);
        }
        url.Replace(u"{sign}", String::FromUtf8(std::string_view(hex, 32)).Text());
    }
    return url;
}

DownloadSlot::~DownloadSlot() {
    DestroyWorker();
}

void DownloadSlot::DestroyWorker() {
    mWorker.reset();
    mCookieWait.reset();
}

void DownloadSlot::Begin(int32_t kind) {
    DestroyWorker();
    mProgress.exchange(0.0f);
    mStallStart = 0;
    mBuffer.Clear();
    mKind = kind;
}

void DownloadSlot::StartPluginDownload(const String& url, const String& fileName) {
    if (url.IsEmpty()) {
        return;
    }
    if (!fileName.IsEmpty() && FileSystem::FileExists(fileName)) {
        Trace(u"[MC] Plugin file exists %ls", fileName.Text());
        return;
    }
    mFileName = fileName;
    Begin(_KIND_PLUGIN);
    Trace(u"[MC] Start download plugin from %ls", url.Text());
    StartFileDownload(url, true);
}

void DownloadSlot::StartMicroClientDownload(const String& url, const String& fileName) {
    if (url.IsEmpty()) {
        return;
    }
    mFileName = fileName;
    Begin(_KIND_MICRO_CLIENT);
    Trace(u"[MC] Start download mc from %ls", url.Text());
    StartFileDownload(url, true);
}

void DownloadSlot::StartFileDownload(const String& url, bool decompress) {
    // Without a file name the body has nowhere to go; the transfer still
    // runs, so the poll sees it end as before, and its bytes are dropped.
    const String target = mFileName;
    mWorker = StartSavedDownload(url, target, decompress, &mProgress);
}

void DownloadSlot::StartServerInfoDownload(const String& urlTemplate, const String& idKey,
                                           const String& secondIdKey, const String& pageUrl,
                                           const String& signTemplate) {
    if (urlTemplate.IsEmpty()) {
        return;
    }
    Begin(_KIND_SERVER_INFO);
    auto wait = std::make_shared<CookieWait>();
    wait->mUrl = ServerInfoUrl(urlTemplate, idKey, secondIdKey, pageUrl, signTemplate);
    wait->mSince = Clock::Tick();
    mCookieWait = wait;
    // The browser's cookie store answers from its own process; the window
    // thread goes on meanwhile and the request starts when they arrive.
    std::weak_ptr<CookieWait> waiting = wait;
    RequestCookiesForUrl(urlTemplate, [this, waiting](const String& cookies) {
        std::shared_ptr<CookieWait> still = waiting.lock();
        if (still && still == mCookieWait) StartServerInfoTransfer(cookies);
    });
}

void DownloadSlot::StartServerInfoTransfer(const String& cookies) {
    const String url = mCookieWait ? mCookieWait->mUrl : String();
    mCookieWait.reset();
    if (url.IsEmpty()) return;
    Trace(u"[MC] Start download server info from %ls", url.Text());
    mWorker = Download(url, mBuffer, _LIMIT_SERVER_INFO, 0, nullptr, cookies, &mProgress);
}

void DownloadSlot::Report(const String& url) {
    if (url.IsEmpty()) {
        return;
    }
    Trace(u"[MC] Report to url %ls", url.Text());
    // The request gets its own buffer and progress: a download running in the
    // slot writes to the slot's own from its worker thread.
    ByteBuffer answer;
    std::atomic<float> progress{0.0f};
    Download(url, answer, _LIMIT_REPORT_ANSWER, _SYNC_TIME_LIMIT, nullptr, String(), &progress);
    if (!mWorker) {
        mProgress.exchange(0.0f);
        mBuffer.Clear();
    }
}

String DownloadSlot::FetchMicroClientDigest(const String& url) {
    if (url.IsEmpty()) {
        return String();
    }
    Trace(u"[MC] Start download mc md5 from %ls", url.Text());
    ByteBuffer answer;
    std::atomic<float> progress{0.0f};
    Download(url, answer, _LIMIT_DIGEST_TEXT, _SYNC_TIME_LIMIT, nullptr, String(), &progress);
    if (!mWorker) {
        mProgress.exchange(0.0f);
        mBuffer.Clear();
    }
    // A failed request leaves an empty answer (error pages are never kept).
    return BufferText(answer);
}

bool DownloadSlot::Poll() {
    if (mCookieWait && Clock::Tick() - mCookieWait->mSince > _COOKIE_WAIT_LIMIT) {
        Trace(u"[MC] The cookie store did not answer in time; asking without cookies");
        StartServerInfoTransfer(String());
    }
    if (!mWorker) {
        return false;
    }
    float progress = mProgress.load();
    if (IsStalled(progress)) {
        _dword now = Clock::Tick();
        if (mStallStart == 0) {
            mStallStart = now;
        }
        if (now - mStallStart > _STALL_LIMIT) {
            DestroyWorker();
            return mKind == _KIND_MICRO_CLIENT;
        }
    } else {
        mStallStart = 0;
    }
    if (progress < 1.0f) {
        return false;
    }
    DestroyWorker();
    mProgress.exchange(0.0f);
    mStallStart = 0;
    if (mKind != _KIND_PLUGIN && mKind != _KIND_MICRO_CLIENT) {
        return true;
    }
    // The worker has already put the file in place.
    mFileName = String();
    return mKind == _KIND_MICRO_CLIENT;
}

HallSlot::~HallSlot() {
    DestroyWorker();
}

void HallSlot::DestroyWorker() {
    mWorker.reset();
}

void HallSlot::StartDownload(const String& url, const String& fileName) {
    if (url.IsEmpty()) {
        return;
    }
    // Unlike the system this comes from, a file's own write bit does not keep
    // it from being deleted here, so deleting is all that is needed.
    FileSystem::DeleteFile(fileName);
    mFileName = fileName;
    DestroyWorker();
    mProgress.exchange(0.0f);
    Trace(u"[MC] Start download hall from %ls", url.Text());
    mWorker = StartSavedDownload(url, fileName, false, &mProgress);
}

bool HallSlot::Poll() {
    if (!mWorker || mProgress.load() < 1.0f) {
        return false;
    }
    DestroyWorker();
    mProgress.exchange(0.0f);
    // The worker has already saved the file as received.
    mFileName = String();
    return true;
}

} // namespace kavex
