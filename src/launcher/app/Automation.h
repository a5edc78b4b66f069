// Unattended runs (tests, screenshots for the documentation):
//   KAVEX_HEADLESS_EXIT_AFTER_MS=n  ends the run n milliseconds after start-up
//                                   began, as if the player had closed the
//                                   launcher window and confirmed;
//   KAVEX_SCREENSHOT_DIR=folder     at that moment writes the launcher
//                                   window's pixels to "folder/launcher.png";
//   KAVEX_REPORT_FIRST_SHOWN=file   when the launcher window is first visible
//                                   (shown and painted) appends one line to
//                                   the file: the CLOCK_MONOTONIC time in
//                                   nanoseconds and the window's native id
//                                   (the start-up benchmark);
//   KAVEX_REPORT_PAGE_LOADED=file   when the first page's top document has
//                                   finished loading (the login page's
//                                   onload ran) appends one line: the time
//                                   as above and the page's address;
//   KAVEX_REPORT_GAME_RENDERING=file when the game loader has drawn its first
//                                   frame appends one line: the time and the
//                                   main window's native id (the idle
//                                   benchmarks).
#pragma once

namespace kavex {

// Arms the exit timer and the first-shown report when asked; call after the
// backend is installed.
void StartAutomation();
// Destroys the automation window (and its timers) once the launcher is done.
void StopAutomation();

} // namespace kavex
