// The game stage of the run loop and the pieces the other stages share with
// it: the main window's creation with the launcher's hooks, and the stage
// itself (game page and render window in the main window, the loader driven
// from every idle turn). gameTick, waitForGameParameters and
// loadingSizeFromUrl are declared with the run loop (RunLoop.h).
#pragma once

#include "launcher/state/LauncherState.h"

namespace kavex {

// Creates the main window when it does not exist, at the size and place the
// launcher's layout gives, with the host message handler, the menu command
// handler and the game tick as its hooks. False when it cannot be created.
bool ensureMainWindow(LauncherState& state);

// Shows the game: only when the game parameters were taken or the mode
// starts the loader at once. Returns when the main window's pump ends.
void runGameStage(LauncherState& state);

// The leading decimal integer of a text, as the engine's string-to-integer
// conversion reads it (leading blanks and a sign allowed; no digits give 0).
int32_t leadingInteger(const String& text);

} // namespace kavex
