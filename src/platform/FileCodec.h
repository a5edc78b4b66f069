// The file forms of the engine digest and of compressed blocks.
#pragma once

#include "common/Digest.h"
#include "common/String.h"

namespace kavex {

// Digest of a whole file, read in 64 KiB chunks: the first through
// ComputeDigest, the rest through ContinueDigest, each with the file's size
// as the total length (so it equals ComputeDigest over the whole contents).
// An empty file gives the digest of no bytes. A file that cannot be opened,
// or that fails or ends early while being read, gives the all-zero record.
Digest FileDigest(const String& path);

// True when the file has at least a whole block header and begins with the
// block marker.
bool FileIsCompressed(const String& path);

// Decodes the compressed file `source` into `target` through
// "<target>.tmp", which is flushed to the disk and renamed over the target,
// so the target is either left as it was or replaced by the complete
// decoded data. The decoded file gets the source's permission bits. False
// when the source is no compressed block or fails to decode (the
// "[FG] Decompress..." line tells why) or a file operation fails; the
// temporary file is removed then.
bool DecompressFile(const String& source, const String& target);

// Replaces a compressed file by its decoded contents. A file that is not
// compressed is left alone (success). The decoded data is streamed into
// "<path>.tmp", flushed to the disk and then renamed over the original; on
// any failure the temporary file is removed and the original is kept as it
// was. The decoded file keeps the original's permission bits.
bool DecompressFileInPlace(const String& path);

} // namespace kavex
