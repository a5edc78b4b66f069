// The hooks that the window and web parts leave for the launcher to fill:
// the title bar, the menu commands, the boss key and the pump's key filter.
#pragma once

#include "launcher/state/LauncherState.h"

namespace kavex {

// Installed once at start-up, before the scripts run (they may already
// create windows that rely on them). The tray icon gets the program's icon.
void installStartupHooks(LauncherState& state);

} // namespace kavex
