// Unattended runs (tests, screenshots for the documentation):
//   KAVEX_HEADLESS_EXIT_AFTER_MS=n  ends the run n milliseconds after start-up
//                                   began, as if the player had closed the
//                                   launcher window and confirmed;
//   KAVEX_SCREENSHOT_DIR=folder     at that moment writes the launcher
//                                   window's pixels to "folder/launcher.png".
#pragma once

namespace kavex {

// Arms the exit timer when asked; call after the backend is installed.
void StartAutomation();

} // namespace kavex
