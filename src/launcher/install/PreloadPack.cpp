/*
 * Copies a preload pack from beside the program into the data folder: first the loader and the two
 * plain resource files, then the data file through a merge. The source is the start folder or,
 * without one, the running program's folder; the target is the data folder or, without one,
 * installFolder(state).
 */
#include "launcher/install/PreloadPack.h"

#include "launcher/install/Housekeeping.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "storage/PackMerge.h"

namespace kavex {

namespace {

constexpr const char16_t* _PACK_LOADER = u"kavex3d.lod";
constexpr const char16_t* _PLAIN_EXTENSIONS[] = {u".kob", u".koc"};

} // namespace

bool installPreloadPack(const LauncherState& state, const String& packFolder, const String& resName) {
    const String programFolder =
        state.mStartFolder.IsEmpty() ? folderPart(KnownFolders::ProgramFile()) : state.mStartFolder;
    const String source = joinPath(programFolder, packFolder);
    const String target = state.mDataFolder.IsEmpty() ? installFolder(state) : state.mDataFolder;
    std::vector<String> names{String(_PACK_LOADER)};
    for (const char16_t* extension : _PLAIN_EXTENSIONS) names.push_back(resName + extension);
    for (const String& name : names) {
        const String from = joinPath(source, name);
        // A file the pack lacks is skipped, and a failed copy is ignored.
        if (FileSystem::FileExists(from)) FileSystem::CopyFile(from, joinPath(target, name));
    }
    const String data = resName + String(u".kod");
    // A pack without a data file still succeeds.
    if (!FileSystem::FileExists(joinPath(source, data))) return true;
    // The merge copies the whole file when the data folder has none yet.
    return MergePack(joinPath(source, data), joinPath(target, data));
}

} // namespace kavex
