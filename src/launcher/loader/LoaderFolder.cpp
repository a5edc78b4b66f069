// Choosing the loader folder.
#include <vector>

#include "common/Log.h"
#include "launcher/install/StartupFiles.h"
#include "launcher/loader/LoaderState.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"

namespace kavex {

namespace {

constexpr _qword _BYTES_PER_MEGABYTE = 1048576;

// install.inf holds the folder as UTF-16LE units, without byte-order mark,
// terminator or line end.
void WriteInstallInf(const String& path, const String& folder) {
    std::vector<_byte> bytes;
    bytes.reserve(size_t(folder.Length()) * 2);
    for (_dword i = 0; i < folder.Length(); ++i) {
        bytes.push_back(_byte(folder[i] & 0xFF));
        bytes.push_back(_byte(folder[i] >> 8));
    }
    if (!FileSystem::WriteFile(bytes.data(), _dword(bytes.size()), path))
        Trace(u"[MC] Failed to write %ls", path.Text());
}

} // namespace

void LoaderState::ChooseFolder(const String& appName, int32_t sizeMegabytes, bool useCurrentPath) {
    mApplicationId = appName;
    String folder;
    if (appName.IsEmpty() || useCurrentPath) {
        folder = FileSystem::CurrentDirectory();
    } else {
        const String appFolder = KnownFolders::KavexData() + u"/" + appName;
        const String inf = appFolder + u"/" + _INSTALL_INF_NAME;
        String named = ReadFirstLine(inf);
        if (!named.IsEmpty() && FileSystem::FolderExists(named)) {
            folder = named;
        } else {
            // The data home is the only candidate volume here. When even it
            // lacks the space, the folder is used all the same: the download
            // then fails where the player can see it, instead of nowhere.
            if (sizeMegabytes > 0 && FileSystem::FreeSpace(appFolder) / _BYTES_PER_MEGABYTE <= _qword(sizeMegabytes))
                Trace(u"[MC] Less than %d MB free for %ls", sizeMegabytes, appFolder.Text());
            folder = appFolder;
            WriteInstallInf(inf, folder);
        }
    }
    if (!folder.IsEmpty()) {
        FileSystem::CreateFolderPath(folder);
        if (FileSystem::ChangeFolder(folder).IsEmpty()) Trace(u"[MC] Cannot enter the loader folder %ls", folder.Text());
        // The system's own form of the folder (links resolved) wins.
        String current = FileSystem::CurrentDirectory();
        if (!current.IsEmpty() && !current.Equals(folder.Text())) folder = current;
    }
    mLoaderFile = folder + u"/" + _LOADER_FILE_NAME;
}

} // namespace kavex
