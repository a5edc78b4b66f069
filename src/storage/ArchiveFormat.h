// The hash archive file format (".kod"): every constant and field offset of
// the file in one place. Other tools of the game read and write the same
// files, so nothing here may change.
//
// All integers are little endian. Offsets are file offsets from byte 0.
//
// File header, at offset 0 (40 bytes); it is also the head of the first
// entry block:
//
//   offset  size  field
//   0       4     tag "PSH\0" (_ARCHIVE_TAG)
//   4       4     format number, always 1 (_ARCHIVE_FORMAT)
//   8       4     version of the archive's contents, set by its owner
//   12      16    reserved: written as zeros, never interpreted
//   28      8     file offset of the next entry block (64-bit); 0: none
//   36      4     number of entries n in the first block
//   40      72*n  the first block's entries
//
// Further entry blocks may sit anywhere in the file; each is named by the
// next-offset field of the block before it:
//
//   0       8     file offset of the next block (64-bit); 0 for the last
//   8       4     number of entries n
//   12      72*n  entries
//
// Entry (72 bytes). On disk every entry is scrambled: each byte is XOR-ed
// with a key byte that depends only on the entry's position p within its
// block's entry array (p = index in block * 72): the sum of the four bytes
// of p taken as a 32-bit little-endian number, plus _ENTRY_SCRAMBLE, modulo
// 256. The same operation unscrambles.
//
//   0       4     tag: _CHUNK_USE_CODE live resource, _CHUNK_DEL_CODE
//                 deletion record (hides a live entry of the same key read
//                 earlier), _CHUNK_NOT_CODE slot never used, 0 free chunk
//                 (when it owns one) or cleared slot
//   4       4     chunk offset; 0 means the entry owns no chunk
//   8       4     chunk length: data length + 16
//   12      4     data offset: chunk offset + 16
//   16      4     data length
//   20      4     compressed flag: 1 when the data is a compressed block
//   24      8     zero
//   32      4     enciphered flag: written as 0; data is read as stored
//   36      12    key words 0, 1, 2 (words A, B, C of the resource key)
//   48      4     source: 0 on disk (in memory 1 for a read-only file)
//   52      4     zero
//   56      16    checksum of the data as given by the writer; carried
//                 along, never verified
//
// Chunk, at its chunk offset: a 16-byte chunk header (tag _CHUNK_USE_CODE,
// chunk length, 0, 0; 4 bytes each) followed by the data. A deletion record
// owns a chunk of 16 bytes and no data.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "common/Types.h"

namespace kavex {

constexpr _dword _ARCHIVE_TAG = 0x00485350;    // "PSH\0"
constexpr _dword _ARCHIVE_FORMAT = 1;

constexpr _dword _HEADER_TAG_OFFSET = 0;
constexpr _dword _HEADER_FORMAT_OFFSET = 4;
constexpr _dword _HEADER_VERSION_OFFSET = 8;
constexpr _dword _HEADER_RESERVED_OFFSET = 12;
constexpr _dword _HEADER_RESERVED_SIZE = 16;
constexpr _dword _HEADER_NEXT_OFFSET = 28;
constexpr _dword _HEADER_COUNT_OFFSET = 36;
constexpr _dword _HEADER_SIZE = 40;

// Head of a chained block: next offset (8 bytes), count (4 bytes).
constexpr _dword _BLOCK_HEAD_SIZE = 12;
// The next-offset field sits this far before a block's first entry.
constexpr _dword _BLOCK_NEXT_BEFORE_ENTRIES = 12;

constexpr _dword _ENTRY_SIZE = 72;
constexpr _byte _ENTRY_SCRAMBLE = 0x6B;

constexpr _dword _CHUNK_USE_CODE = 0x00455355; // "USE\0"
constexpr _dword _CHUNK_DEL_CODE = 0x004C4544; // "DEL\0"
constexpr _dword _CHUNK_NOT_CODE = 0x00544F4E; // "NOT\0"
constexpr _dword _CHUNK_FREE_CODE = 0;

constexpr _dword _CHUNK_HEADER_SIZE = 16;
constexpr _dword _CHECKSUM_SIZE = 16;

// Entry field offsets.
constexpr _dword _ENTRY_TAG = 0;
constexpr _dword _ENTRY_CHUNK_OFFSET = 4;
constexpr _dword _ENTRY_CHUNK_LENGTH = 8;
constexpr _dword _ENTRY_DATA_OFFSET = 12;
constexpr _dword _ENTRY_DATA_LENGTH = 16;
constexpr _dword _ENTRY_COMPRESSED = 20;
constexpr _dword _ENTRY_ENCIPHERED = 32;
constexpr _dword _ENTRY_KEY = 36;
constexpr _dword _ENTRY_SOURCE = 48;
constexpr _dword _ENTRY_CHECKSUM = 56;

// Chunk offsets and lengths are 32-bit, so no chunk may end beyond 4 GiB.
constexpr _qword _CHUNK_LIMIT = 0x100000000ull;

// One entry as held in memory (unscrambled).
struct ArchiveEntry {
    _dword mMagicCode = 0;
    _dword mChunkOffset = 0;
    _dword mChunkLength = 0;
    _dword mDataOffset = 0;
    _dword mDataLength = 0;
    _dword mCompressed = 0;
    _dword mEnciphered = 0;
    _dword mKey[3] = {0, 0, 0};
    _dword mSource = 0;
    _byte mChecksum[_CHECKSUM_SIZE] = {};

