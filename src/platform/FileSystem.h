// Whole-file and folder helpers of the engine's file layer.
//
// Every helper takes engine paths (`\` or `/`; `\` becomes `/`), keeps no
// state, logs nothing and reports failure by its result (false, 0, empty).
// Paths are case-sensitive here, as the file system is.
#pragma once

#include "common/Memory.h"
#include "common/String.h"
#include "common/Types.h"

namespace kavex::FileSystem {

// True for an existing entry that is not a folder.
bool FileExists(const String& path);
// True for an existing folder.
bool FolderExists(const String& path);

// Reads the whole file into `buffer` and names the buffer after the path.
// On failure the buffer is left as it was.
bool ReadFile(ByteBuffer& buffer, const String& path);

// Replaces the file with exactly these bytes. The bytes go to a new file in
// the same folder, which is flushed to the disk and then renamed over the old
// one, so a crash or a full disk leaves either the old file or the new one,
// never a mixture; writing over a running program or a loaded library is safe
// this way too. An existing file keeps its permission bits; a new one gets the
// usual bits of a new file. Missing folders are created. A symbolic link is
// followed and its target replaced.
bool WriteFile(const void* bytes, _dword size, const String& path);

// Deletes a file (not a folder).
bool DeleteFile(const String& path);
// Copies an existing file over `to` (replaced as WriteFile replaces, keeping
// the source's permission bits), creating the target's folder.
bool CopyFile(const String& from, const String& to);
// Lets whoever may read the file run it (the run bit beside each read bit),
// leaving its bytes and other bits as they are. False when it is no plain
// file or its bits cannot be changed.
bool MakeRunnable(const String& path);
// Moves an existing file to `to`, replacing a file there and creating the
// target's folder; across file systems the file is copied and then deleted.
bool MoveFile(const String& from, const String& to);
// True when both files open, are equally long and hold the same bytes
// (compared in blocks of 64 KiB). Two empty files are the same.
bool SameContents(const String& a, const String& b);

// Flushes a file's bytes to the disk (before it is renamed into place).
bool SyncFile(const String& path);

// Writes every byte to an open descriptor, going on after short writes and
// interrupted calls; false on the first error.
bool WriteAll(int descriptor, const void* data, size_t size);

// Creates a new empty file with a unique name "<prefix>XXXXXX.tmp" in the
// folder and returns its path, or empty.
String TempFileName(const String& folder, const String& prefix);

// Creates the folder and every missing folder above it. An existing folder
// succeeds without change; an empty path fails.
bool CreateFolderPath(const String& path);
// Deletes a folder with everything in it. Symbolic links inside are removed
// as links; what they point to is never touched.
bool RemoveFolderTree(const String& path);

// Bytes available to this user on the folder's volume, 0 on failure. A
// missing folder is measured on its nearest existing parent, so the query
// creates nothing.
_qword FreeSpace(const String& folder);

// The absolute form of a folder, created when missing, without trailing
// separators (the root stays "/"). An empty path gives the current
// directory. Unlike the system this engine comes from, the text is not
// lower-cased: paths are case-sensitive here. The current directory is not
// changed on the way.
String AbsoluteFolder(const String& path);
// Creates the folder when missing, makes it the current directory and returns
// the previous current directory; empty on failure (nothing changed then).
String ChangeFolder(const String& path);
// The current directory, or empty.
String CurrentDirectory();

// The absolute path of an existing entry with every symbolic link, "." and
// ".." resolved; empty when the entry does not exist.
String ResolvedPath(const String& path);
// True when the entry itself is a symbolic link (whatever it points to).
bool IsSymbolicLink(const String& path);

} // namespace kavex::FileSystem
