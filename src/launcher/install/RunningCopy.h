// One running copy of the program per data folder. A second start by the
// player asks the running copy to bring its windows to the front and leaves;
// the copies the program starts of itself to hand over (the upgrade's
// "/copy" and "/delete" runs, the uninstall run of a temporary copy) wait for
// the copy they take over from to end, then hold the folder themselves.
#pragma once

#include "launcher/state/LauncherState.h"

namespace kavex {

// How long a hand-over copy waits for the copy before it to end; after that
// it goes on without the lock rather than leave the player with nothing.
inline constexpr _dword _HAND_OVER_WAIT_MS = 10000;

// True for a copy the program started of itself to take over (by its copy
// mode, or an uninstall run from outside the data folder).
bool isHandOverCopy(const LauncherState& state);

// Called once the data folder is chosen. True when this process goes on
// starting; false when another copy runs for the same data folder and was
// asked to come to the front (the caller then takes the short way out).
bool claimRunningCopy(LauncherState& state);

// Lets the data folder go (the end of the run; the process end does it too).
void releaseRunningCopy();

// Brings the window the player last saw to the front: the main window while
// it is shown, else the launcher window, else the first shown frame window.
void bringWindowsToFront(LauncherState& state);

} // namespace kavex
