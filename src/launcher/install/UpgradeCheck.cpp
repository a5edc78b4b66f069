#include "launcher/install/UpgradeCheck.h"

#include <vector>

#include "common/CommandLine.h"
#include "common/Log.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/install/InstallPaths.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/MessagePump.h"
#include "platform/Clock.h"
#include "platform/DirectoryWalk.h"
#include "platform/FileCodec.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "transfer/DownloadSlot.h"

namespace kavex {

namespace {

constexpr float _PROGRESS_START = 0.1f;
constexpr float _PROGRESS_DONE = 0.9f;
constexpr _dword _DIGEST_TEXT_LENGTH = 32;

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

void CollectName(const String& relativePath, void* names, void*) {
    static_cast<std::vector<String>*>(names)->push_back(relativePath);
}

// Downloads the release into `target` while the copying window pumps. The
// slot gives up a download that stays at its start for its stall limit;
// this watch also gives up one that stops moving halfway.
void DownloadRelease(LauncherState& state, const String& target) {
    FrameWindow* copying = state.FrameWindows().Get(_COPYING_FRAME);
    DownloadSlot slot;
    slot.StartMicroClientDownload(state.mMicroClientAddress, target);
    float lastProgress = -1.0f;
    _dword lastMove = Clock::Tick();
    runMessagePump(copying != nullptr ? copying->mHwnd : nullptr,
                   [&](uint32_t) {
                       const float progress = slot.mProgress.load();
                       setProgress(_COPYING_FRAME, _PROGRESS_DONE * progress);
                       if (slot.Poll()) return false;
                       const _dword now = Clock::Tick();
                       if (progress != lastProgress) {
                           lastProgress = progress;
                           lastMove = now;
                       } else if (now - lastMove > DownloadSlot::_STALL_LIMIT) {
                           return false;
                       }
                       return true;
                   },
                   true);
    // A download still running here was abandoned or cancelled; its bytes
    // never reach the target.
    slot.DestroyWorker();
}

} // namespace

UpgradeTrust& upgradeTrust() {
    static UpgradeTrust trust{nullptr, AcceptedSignerNames()};
    return trust;
}

bool isReleaseDigestText(const String& text) {
    if (text.Length() != _DIGEST_TEXT_LENGTH) return false;
    for (_dword i = 0; i < text.Length(); ++i) {
        if (!IsHexDigit(text[i])) return false;
    }
    return true;
}

String upgradeTargetPath(const LauncherState& state, const String& releaseDigest) {
    const String folder = joinPath(KnownFolders::KavexData(), state.mAppName);
    return joinPath(folder, state.mFileName + String(u"[") + releaseDigest + u"]");
}

String upgradeCommandLine(const String& target, const String& passArgs, const String& programFile) {
    return CommandLine().Add(target).AddFragment(passArgs).Add(_COPY_ARGUMENT).Add(programFile).Text();
}

bool isTrustedRelease(const String& path, const UpgradeTrust& trust) {
    const TrustAnchors& anchors = trust.mAnchors != nullptr ? *trust.mAnchors : TrustAnchors::Builtin();
    const SignatureCheck check = CheckSignedFile(path, anchors, &trust.mSignerNames);
    if (!check.Accepted()) {
        Trace(u"[MC] MC download %ls refused: %ls (signer \"%ls\")", path.Text(), SignatureStatusText(check.mStatus),
              check.mSigner.Text());
    }
    return check.Accepted();
}

void removeStaleUpgradeDownloads(const LauncherState& state) {
    if (state.mAppName.IsEmpty() || state.mFileName.IsEmpty()) return;
    const String folder = joinPath(KnownFolders::KavexData(), state.mAppName);
    const String prefix = state.mFileName + String(u"[");
    std::vector<String> names;
    FileSystem::WalkFiles(folder, false, &CollectName, &names);
    const String program = state.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : state.mExePath;
    for (const String& name : names) {
        if (!name.StartsWith(prefix.Text()) || !name.EndsWith(u"]")) continue;
        const String path = joinPath(folder, name);
        if (path == program) continue;
        FileSystem::DeleteFile(path);
    }
}

// A download of an earlier release that stopped halfway can never be
// resumed once another release is published: only the current target's
// staging file is kept.
void removeOtherPartialDownloads(const LauncherState& state, const String& target) {
    const String folder = joinPath(KnownFolders::KavexData(), state.mAppName);
    const String prefix = state.mFileName + String(u"[");
    const String keep = StagingFileOf(target);
    std::vector<String> names;
    FileSystem::WalkFiles(folder, false, &CollectName, &names);
    for (const String& name : names) {
        if (!name.StartsWith(prefix.Text()) || !name.EndsWith(u"].part")) continue;
        const String path = joinPath(folder, name);
        if (path != keep) FileSystem::DeleteFile(path);
    }
}

void runSelfUpgradeCheck(LauncherState& state) {
    removeStaleUpgradeDownloads(state);
    if (state.FrameWindows().Get(_COPYING_FRAME) == nullptr) return;
    if (!state.mAutoUpgrade) {
        Trace(u"[MC] Upgrade disabled by local config");
        setProgress(_COPYING_FRAME, _PROGRESS_DONE);
        return;
    }

    DownloadSlot digestSlot;
    const String release = digestSlot.FetchMicroClientDigest(state.mMicroClientDigestAddress);
    // The digest also names the download, so only digits may come through.
    if (!isReleaseDigestText(release)) {
        Trace(u"[MC] Get mc md5 fail %ls", release.Text());
        setProgress(_COPYING_FRAME, _PROGRESS_DONE);
        return;
    }
    const String program = state.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : state.mExePath;
    const String local = DigestText(FileDigest(program));
    Trace(u"[MC] Local mc md5 %ls, remote mc md5 %ls", local.Text(), release.Text());
    if (local == release) {
        setProgress(_COPYING_FRAME, _PROGRESS_DONE);
        return;
    }

    setProgress(_COPYING_FRAME, _PROGRESS_START);
    const String target = upgradeTargetPath(state, release);
    removeOtherPartialDownloads(state, target);
    // A download that stalls keeps its staging file, and the next start
    // resumes it; one the player cancels leaves nothing.
    DownloadRelease(state, target);
    if (state.mRunState == _RUN_LEAVE_NOW) {
        setProgress(_COPYING_FRAME, _PROGRESS_DONE);
        FileSystem::DeleteFile(target);
        FileSystem::DeleteFile(StagingFileOf(target));
        return;
    }

    // A download that never arrived reads as the all-zero digest and is
    // reported as a mismatch.
    const String downloaded = DigestText(FileDigest(target));
    if (downloaded != release) {
        Trace(u"[MC] MC download fail, md5 %ls mismatch %ls", downloaded.Text(), release.Text());
        FileSystem::DeleteFile(target);
    } else if (!isTrustedRelease(target, upgradeTrust())) {
        FileSystem::DeleteFile(target);
    } else if (makeProgramFileRunnable(target) &&
               Process::Start(upgradeCommandLine(target, state.mPassArgs, program), String())) {
        state.mRunState = _RUN_LEAVE_NOW;
    } else {
        // Nobody will copy it over or delete it: it goes now.
        FileSystem::DeleteFile(target);
    }
    setProgress(_COPYING_FRAME, _PROGRESS_DONE);
}

} // namespace kavex
