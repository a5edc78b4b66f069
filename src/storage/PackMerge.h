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
// when none exists and destroyed afterwards. The merge takes every resource
// of the pack or changes nothing: a pack with damaged records, one whose
// resource cannot be read, an archive that cannot be opened or a write that
// fails leave the target as it was and give false.
bool MergePack(const String& packPath, const String& targetPath);

} // namespace kavex
