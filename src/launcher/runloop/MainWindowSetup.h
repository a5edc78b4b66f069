// What the main window gets the moment it exists, and the program's icon
// that it and the launcher window show.
#pragma once

#include "launcher/state/LauncherState.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"

namespace kavex {

// The program's icon (icon resource 101): the embedded
// "icon.png" when the skin carries one, else its "logo.png", as for the
// installed icon file (InstallPaths). Loaded once, kept for the whole run;
// null when the program carries neither.
const ui::Image* programIcon();
// Gives a top-level window the program's icon as its big icon (WM_SETICON).
void setProgramIcon(ui::HWND window);

// The main window's creation work: the program's icon as its big icon, the
// native menu bar from the registered entries, the tray icon and, when
// enabled, the boss hot key. Always true: a missing menu, icon or hot key
// leaves a usable window.
bool mainWindowCreated(LauncherState& state);

} // namespace kavex
