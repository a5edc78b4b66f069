#include "launcher/install/Housekeeping.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/Log.h"
#include "common/StringFormatter.h"
#include "launcher/install/InstallPaths.h"
#include "launcher/install/StartupFiles.h"
#include "launcher/web/PageManager.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWindow.h"
#include "platform/DirectoryWalk.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Shortcut.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// Files of the loader and of the launcher's helpers that a clean removes.
// Program files carry no extension on this platform.
constexpr const char16_t* _LOCAL_LOADER_FILE = u"kavex3d.lod";
// What the player is told after a clean, in the program's language.
constexpr const char16_t* _NOTHING_TO_CLEAN_TEXT = u"没有需要清理的缓存文件。";
constexpr const char16_t* _CLEANED_TEXT = u"已清理 %d 个缓存文件，共 %ls。";
constexpr const char16_t* _KEPT_TEXT = u"有 %d 个文件正在使用，未能清理。";
constexpr const char16_t* _CACHE_FILES[] = {
    u"kavex3d.kob", u"@kavex3d.kob", u"kavexmclient.tmp", u"kavexnotifier", u"kavexsetup", u"loading.swf",
};

// Files of `resName` that a clean removes: "<resName>...", extension "lod"
// or one that contains "kod".
bool IsCachedDataFile(const String& name, const String& resName) {
    if (resName.IsEmpty() || !name.StartsWith(resName.Text(), true)) return false;
    const int32_t dot = name.LastIndexOf(u'.');
    if (dot < 0) return false;
    const String extension = name.Sub(_dword(dot + 1));
    return extension.Equals(u"lod", true) || extension.IndexOf(u"kod", true) >= 0;
}

void CollectFile(const String& relativePath, void* names, void*) {
    static_cast<std::vector<String>*>(names)->push_back(relativePath);
}

int32_t LastSeparator(const String& path) { return std::max(path.LastIndexOf(u'/'), path.LastIndexOf(u'\\')); }

} // namespace

String joinPath(const String& folder, const String& name) {
    String path = folder;
    if (!path.IsEmpty() && !path.EndsWith(u"/")) path += u"/";
    path += name;
    return path;
}

String fileNamePart(const String& path) {
    const int32_t slash = LastSeparator(path);
    return slash < 0 ? path : path.Sub(_dword(slash + 1));
}

String folderPart(const String& path) {
    const int32_t slash = LastSeparator(path);
    return slash < 0 ? String() : path.Sub(0, slash);
}

String installFolder(const LauncherState& state) {
    if (!state.mInstallFolder.IsEmpty()) return state.mInstallFolder;
    // Before start-up has chosen (the scripts run first), the folder it will
    // choose, so that what a script puts there now is found there later.
    const String startFolder = state.mStartFolder.IsEmpty() ? folderPart(KnownFolders::ProgramFile()) : state.mStartFolder;
    return PlanDataFolder(state.mUseCurrentPath, startFolder, KnownFolders::KavexData(), state.mAppName).mInstallFolder;
}

bool createDesktopShortcut(const LauncherState& state, const String& name, const String& program) {
    if (!state.mShortcutRequested) return false;
    // Only the file-name part names the shortcut, so a name cannot place it
    // outside the desktop folder.
    String fileName = fileNamePart(name.IsEmpty() ? state.WebSettings().mTitle : name);
    const int32_t dot = fileName.LastIndexOf(u'.');
    if (dot >= 0) fileName = fileName.Sub(0, dot);
    if (fileName.IsEmpty() || fileName.Equals(u"..") || fileName.Equals(u".")) return false;
    const String target = program.IsEmpty() ? KnownFolders::ProgramFile() : program;
    const String link = joinPath(KnownFolders::Desktop(), fileName + String(u".lnk"));
    // Desktops show a picture file as the icon, not the program; the
    // installation writes the program's picture beside it.
    const String icon = FileSystem::FileExists(programIconPath(target)) ? programIconPath(target) : target;
    return Shortcut::Create(link, target, installFolder(state), String(), String(), icon);
}

CacheCleanResult cleanGameCache(const LauncherState& state) {
    CacheCleanResult result;
    const String folder = installFolder(state);
    if (folder.IsEmpty()) return result;
    std::vector<String> names;
    if (state.mLoaderPath.IsEmpty()) names.emplace_back(_LOCAL_LOADER_FILE);
    for (const char16_t* name : _CACHE_FILES) names.emplace_back(name);
    const String& res = state.mResName;
    if (!res.IsEmpty()) {
        for (const char16_t* pattern : {u"%.kob", u"@%.kob", u"%.koc", u"%.kod", u"%.shr"}) {
            String name(pattern);
            name.Replace(u"%", res.Text());
            names.push_back(std::move(name));
        }
        std::vector<String> present;
        FileSystem::WalkFiles(folder, false, &CollectFile, &present);
        for (String& name : present) {
            if (IsCachedDataFile(name, res)) names.push_back(std::move(name));
        }
    }
    // A name can come twice (a pattern and the walk); it counts once.
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.View() < b.View(); });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const String& a, const String& b) { return a.View() == b.View(); }),
                names.end());
    for (const String& name : names) {
        const String path = joinPath(folder, name);
        if (!FileSystem::FileExists(path)) continue;
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(std::filesystem::path(path.ToUtf8()), error);
        if (FileSystem::DeleteFile(path)) {
            ++result.mRemoved;
            if (!error) result.mBytes += size;
        } else {
            ++result.mKept;
        }
    }
    Trace(u"[MC] Cache cleaned in %ls: %d files, %llu bytes removed, %d kept", folder.Text(), result.mRemoved,
          static_cast<unsigned long long>(result.mBytes), result.mKept);
    return result;
}

String cacheCleanText(const CacheCleanResult& result) {
    if (result.mRemoved == 0 && result.mKept == 0) return String(_NOTHING_TO_CLEAN_TEXT);
    String text;
    if (result.mRemoved > 0) {
        // Sizes read best in the largest unit that keeps a whole number before the point.
        const double bytes = double(result.mBytes);
        String size = bytes >= 1024.0 * 1024.0 ? StringFormatter::Format(u"%.1f MB", bytes / (1024.0 * 1024.0))
                      : bytes >= 1024.0        ? StringFormatter::Format(u"%.1f KB", bytes / 1024.0)
                                               : StringFormatter::Format(u"%llu B", static_cast<unsigned long long>(result.mBytes));
        text = StringFormatter::Format(_CLEANED_TEXT, result.mRemoved, size.Text());
    }
    if (result.mKept > 0) text += StringFormatter::Format(_KEPT_TEXT, result.mKept);
    return text;
}

void cleanGameCacheAndTell(const LauncherState& state, ui::HWND owner) {
    const String text = cacheCleanText(cleanGameCache(state));
    if (frameWindowTable().Get(_PROMPT_FRAME) != nullptr) {
        // The prompt window tells it without a question pending.
        pageManager().showPromptWindow(_PROMPT_FRAME, 0, 0, true, String(), text, 0);
        return;
    }
    ui::MessageBox(owner, text.Text(), state.mPromptCaption.Text(), ui::MB_OK | ui::MB_ICONINFORMATION);
}

} // namespace kavex
