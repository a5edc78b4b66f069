// The installation work that scripts ask for at any time: the install
// folder, the desktop shortcut and the game cache clean.
#pragma once

#include "common/String.h"
#include "launcher/state/LauncherState.h"

namespace kavex {

// `folder` + "/" + `name` (no separator doubled; `name` alone without a folder).
String joinPath(const String& folder, const String& name);
// The parts of a path given with either separator: after the last one, and before it.
String fileNamePart(const String& path);
String folderPart(const String& path);

// The install folder, which is the data folder (StartupFiles.h): the one
// start-up chose, and before start-up has chosen, the one it will choose
// ("<start folder>/data" with `useCurrentPath`, else the existing folder
// install.inf names, the "data" folder beside the program, or
// "<kavex folder>/<appName>").
String installFolder(const LauncherState& state);

// The desktop shortcut, when a script asked for one (`createShortcut`): named
// by the file-name part of `name` without extension (`title` when `name` is
// empty), starting `program` (the running program when empty) in the install
// folder, with the program's icon. False when none was asked for or the file
// cannot be written.
bool createDesktopShortcut(const LauncherState& state, const String& name, const String& program);

// Deletes the game's cached files in the install folder: the loader (unless
// a script chose a local one), the loader's and the launcher's helper files,
// the resource files of `resName`, and every file that starts with `resName`
// and whose extension is "lod" or contains "kod" (letter case ignored in
// both). Missing files are skipped.
// Returns what went: the files removed, their bytes, and the files that
// were there but could not be removed.
struct CacheCleanResult {
    int32_t mRemoved = 0;
    uint64_t mBytes = 0;
    int32_t mKept = 0;
};
CacheCleanResult cleanGameCache(const LauncherState& state);

// The sentence that tells the player what a clean removed.
String cacheCleanText(const CacheCleanResult& result);
// Cleans and tells the player what was removed (or that there was nothing
// to remove): in the prompt window when the script made one, else in a
// message box over `owner`.
void cleanGameCacheAndTell(const LauncherState& state, ui::HWND owner);

} // namespace kavex
