// The hooks that the window and web parts leave for the launcher to fill:
// the title bar, the menu commands, the boss key, the pump's key filter,
// and what the main window does the moment it exists.
#pragma once

#include "launcher/LauncherState.h"

namespace kavex {

// Installed once at start-up, before the scripts run (they may already
// create windows that rely on them).
void installStartupHooks(LauncherState& state);

// The main window's creation work: the native menu bar from the registered
// entries, the tray icon and, when enabled, the boss hot key. Always true:
// a missing menu, icon or hot key leaves a usable window.
bool mainWindowCreated(LauncherState& state);

} // namespace kavex
