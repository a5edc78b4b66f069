#include "launcher/install/InstallCopies.h"

#include <atomic>
#include <vector>

#include "common/CommandLine.h"
#include "common/Log.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/install/InstallPaths.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/MessagePump.h"
#include "platform/Clock.h"
#include "platform/DirectoryWalk.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "transfer/WorkerThread.h"

namespace kavex {

namespace {

constexpr const char16_t* _VIRTUALISED_STORE = u"AppData/Local/Microsoft/Windows/Temporary Internet Files/Virtualized";
// The files a distribution carries beside the program, besides those of the
// resource prefix.
constexpr const char16_t* _DISTRIBUTION_FILES[] = {u"install.inf", u"kavex3d.lod", u"kavex3d.kob"};

void CollectName(const String& relativePath, void* names, void*) {
    static_cast<std::vector<String>*>(names)->push_back(relativePath);
}

// What the copy thread works on; the window thread reads `mDone` while it
// pumps and everything else only after the worker has stopped.
struct CopyJob {
    const LauncherState* mState = nullptr;
    String mStartFolder;
    String mInstallFolder;
    std::atomic<bool> mDone{false};
};

bool CopyTask(WorkerThread&, void* user, int32_t) {
    auto* job = static_cast<CopyJob*>(user);
    copyFromVirtualisedStore(*job->mState, job->mStartFolder, job->mInstallFolder);
    job->mDone.store(true);
    return false;
}

} // namespace

String restartCommandLine(const String& oldPath, const String& passArgs, const String& programFile) {
    return CommandLine().Add(oldPath).AddFragment(passArgs).Add(_DELETE_ARGUMENT).Add(programFile).Text();
}

bool copyOverOldCopy(LauncherState& state, _dword limitMs) {
    const String program = state.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : state.mExePath;
    const String& oldPath = state.mCopyPath;
    if (oldPath.IsEmpty() || oldPath == program) return false;
    const String command = restartCommandLine(oldPath, state.mPassArgs, program);
    const _dword start = Clock::Tick();
    bool copied = FileSystem::FileExists(oldPath) && FileSystem::SameContents(program, oldPath);
    // The old program is replaced as a whole file: a copy of it that still
    // runs keeps its own, and a failed attempt leaves it as it was.
    while (!copied) {
        copied = FileSystem::CopyFile(program, oldPath);
        if (copied || Clock::Tick() - start >= limitMs) break;
        dispatchOneMessage();
    }
    if (!copied) return false;
    if (!Process::Start(command, String())) return false;
    state.mRunState = _RUN_LEAVE_NOW;
    return true;
}

bool deleteFileWithRetries(const String& path, _dword limitMs) {
    if (path.IsEmpty()) return true;
    Trace(u"[MC] Deleting file: %ls", path.Text());
    const _dword start = Clock::Tick();
    for (;;) {
        FileSystem::DeleteFile(path);
        if (!FileSystem::FileExists(path)) return true;
        if (Clock::Tick() - start >= limitMs) return false;
        dispatchOneMessage();
    }
}

String virtualisedFolder(const String& profile, const String& installFolder) {
    // The store keeps a drive's folders under the drive letter without its
    // colon; a path without a drive keeps its folders as they are.
    String rest = installFolder;
    if (rest.Length() >= 2 && rest[1] == u':') rest.Remove(1, 1);
    rest.TrimUnitLeft(u'/');
    rest.TrimUnitLeft(u'\\');
    return joinPath(joinPath(profile, _VIRTUALISED_STORE), rest);
}

// Only a program started from the virtualised store of its install folder has anything to copy.
bool startedFromVirtualisedStore(const String& startFolder, const String& installFolder) {
    return startFolder != installFolder && startFolder == virtualisedFolder(KnownFolders::Profile(), installFolder);
}

bool copyFromVirtualisedStore(const LauncherState& state, const String& startFolder, const String& installFolder) {
    Trace(u"[MC] CopyThreadProc startpath: %ls, kavexpath: %ls", startFolder.Text(), installFolder.Text());
    if (!startedFromVirtualisedStore(startFolder, installFolder)) return false;
    FileSystem::CreateFolderPath(installFolder);
    std::vector<String> names;
    for (const char16_t* name : _DISTRIBUTION_FILES) names.emplace_back(name);
    if (!state.mResName.IsEmpty()) {
        names.push_back(state.mResName + u".koc");
        names.push_back(state.mResName + u".kod");
    }
    for (const String& name : names) {
        const String from = joinPath(startFolder, name);
        if (FileSystem::FileExists(from)) FileSystem::CopyFile(from, joinPath(installFolder, name));
    }
    const String program = state.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : state.mExePath;
    const String copied = joinPath(installFolder, state.mFileName);
    if (!FileSystem::CopyFile(program, copied)) return true;
    writeProgramIcon(copied);
    createDesktopShortcut(state, state.WebSettings().mTitle, copied);
    return true;
}

void runCopyThread(LauncherState& state) {
    FrameWindow* copying = state.FrameWindows().Get(_COPYING_FRAME);
    if (copying == nullptr) return;
    CopyJob job;
    job.mState = &state;
    job.mStartFolder = state.mStartFolder;
    job.mInstallFolder = installFolder(state);
    // Mostly there is nothing to copy, and that is known at once: no thread
    // is started for it (starting one waits while the web engine's libraries
    // load).
    if (!startedFromVirtualisedStore(job.mStartFolder, job.mInstallFolder)) {
        copyFromVirtualisedStore(state, job.mStartFolder, job.mInstallFolder);
        return;
    }
    std::unique_ptr<WorkerThread> worker = WorkerThread::CreateAndStart(&CopyTask, &job);
    if (!worker) {
        // Without a thread the work is done here; the window waits either way.
        copyFromVirtualisedStore(state, job.mStartFolder, job.mInstallFolder);
        return;
    }
    runMessagePump(copying->mHwnd, [&job](uint32_t) { return !job.mDone.load(); }, true);
    worker.reset();
}

bool isStaleDataFile(const String& name, const String& resName) {
    if (resName.IsEmpty() || !name.StartsWith(resName.Text(), true)) return false;
    const int32_t dot = name.LastIndexOf(u'.');
    if (dot < 0) return false;
    const String extension = name.Sub(_dword(dot + 1));
    if (extension.IndexOf(u"kod", true) < 0) return false;
    return !(extension.Length() == 3 && _dword(dot) == resName.Length());
}

void deleteStaleDataFiles(const String& folder, const String& resName) {
    if (resName.IsEmpty()) return;
    std::vector<String> names;
    FileSystem::WalkFiles(folder, false, &CollectName, &names);
    for (const String& name : names) {
        if (isStaleDataFile(name, resName)) FileSystem::DeleteFile(joinPath(folder, name));
    }
}

} // namespace kavex
