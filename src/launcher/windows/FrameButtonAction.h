// What a click on a frame window button does.
//
// Start-up installs frameButtonAction as the frame button-click handler
// (setFrameButtonClickHandler). The parts that belong to the run loop (the
// run state and the exit confirmation) are reached through hooks that
// start-up installs as well.
#pragma once

#include <cstdint>

namespace kavex {

class ScriptObject;
struct FrameWindow;

struct FrameActionHooks {
    // Sets the run loop's run state; the plug-in and copying windows' close
    // buttons set 2 to end the current modal wait.
    void (*setRunState)(int32_t state) = nullptr;
    // Asks the player whether to exit; true when confirmed. Without a hook
    // the launcher window closes without asking.
    bool (*confirmExit)(FrameWindow* frame) = nullptr;
};
void setFrameActionHooks(const FrameActionHooks& hooks);

// Close: frames 4 to 6 end the current modal wait (WM_QUIT to the thread and
// run state 2), frames 1 to 3 hide, frame 0 asks the exit confirmation and
// then sends WM_CLOSE. Minimise: shows the frame minimised. User: calls the
// script button's onClick with no arguments; script errors are logged by
// the script host and go no further.
void frameButtonAction(int32_t kind, ScriptObject* scriptButton, FrameWindow* frame);

} // namespace kavex
