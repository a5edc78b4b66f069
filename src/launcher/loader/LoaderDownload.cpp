// Downloading the loader: the loader client names the address's own host in
// its Host header while the request itself may go to an alternative host;
// a download that does not start within five seconds, or that arrives with
// another digest, moves on to the next host (own host, then each
// alternative, then the own host again), without end. A wrong digest is
// followed by a pause that grows from a second to a minute.
//
// The body streams into "<loader file>.part"; its worker unpacks it there
// and takes its digest, so the window thread only compares, verifies and
// renames. The digest a game page gives in "libmd5" is always that of the
// loader module as it is loaded: unpacked, whether it was served packed or
// not.

#include <algorithm>

#include "common/Compression.h"
#include "common/Log.h"
#include "common/StringFormatter.h"
#include "launcher/loader/LoaderState.h"
#include "platform/Clock.h"
#include "platform/FileCodec.h"
#include "platform/FileSystem.h"

namespace kavex {

String LoaderState::HostOfAddress(const String& address) {
    String piece;
    auto take = [&piece]() { return !piece.IsEmpty() && !piece.StartsWith(u"http"); };
    for (_dword i = 0; i < address.Length(); ++i) {
        char16_t unit = address[i];
        if (unit == u'\n' || unit == u'/' || unit == u'?') {
            if (take()) return piece;
            piece = String();
        } else {
            piece += unit;
        }
    }
    return take() ? piece : String();
}

void LoaderState::DropDownload() {
    // Destroying the worker stops it and waits for it, so the buffer and the
    // progress are the window thread's alone afterwards.
    mDownload.reset();
    mBuffer.Clear();
}

void LoaderState::StartDownload() {
    String host = HostOfAddress(mAddress);
    if (!mLoaderClient) {
        mLoaderClient = WebClient::Open(false);
        if (mLoaderClient && !host.IsEmpty()) mLoaderClient->AddHeader(StringFormatter::Format(u"Host: %ls", host.Text()));
    }
    DropDownload();
    mProgress = 0.0f;
    String address = mAddress;
    if (mHostIndex >= 1 && mHostIndex <= int32_t(mAlternativeHosts.size()) && !host.IsEmpty()) {
        int32_t at = address.IndexOf(host.Text());
        if (at >= 0) {
            address.Remove(_dword(at), int32_t(host.Length()));
            address.Insert(_dword(at), mAlternativeHosts[size_t(mHostIndex - 1)].Text());
        }
    }
    mRequestAddress = StringFormatter::Format(u"%ls?pv=%ls", address.Text(), _LOADER_PROTOCOL_VERSION);
    Trace(u"[MC] Download loader from %ls", mRequestAddress.Text());
    mStagingFile = mLoaderFile + u".part";
    mDownloadDigest = Digest();
    if (mLoaderClient) {
        mDownload = DownloadToFile(mRequestAddress, mStagingFile, DownloadFileLimit(), mLoaderClient.get(), String(),
                                   &mProgress, [this](const String& staging) {
                                       // A block that does not unpack reads as the all-zero digest: a mismatch.
                                       mDownloadDigest = DecompressFileInPlace(staging) && FileSystem::SyncFile(staging)
                                                             ? FileDigest(staging)
                                                             : Digest();
                                       return true;
                                   });
    }
    mDownloadStart = Clock::Tick();
    SendTickReport(0);
}

void LoaderState::NextHost() {
    mHostIndex = (mHostIndex + 1) % (int32_t(mAlternativeHosts.size()) + 1);
    StartDownload();
}

void LoaderState::PauseRound() {
    ++mRounds;
    mRoundPause = mRoundPause == 0 ? _LOADER_FIRST_PAUSE : std::min(mRoundPause * 2, _LOADER_LAST_PAUSE);
    mRoundWaiting = true;
    mRoundPauseStart = Clock::Tick();
    Trace(u"[MC] Loader download round %d failed, next round in %u ms", static_cast<int>(mRounds),
          static_cast<unsigned>(mRoundPause));
}

void LoaderState::TickDownload() {
    if (IsLoaded() || mLoaderFile.IsEmpty() || mBlacklisted) return;
    if (!mDownload) {
        if (mRoundWaiting && Clock::Tick() - mRoundPauseStart >= mRoundPause) {
            mRoundWaiting = false;
            NextHost();
        }
        return;
    }
    float progress = mProgress.load();
    if (progress == 0.0f && Clock::Tick() - mDownloadStart > _LOADER_HOST_TIMEOUT) {
        NextHost();
        return;
    }
    if (progress < 1.0f) return;
    // The digest is read only once its worker has ended.
    mDownload.reset();
    if (!DigestText(mDownloadDigest).Equals(mExpectedDigest.Text(), true)) {
        Trace(u"[MC] Loader from %ls does not have the digest %ls", mRequestAddress.Text(), mExpectedDigest.Text());
        FileSystem::DeleteFile(mStagingFile);
        PauseRound();
        return;
    }
    SendTickReport(1);
    bool installed = InstallDownload();
    // Whatever the outcome, this download is spent: a refused file is not
    // fetched again in this stage. (Loading reuses the slot for the blacklist.)
    DropDownload();
    if (installed) Load();
}

// Puts the downloaded loader in place: written under a staging name first,
// checked there, and renamed over the loader file only when it may be
// loaded, so the loader file never holds an unchecked or partial module and
// a module in use is replaced, never written over.
bool LoaderState::InstallDownload() {
    const String staging = mStagingFile;
    if (!VerifyLoaderFile(staging, mTrust, mStatusText)) {
        FileSystem::DeleteFile(staging);
        return false;
    }
    if (FileSystem::FileExists(mLoaderFile) && !FileSystem::DeleteFile(mLoaderFile)) {
        String path = mLoaderFile, extension;
        int32_t dot = path.LastIndexOf(u'.');
        int32_t slash = path.LastIndexOf(u'/');
        if (dot > slash) {
            extension = path.Sub(_dword(dot) + 1);
            path = path.Sub(0, dot);
        }
        mLoaderFile = StringFormatter::Format(u"%ls-%.8x.%ls", path.Text(), unsigned(gettid()), extension.Text());
        mTemporaryName = true;
    }
    if (!FileSystem::MoveFile(staging, mLoaderFile)) {
        Failure(u"[MC] Failed to create loader file %ls", mLoaderFile.Text());
        FileSystem::DeleteFile(staging);
        return false;
    }
    return true;
}

} // namespace kavex
