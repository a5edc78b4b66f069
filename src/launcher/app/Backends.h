// The window-system backends the program can run on, and the choice among
// them at start (KAVEX_BACKEND=headless|gtk; without it the desktop one).
#pragma once

namespace kavex {

struct BackendChoice {
    const char* mName;
    // Whether the backend can run here (a display for the desktop one).
    bool (*mAvailable)();
    // Installs the window system backend and the matching web engine.
    bool (*mInstall)();
    // Taken without being named. The simulator is not: a player without a
    // display must learn so, not watch a program that runs invisibly.
    bool mByDefault;
};

// Installs the backend KAVEX_BACKEND names, or the desktop one. Returns its
// name, or null (with a message on standard error that names the display
// when it is the display that is missing) when the backend is unknown or
// cannot run here.
const char* InstallBackend();

} // namespace kavex
