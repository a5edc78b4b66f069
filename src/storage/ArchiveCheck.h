// A full structural check of a hash archive file, for operators and tests.
// It reads the file itself rather than through HashArchive, so it sees what
// the archive's open forgives: every block, every entry and every chunk.
#pragma once

#include <string>
#include <vector>

#include "common/String.h"
#include "common/Types.h"

namespace kavex {

struct ArchiveCheckReport {
    // One line per inconsistency found; empty for a sound file.
    std::vector<std::string> mProblems;
    _dword mBlocks = 0;
    _dword mEntries = 0;
    _dword mLive = 0;
    _dword mDeleted = 0;
    _dword mFree = 0;
    _qword mFileSize = 0;
};

// Checks the header, the block chain (inside the file, no loops, no
// overlaps), every entry (known tag, chunk inside the file and apart from
// the blocks and every other chunk, the chunk header, data offset and length,
// the compressed flag against the data) and the free space (free chunks
// merged with their neighbours, none left at the end of the file), and that
// no key is live twice. False when the file cannot be read at all.
bool CheckArchive(const String& path, ArchiveCheckReport& report);

} // namespace kavex
