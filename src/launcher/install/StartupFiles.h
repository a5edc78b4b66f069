// The small files start-up reads and writes: mc.cfg, install.inf,
// mcconfig.ini, and the start-up scripts.
//
// mc.cfg ("<kavex folder>/mc.cfg"): only the first line counts (up to the
// first CR or LF, in any text encoding the text reader detects); it is
// searched case-sensitively for "mclog" (log to files) and "noautoupgrade"
// (skip the self-upgrade check).
//
// install.inf (in the default install folder): the path of the folder that
// holds the data instead, as UTF-16LE units without byte-order mark,
// terminator or line end.
//
// mcconfig.ini (in the data folder): exactly 8 bytes, little-endian:
//   offset 0  int32   the boss hot-key value as the hot-key box gives it
//   offset 4  uint32  non-zero when the boss key is enabled (written 0 or 1)
// Shorter files are ignored; longer ones are read by their first 8 bytes.
#pragma once

#include "common/Memory.h"
#include "common/String.h"
#include "launcher/windows/BossKeyConfig.h"

namespace kavex {

inline constexpr const char16_t* _MC_CFG_NAME = u"mc.cfg";
inline constexpr const char16_t* _INSTALL_INF_NAME = u"install.inf";
inline constexpr const char16_t* _MCCONFIG_INI_NAME = _BOSS_CONFIG_FILE_NAME;
inline constexpr _dword _MCCONFIG_INI_SIZE = _BOSS_CONFIG_SIZE;

struct McConfig {
    bool mLogToFile = false;
    bool mAutoUpgrade = true;
};

// The first line of a text file (empty when the file is missing or empty).
String ReadFirstLine(const String& path);

// The switches of mc.cfg at `path`; defaults for a missing or empty file.
McConfig ReadMcConfig(const String& path);

// The data folder and the install folder start-up chose. They are one and
// the same folder, the one the program keeps its files in for the whole run:
// its installed copy, the loader, the resource data files, and what a cache
// clean deletes.
struct DataFolderChoice {
    String mDataFolder;
    String mInstallFolder;
    // The folder beside the program was taken because install.inf is
    // missing: install.inf is to name it from now on.
    bool mRecordInInstallInf = false;
};

// Which folder start-up takes (see LauncherState for the inputs), without
// creating or writing anything: with `useCurrentPath`, "<startFolder>/data";
// otherwise the folder install.inf in "<kavexFolder>/<appName>" names when
// it exists, else "<startFolder>/data" when install.inf is missing and that
// folder exists, else the default install folder "<kavexFolder>/<appName>".
DataFolderChoice PlanDataFolder(bool useCurrentPath, const String& startFolder, const String& kavexFolder,
                                const String& appName);

// PlanDataFolder, then the chosen folder is created when missing and
// install.inf records a folder beside the program taken in its absence.
// Nothing here changes the current directory.
DataFolderChoice ChooseDataFolder(bool useCurrentPath, const String& startFolder, const String& kavexFolder,
                                  const String& appName);

// mcconfig.ini in `folder`: false (values untouched) for a missing or short file.
bool ReadBossKeyConfig(const String& folder, int32_t& bossKey, bool& enabled);
// Replaces mcconfig.ini in `folder` with the 8 bytes; the old file stays
// whole until the new one is complete.
bool WriteBossKeyConfig(const String& folder, int32_t bossKey, bool enabled);

// Where start-up scripts come from: the embedded resource first, then the
// file of that name in the folder of the program file. Never the current
// directory: a program started from a terminal would run whatever script
// lies in the folder the terminal is in (a downloads folder, say) with the
// player's rights. Tests replace the resource lookup.
using ResourceLookup = bool (*)(const String& name, ByteBuffer& bytes);
// The bytes of script `name`, false when neither source has it. With
// `unwrap`, a compressed block is unpacked first (a damaged block counts as
// missing, so a broken script never runs half-decoded).
bool LoadStartupScript(const String& name, const String& programFolder, bool unwrap, ResourceLookup lookup,
                       ByteBuffer& bytes);

} // namespace kavex
