// The launcher's run state (`mRunState`): one vocabulary for the stage loop
// that reads it and for the frame buttons, pages and install steps that set it.
#pragma once

#include <cstdint>

namespace kavex {

inline constexpr int32_t _RUN_RUNNING = 0;
// The player confirmed the exit: the run ends when the current stage does.
inline constexpr int32_t _RUN_LEAVE_AFTER_STAGE = 1;
// The run ends at once (a wait window closed, a hand-over started).
inline constexpr int32_t _RUN_LEAVE_NOW = 2;
// The exit question is open in a message box; another close request waits
// for its answer instead of asking again.
inline constexpr int32_t _RUN_SYSTEM_QUESTION_OPEN = 3;

} // namespace kavex
