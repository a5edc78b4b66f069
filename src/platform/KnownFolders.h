// Well-known folders. Each is a full path without a trailing separator, or
// empty when it cannot be found. XDG variables are taken only when they hold
// absolute paths, as the base directory rules require.
#pragma once

#include "common/String.h"

namespace kavex::KnownFolders {

// The running program's full path (/proc/self/exe).
String ProgramFile();
// The user's profile: $HOME, else the password database.
String Profile();
// The desktop: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop.
String Desktop();
// Where menu entries live: $XDG_DATA_HOME/applications.
String StartMenu();
// Per-user application data: $XDG_DATA_HOME (default ~/.local/share).
String LocalAppData();
// Per-user configuration: $XDG_CONFIG_HOME (default ~/.config).
String Config();
// $TMPDIR when it is an absolute path, else /tmp.
String Temporary();
// The program's own data folder: $XDG_DATA_HOME/kavex.
String KavexData();

} // namespace kavex::KnownFolders
