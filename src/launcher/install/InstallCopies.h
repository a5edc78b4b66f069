// The copies of the program that pass the upgrade along and the files that
// come with them: the copy-over by a freshly upgraded program, the deletion
// of the download by the restarted one, the copy thread that moves the
// program out of the web browser's virtualised store, and the stale data
// files of the resource prefix.
#pragma once

#include "common/String.h"
#include "launcher/state/LauncherState.h"

namespace kavex {

// How long the copy-over and the deletion keep trying while a file is busy.
inline constexpr _dword _COPY_RETRY_LIMIT_MS = 3000;

// "<old> <passArgs> /delete <program>": how the copy-over restarts the old path.
String restartCommandLine(const String& oldPath, const String& passArgs, const String& programFile);

// Copy mode 1: writes the running program over `mCopyPath` (trying for
// `limitMs` while it cannot be replaced) and restarts it; on success the
// run state becomes 2. After the time limit the program goes on starting.
bool copyOverOldCopy(LauncherState& state, _dword limitMs = _COPY_RETRY_LIMIT_MS);

// Copy mode 2: deletes `path`, trying for `limitMs` while it stays.
bool deleteFileWithRetries(const String& path, _dword limitMs = _COPY_RETRY_LIMIT_MS);

// The browser's virtualised copy of `installFolder` under the profile.
String virtualisedFolder(const String& profile, const String& installFolder);

// The copy thread's work: when the program runs from the browser's
// virtualised store, its files are copied into the install folder and the
// desktop shortcut is made for the copied program. True when it copied.
bool copyFromVirtualisedStore(const LauncherState& state, const String& startFolder, const String& installFolder);

// Runs copyFromVirtualisedStore on a worker while the copying window pumps.
void runCopyThread(LauncherState& state);

// True for a data file that start-up deletes: the name starts with
// `resName` and the extension contains "kod" (letter case ignored), except
// `resName` + ".kod" itself.
bool isStaleDataFile(const String& name, const String& resName);
// Deletes the stale data files directly in `folder`.
void deleteStaleDataFiles(const String& folder, const String& resName);

} // namespace kavex
