// The boss key settings file "mcconfig.ini" in the data folder.
//
// Format: exactly 8 bytes, little-endian.
//   offset 0, int32: the boss hot-key value as the hot-key box gives it
//                    (virtual key in the low byte, HOTKEYF_ modifiers in the
//                    second byte; 0 = none)
//   offset 4, int32: non-zero when the boss key is enabled (written as 0 or 1)
// A file shorter than 8 bytes is ignored; bytes after the eighth are not read.
#pragma once

#include <cstdint>

#include "common/String.h"

namespace kavex {

inline constexpr const char16_t* _BOSS_CONFIG_FILE_NAME = u"mcconfig.ini";
inline constexpr uint32_t _BOSS_CONFIG_SIZE = 8;

struct BossKeyConfig {
    int32_t hotkey = 0;
    bool enabled = false;
};

// False (and *config untouched) when the file is missing or too short.
bool readBossKeyConfig(const String& path, BossKeyConfig* config);
// Replaces the file as a whole, so a crash leaves the old settings or the new ones.
bool writeBossKeyConfig(const String& path, const BossKeyConfig& config);

} // namespace kavex
