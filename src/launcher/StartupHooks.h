// The hooks that the window and web parts leave for the launcher to fill:
// the title bar, the menu commands, the boss key, the pump's key filter,
// and what the main window does the moment it exists.
#pragma once

#include "launcher/LauncherState.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"

namespace kavex {

// Installed once at start-up, before the scripts run (they may already
// create windows that rely on them). The tray icon gets the program's icon.
void installStartupHooks(LauncherState& state);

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
