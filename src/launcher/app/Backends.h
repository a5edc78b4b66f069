// The window-system backends the program can run on, and the choice among
// them at start (KAVEX_BACKEND=headless|gtk; without it the first backend
// in the table that can run here).
#pragma once

namespace kavex {

struct BackendChoice {
    const char* mName;
    // Whether the backend can run here (a display for the desktop one).
    bool (*mAvailable)();
    // Installs the window system backend and the matching web engine.
    bool (*mInstall)();
};

// Installs the backend KAVEX_BACKEND names, or the first available one.
// Returns its name, or null (with a message on standard error) when the
// named backend is unknown or cannot run here.
const char* InstallBackend();

} // namespace kavex
