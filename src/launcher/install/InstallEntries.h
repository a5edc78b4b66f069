// The program installs itself without an installer: a copy of its own file
// in the data folder, an autostart entry, desktop and start-menu shortcuts
// and an uninstall entry, each when a script asked for it, and the two-step
// uninstall (the installed copy starts a temporary copy of itself, which
// removes everything and then ends).
#pragma once

#include "common/String.h"
#include "launcher/state/LauncherState.h"

namespace kavex {

// The publisher and the address that the uninstall entry names.
struct InstallPublisher {
    String mName;
    String mInformationAddress;
    static InstallPublisher FromBuildSettings();
};

// Start-up's installation step; may set the run state to 2 (an uninstall
// copy was started, or the uninstall is done).
void writeInstallationEntries(LauncherState& state, const InstallPublisher& publisher);

// Writes the program's bytes to the installed copy unless it already holds
// exactly them. False when it had to be written and could not be.
bool refreshInstalledCopy(const String& programFile, const String& installedCopy);

// The uninstall itself, run by a program that is not the installed copy:
// the data folder, the uninstall entry, the shortcuts and the autostart
// entry go, and the run state becomes 2.
void uninstallProgram(LauncherState& state);

// The folder the uninstall may delete, resolved, or empty when it may
// delete none: `entered` is the data folder start-up actually entered (empty
// when it could not create or enter one). It must lie strictly inside the
// program's data root `dataRoot` (so neither the root itself nor, through
// ".." or a symbolic link, anything outside it), or be the "data" folder
// beside the program in `startFolder`; and it must not itself be a
// symbolic link, whose target would be someone else's folder.
String uninstallableDataFolder(const String& entered, const String& dataRoot, const String& startFolder);

// Leaves the current directory (for the temporary folder) and deletes the
// data folder start-up entered, with everything in it, trying again for up
// to 10000 ms while something holds it. A folder uninstallableDataFolder
// refuses is logged and left alone. False when nothing was deleted or the
// folder still exists afterwards.
bool deleteDataFolder(const LauncherState& state);

} // namespace kavex
