// Shortcuts and the autostart entry as freedesktop desktop entries
// (Desktop Entry Specification 1.5).
//
// A shortcut is a file "<name>.desktop" holding one [Desktop Entry] group of
// Type=Application with Name, Exec, and Path, Icon and Comment when given;
// the file carries the run bit, as desktops ask of launchers. A link name
// given as "<name>.lnk" becomes "<name>.desktop". Every file is replaced
// atomically, so creating the same shortcut twice leaves one whole file.
#pragma once

#include "common/String.h"

namespace kavex::Shortcut {

// "name.lnk" → "name.desktop"; other names get ".desktop" appended unless
// they already end with it.
String DesktopFilePath(const String& linkPath);

// The Exec value for a program and its arguments (split by the engine's
// command-line rule). Each argument that holds a character the Desktop Entry
// rules reserve is quoted, the program always; `%` is doubled. The result is
// the value as a reader sees it after unescaping the file's own escapes.
String ExecLine(const String& program, const String& arguments);

// Writes the shortcut file (see above). `linkPath` names the file, `target`
// the program; working folder, description, arguments and icon may be empty.
bool Create(const String& linkPath, const String& target, const String& workingFolder, const String& description,
            const String& arguments, const String& iconFile);

// Adds (or replaces) a desktop action to an existing entry: the action id is
// listed in Actions= and a [Desktop Action <id>] group with Name and Exec is
// written. False when the file holds no [Desktop Entry] group.
bool AddAction(const String& desktopFile, const String& actionId, const String& actionName, const String& program,
               const String& arguments);

// The autostart entry $XDG_CONFIG_HOME/autostart/<name>.desktop, started by
// the desktop at log-in. The name must be usable as a file name.
String AutoStartPath(const String& name);
bool SetAutoStart(const String& name, const String& program, const String& arguments);
bool RemoveAutoStart(const String& name);
bool HasAutoStart(const String& name);

} // namespace kavex::Shortcut
