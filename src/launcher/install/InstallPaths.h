// Names the installation work shares: the installed copy, its icon picture,
// the shortcut files and the command lines handed to the other copies of
// the program during an upgrade or an uninstall.
#pragma once

#include "common/String.h"
#include "launcher/state/LauncherState.h"

namespace kavex {

// The registry key of the uninstall entries, below HKEY_CURRENT_USER.
inline constexpr const char16_t* _UNINSTALL_KEY = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The switches the other copies of the program are started with; the path
// that follows is one more item of the command line (common/CommandLine.h).
inline constexpr const char16_t* _COPY_ARGUMENT = u"/copy";
inline constexpr const char16_t* _DELETE_ARGUMENT = u"/delete";
inline constexpr const char16_t* _UNINSTALL_ARGUMENT = u"/uninstall";

// "<data folder>/<fileName>": the program's own copy in its data folder.
String installedCopyPath(const LauncherState& state);

// The picture shortcuts show for `program`: "<program>.png" beside it.
String programIconPath(const String& program);
// Writes the program's icon picture from the embedded resources beside
// `program`, unless an equal one is there already. False when the program
// carries no icon picture or the file cannot be written.
bool writeProgramIcon(const String& program);

// The shortcut file "<folder>/<name>.desktop".
String shortcutFile(const String& folder, const String& name);

// Downloads are saved with the bits of a new document: lets a downloaded
// program file be started, its bytes as they were. False (and the file
// deleted, so that no other program is left under its name) when its bits
// cannot be changed.
bool makeProgramFileRunnable(const String& path);

// Dispatches one waiting window message, if there is one, and otherwise
// waits briefly; retry loops call it between attempts so the windows stay
// alive while a file is busy.
void dispatchOneMessage();

} // namespace kavex
