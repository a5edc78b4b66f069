// Menu command ids: the ids of the title band's items and caption buttons
// and of the native menu bar's entries, which are also the commands a click
// on them gives (MenuCommands.h says what each does). Every folder names
// them from here.
#pragma once

#include <cstdint>

namespace kavex {

inline constexpr int32_t _CMD_OPEN_URL = 0;
inline constexpr int32_t _CMD_GAME = 1000;
inline constexpr int32_t _CMD_REFRESH = 1001;
inline constexpr int32_t _CMD_SHORTCUT = 1002;
inline constexpr int32_t _CMD_CLEAN_CACHE = 1003;
inline constexpr int32_t _CMD_CLOSE = 1007;
inline constexpr int32_t _CMD_MAXIMIZE = 1008;
inline constexpr int32_t _CMD_RESTORE = 1009;
inline constexpr int32_t _CMD_MINIMIZE = 1010;
inline constexpr int32_t _CMD_TRAY = 1011;
inline constexpr int32_t _CMD_IM = 1012;
inline constexpr int32_t _CMD_DROP_DOWN = 1014;
inline constexpr int32_t _CMD_USER = 1015;
inline constexpr int32_t _CMD_BOSS = 1017;

// No script makes an item 1013; a new login clears it with the server
// items all the same, so that an operator's own item of that id starts empty.
inline constexpr int32_t _CMD_SPARE_1013 = 1013;

} // namespace kavex