    bool OwnsChunk() const { return mChunkOffset != 0; }
    void Clear() { *this = ArchiveEntry(); }
    // Keeps only the chunk offset and length: the form of a free item.
    void ClearToFree() {
        const _dword offset = mChunkOffset, length = mChunkLength;
        Clear();
        mChunkOffset = offset;
        mChunkLength = length;
    }
};

// The rules a chunk must meet to be taken as it is, shared by the archive's
// open and the check tool so that the two never judge a file differently.
// A live chunk holds its header and lies inside the file, and its data lies
// inside the chunk. A free chunk only has to lie inside the file: splitting
// a free chunk for a new resource may leave a remainder of any size, even
// below a header's 16 bytes.
inline bool LiveChunkSound(const ArchiveEntry& e, _qword fileSize) {
    const _qword chunkEnd = _qword(e.mChunkOffset) + e.mChunkLength;
    return e.mChunkLength >= _CHUNK_HEADER_SIZE && chunkEnd <= fileSize &&
           _qword(e.mDataOffset) >= _qword(e.mChunkOffset) + _CHUNK_HEADER_SIZE &&
           _qword(e.mDataOffset) + e.mDataLength <= chunkEnd;
}
inline bool ChunkInsideFile(const ArchiveEntry& e, _qword fileSize) {
    return _qword(e.mChunkOffset) + e.mChunkLength <= fileSize;
}
inline bool FreeChunkSound(const ArchiveEntry& e, _qword fileSize) {
    return e.mChunkLength > 0 && ChunkInsideFile(e, fileSize);
}

// The key byte for an entry at position `position` (index in block * 72).
inline _byte EntryScrambleKey(_dword position) {
    const _dword sum = (position & 0xFF) + ((position >> 8) & 0xFF) + ((position >> 16) & 0xFF) + (position >> 24);
    return _byte(sum + _ENTRY_SCRAMBLE);
}

// Writes `entry` scrambled for `position` into 72 bytes. The source word is
// always written as 0 and the reserved words as zeros.
void EncodeEntry(const ArchiveEntry& entry, _dword position, _byte out[_ENTRY_SIZE]);

// Little-endian helpers used by the archive code and its checker.
inline _dword LoadDword(const _byte* p) {
    // One load where the machine is little endian: decoding a table of
    // entries is mostly these.
    _dword value;
    std::memcpy(&value, p, 4);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}
inline _qword LoadQword(const _byte* p) { return _qword(LoadDword(p)) | (_qword(LoadDword(p + 4)) << 32); }
inline void StoreDword(_byte* p, _dword v) {
    p[0] = _byte(v);
    p[1] = _byte(v >> 8);
    p[2] = _byte(v >> 16);
    p[3] = _byte(v >> 24);
}
inline void StoreQword(_byte* p, _qword v) {
    StoreDword(p, _dword(v));
    StoreDword(p + 4, _dword(v >> 32));
}

// The entry stored at `position` bytes into its block, unscrambled. Inline
// so that an open decodes each entry straight into its table.
inline ArchiveEntry DecodeEntry(const _byte in[_ENTRY_SIZE], _dword position) {
    // Unscrambled eight bytes at a time: tables of many thousand entries
    // are decoded on every open.
    static_assert(_ENTRY_SIZE % 8 == 0);
    _byte plain[_ENTRY_SIZE];
    const _qword key = 0x0101010101010101ull * EntryScrambleKey(position);
    for (_dword i = 0; i < _ENTRY_SIZE; i += 8) {
        _qword word;
        std::memcpy(&word, in + i, 8);
        word ^= key;
        std::memcpy(plain + i, &word, 8);
    }
    ArchiveEntry entry;
    entry.mMagicCode = LoadDword(plain + _ENTRY_TAG);
    entry.mChunkOffset = LoadDword(plain + _ENTRY_CHUNK_OFFSET);
    entry.mChunkLength = LoadDword(plain + _ENTRY_CHUNK_LENGTH);
    entry.mDataOffset = LoadDword(plain + _ENTRY_DATA_OFFSET);
    entry.mDataLength = LoadDword(plain + _ENTRY_DATA_LENGTH);
    entry.mCompressed = LoadDword(plain + _ENTRY_COMPRESSED);
    entry.mEnciphered = LoadDword(plain + _ENTRY_ENCIPHERED);
    for (int i = 0; i < 3; ++i) entry.mKey[i] = LoadDword(plain + _ENTRY_KEY + 4 * i);
    entry.mSource = LoadDword(plain + _ENTRY_SOURCE);
    std::memcpy(entry.mChecksum, plain + _ENTRY_CHECKSUM, _CHECKSUM_SIZE);
    return entry;
}

// The 16-byte chunk header for a chunk of `chunkLength` bytes.
void EncodeChunkHeader(_dword chunkLength, _byte out[_CHUNK_HEADER_SIZE]);

} // namespace kavex
