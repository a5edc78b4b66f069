// The frame windows by number: the first argument of the scripts'
// `newFrameWin`, and what the program itself does with each. Every folder
// names them from here.
#pragma once

#include <cstdint>

namespace kavex {

inline constexpr int32_t _LAUNCHER_FRAME = 0;        // the launcher window
inline constexpr int32_t _SERVER_LIST_FRAME = 1;     // below the server drop-down item
inline constexpr int32_t _BOSS_SETTINGS_FRAME = 2;   // the boss-key settings
inline constexpr int32_t _PROMPT_FRAME = 3;          // questions and notices
inline constexpr int32_t _PLUGIN_PROMPT_FRAME = 4;   // the plug-in offer
inline constexpr int32_t _PLUGIN_PROGRESS_FRAME = 5; // the plug-in download
inline constexpr int32_t _COPYING_FRAME = 6;         // the copy and upgrade progress
inline constexpr int32_t _FRAME_WINDOW_COUNT = 7;

} // namespace kavex
