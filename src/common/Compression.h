// Compressed blocks: the one compressed form used for resources, scripts,
// downloads and archive entries, in buffers, streams and files.
//
// Block format (all integers little endian):
//
//   offset  size  content
//   0       8     marker: F7 F4 E4 C8 CA D7 D5 C2
//   8       8     zlib: the tag D4 D4 C2 C3 E1 CE CB C2
//                 LZMA: the 5 LZMA property bytes, then 3 zero bytes
//   16      4     size of the uncompressed data
//   20      rest  zlib: a zlib stream (RFC 1950)
//                 LZMA: a raw LZMA stream, without its own header and
//                 without end marker; it ends after the stated size
//
// The method is told by byte 15 alone: 0 means LZMA, anything else zlib.
// Data that does not begin with the marker is not compressed. The LZMA
// property bytes are the usual ones: lc + 9 * (lp + 5 * pb), then the
// dictionary size (32-bit). Blocks written here use lc 3, lp 0, pb 2 and a
// 16 MiB dictionary.
//
// Failures are logged with the library's return code as
// "[FG] Compress(Zip) Error Code : %d", "[FG] Compress(7z) Error Code : %d",
// "[FG] Decompress(Zip) Error Code : %d" or "[FG] Decompress(7z) Error Code : %d"
// ("Zip" is the zlib path, "7z" the LZMA path). Faults found in the block
// itself rather than by the library (a header cut short, a stated size the
// data cannot produce) carry the library's own code for that kind of fault:
// Z_BUF_ERROR / LZMA_BUF_ERROR for missing input, Z_DATA_ERROR /
// LZMA_DATA_ERROR for inconsistent data.
#pragma once

#include <cstddef>

#include "common/Memory.h"

namespace kavex {

constexpr _dword _BLOCK_HEADER_SIZE = 20;
constexpr _dword _BLOCK_MARKER_SIZE = 8;
constexpr _byte _BLOCK_MARKER[_BLOCK_MARKER_SIZE] = {0xF7, 0xF4, 0xE4, 0xC8, 0xCA, 0xD7, 0xD5, 0xC2};
constexpr _dword _BLOCK_METHOD_OFFSET = 8;
constexpr _byte _BLOCK_ZLIB_TAG[8] = {0xD4, 0xD4, 0xC2, 0xC3, 0xE1, 0xCE, 0xCB, 0xC2};
constexpr _dword _BLOCK_LZMA_PROPS_SIZE = 5;
constexpr _dword _BLOCK_METHOD_BYTE = 15; // 0: LZMA, else zlib
constexpr _dword _BLOCK_SIZE_OFFSET = 16;

// The LZMA settings of the blocks written here.
constexpr _dword _BLOCK_LZMA_LEVEL = 9;
constexpr _dword _BLOCK_LZMA_DICTIONARY = 1u << 24;
constexpr _dword _BLOCK_LZMA_LC = 3;
constexpr _dword _BLOCK_LZMA_LP = 0;
constexpr _dword _BLOCK_LZMA_PB = 2;
constexpr _dword _BLOCK_LZMA_FAST_BYTES = 32;

// The largest LZMA dictionary a decoder sets up. The decoder allocates the
// dictionary the header states (cut to the stated output size) before it
// reads a byte of the stream, so a hostile header could otherwise ask for up
// to 4 GiB. Blocks written here state 16 MiB; a block whose dictionary would
// need more than this is refused with LZMA_MEMLIMIT_ERROR.
constexpr _dword _BLOCK_LZMA_MAX_DICTIONARY = 64u << 20;

// The buffer form allocates the stated size before decoding, so a lying
// header could otherwise make a few bytes claim gigabytes. A stated size is
// accepted only when the payload could produce it: deflate never expands
// more than 1032 to 1 (a 258-byte match in two one-bit codes), and LZMA
// stays near 7000 to 1 (a 273-byte repeated match costs at least about 14
// near-certain range-coder bits of 0.022 bits each). Both bounds carry a
// margin; the heap's own limit (_HEAP_MAX_BLOCK) applies on top.
constexpr _qword _BLOCK_ZLIB_MAX_RATIO = 1040;
constexpr _qword _BLOCK_LZMA_MAX_RATIO = 8192;
constexpr _qword _BLOCK_RATIO_SLACK = 4096;

// Chunk size of the stream and file forms, for input and for output.
constexpr _dword _BLOCK_STREAM_CHUNK = 64 * 1024;

enum class BlockMethod { Zlib, Lzma };

struct BlockHeader {
    BlockMethod mMethod = BlockMethod::Zlib;
    _byte mLzmaProps[_BLOCK_LZMA_PROPS_SIZE] = {};
    _dword mSize = 0; // uncompressed size
};

// True when the data begins with the 8-byte marker.
bool HasBlockMarker(const void* data, size_t size);
// Reads a complete 20-byte header; false when the data is shorter or lacks the marker.
bool ReadBlockHeader(const void* data, size_t size, BlockHeader& header);
// Writes the 20-byte header for `header` into `out`.
void WriteBlockHeader(const BlockHeader& header, _byte out[_BLOCK_HEADER_SIZE]);
// The largest uncompressed size that `payloadSize` bytes of this method could produce.
_qword BlockSizeLimit(BlockMethod method, _qword payloadSize);

// Turns the buffer into a compressed block (LZMA when `useLzma`, else zlib
// at the default level). A buffer that already begins with the marker is
// left as it is (success). On failure the buffer is unchanged, the error is
// logged and the result is false. The buffer's name is kept.
bool CompressBuffer(ByteBuffer& buffer, bool useLzma);

// Replaces a compressed block by its decoded bytes. A buffer without the
// marker is unchanged (success); a block holding only its header decodes to
// an empty buffer. A header cut short, a stated size the payload could not
// produce or does not produce, an LZMA dictionary above
// _BLOCK_LZMA_MAX_DICTIONARY, a truncated or damaged stream: the buffer is
// unchanged, the error is logged and the result is false.
bool DecompressBuffer(ByteBuffer& buffer);

// Stream callbacks. A read function fills up to `size` bytes, stores how
// many it gave in `*got` (0 at the end of the input) and returns false on an
// error. A write function takes all `size` bytes or returns false.
using BlockReadFunction = bool (*)(void* context, void* out, _dword size, _dword* got);
using BlockWriteFunction = bool (*)(void* context, const void* data, _dword size);

// Decodes a compressed block read through `readFunction` in 64 KiB chunks,
// handing each decoded chunk to `writeFunction`. False when a callback
// fails, the header is missing or incomplete, the LZMA dictionary is above
// _BLOCK_LZMA_MAX_DICTIONARY, the decoder reports an error,
// the input ends before the stream does, or the stream decodes to another
// size than the header states. Nothing is buffered beyond one chunk.
bool DecompressStream(BlockReadFunction readFunction, void* readContext,
                      BlockWriteFunction writeFunction, void* writeContext);

} // namespace kavex
