// Merging a preload pack's resource data file into the game's own.
#pragma once

#include "common/String.h"

namespace kavex {

// Installs the pack archive at `packPath` into `targetPath`. When the target
// does not exist (or is a folder) the pack file is copied over whole.
// Otherwise every resource of the pack is read (decompressed when stored as
// a compressed block) and written into the target under the same key with
// the pack's checksum, replacing a resource of that key and keeping the
// target's other resources. The resource manager is created for the work
// when none exists and destroyed afterwards. False only when one of the two
// archives cannot be opened, in which case the target is left unchanged;
// a resource that cannot be copied is skipped (the archive logs why).
bool MergePack(const String& packPath, const String& targetPath);

} // namespace kavex
