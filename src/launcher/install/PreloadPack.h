// Installing a preload pack: a folder beside the program that carries the
// game loader and the game's resource files, so that a first start need not
// download them. Plain files are copied into the data folder; the resource
// data file is copied when the data folder has none, and otherwise merged
// into it resource by resource.
#pragma once

#include "common/String.h"
#include "launcher/state/LauncherState.h"

namespace kavex {

// Installs "<program folder>/<packFolder>" for the resource prefix
// `resName` into the data folder. False only when the pack's data file and
// the data folder's cannot both be opened as archives (the data folder's is
// then left as it was); a plain file that cannot be copied is skipped.
bool installPreloadPack(const LauncherState& state, const String& packFolder, const String& resName);

} // namespace kavex
