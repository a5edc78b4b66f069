#include "launcher/install/SystemCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/CommandLine.h"
#include "common/Log.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/install/InstallEntries.h"
#include "launcher/install/InstallPaths.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/NativePath.h"
#include "platform/Process.h"

namespace kavex {

namespace {

// Where packages put programs. Checked by path as well as by access rights,
// because an administrator who starts the packaged program can write there
// but must not turn the system's file into their own upgraded copy.
constexpr const char* _SYSTEM_PROGRAM_FOLDERS[] = {"/usr/", "/opt/", "/snap/"};

// Beside the installed copy: the size and time of the system's program the
// copy was last seeded from, one line of text. The copy's own upgrades leave
// it alone, so a changed stamp means the system's program was updated since.
constexpr const char16_t* _SEED_STAMP_SUFFIX = u".system";

std::string Stamp(const String& path) {
    struct stat info {};
    if (stat(ToNativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::string();
    return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + "\n";
}

String StampPath(const String& installedCopy) { return installedCopy + String(_SEED_STAMP_SUFFIX); }

} // namespace

bool runsFromSystemFolder(const String& programFile) {
    const std::string path = ToNativePath(programFile);
    if (path.empty()) return false;
    for (const char* folder : _SYSTEM_PROGRAM_FOLDERS) {
        if (path.rfind(folder, 0) == 0) return true;
    }
    const std::string folder = ToNativePath(folderPart(programFile));
    return !folder.empty() && access(folder.c_str(), W_OK) != 0;
}

bool installedCopyNeedsSeed(const String& programFile, const String& installedCopy) {
    if (!FileSystem::FileExists(installedCopy)) return true;
    ByteBuffer recorded;
    if (!FileSystem::ReadFile(recorded, StampPath(installedCopy))) return true;
    const std::string now = Stamp(programFile);
    return !now.empty() && std::string(reinterpret_cast<const char*>(recorded.Data()), recorded.Size()) != now;
}

bool seedInstalledCopy(const String& programFile, const String& installedCopy) {
    if (!refreshInstalledCopy(programFile, installedCopy)) return false;
    const std::string stamp = Stamp(programFile);
    // Without its stamp the copy is seeded again next time, which is safe.
    FileSystem::WriteFile(stamp.data(), _dword(stamp.size()), StampPath(installedCopy));
    return true;
}

bool handOverToInstalledCopy(LauncherState& state) {
    // Only an ordinary start hands over: the hand-over runs of an upgrade or
    // uninstall, a registering run and a program beside its own data folder
    // do what they came for.
    if (state.mAbort || state.mCopyMode != _COPY_NONE || state.mUninstallRequested || state.mUseCurrentPath ||
        state.mFileName.IsEmpty()) {
        return false;
    }
    const String program = state.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : state.mExePath;
    const String installed = installedCopyPath(state);
    if (program == installed || !runsFromSystemFolder(program)) return false;
    if (installedCopyNeedsSeed(program, installed) && !seedInstalledCopy(program, installed)) return false;
    const String command = CommandLine().Add(installed).AddFragment(state.mCmd).Text();
    Trace(u"[MC] Start process: %ls", command.Text());
    if (!Process::Start(command, String())) return false;
    state.mRunState = _RUN_LEAVE_NOW;
    return true;
}

} // namespace kavex
