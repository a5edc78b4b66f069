#include "launcher/state/LauncherState.h"

namespace kavex {

namespace {

// Made on first use and never destroyed: windows, pages and scripts refer
// to it until the very end of the process, after static destructors may run.
LauncherState& Instance() {
    static LauncherState* state = new LauncherState();
    return *state;
}

} // namespace

LauncherState& GetLauncherState() { return Instance(); }

void ResetLauncherState() {
    Instance() = LauncherState();
    webHostSettings() = WebHostSettings();
}

} // namespace kavex
