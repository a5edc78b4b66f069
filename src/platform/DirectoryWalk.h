// Directory walks of the engine's file layer.
//
// The visitor receives each entry's path relative to the walked folder
// (sub-folder names joined with `/`) and the two values the caller passed.
// Entries come in the order the system lists them; "." and ".." are skipped.
// A symbolic link is an entry that is not a folder, whatever it points to, so
// a recursive walk never leaves the tree and never loops.
#pragma once

#include "common/String.h"
#include "common/Types.h"

namespace kavex::FileSystem {

using WalkVisitor = void (*)(const String& relativePath, void* value1, void* value2);

// Visits every entry of the folder that is not a folder; when recursive, then
// descends into each sub-folder in listing order and does the same there (own
// files first, then sub-folders). Trailing separators of the folder are cut.
// Returns the number of visits.
_dword WalkFiles(const String& folder, bool recursive, WalkVisitor visitor, void* value1 = nullptr,
                 void* value2 = nullptr);
// Visits every immediate sub-folder. Returns the number of visits.
_dword WalkFolders(const String& folder, WalkVisitor visitor, void* value1 = nullptr, void* value2 = nullptr);

} // namespace kavex::FileSystem
