/*
 * Turns entries and chunk headers into their on-disk bytes; DecodeEntry in the header reverses
 * EncodeEntry.
 */
#include "storage/ArchiveFormat.h"

#include <cstring>

namespace kavex {

void EncodeEntry(const ArchiveEntry& entry, _dword position, _byte out[_ENTRY_SIZE]) {
    std::memset(out, 0, _ENTRY_SIZE);
    StoreDword(out + _ENTRY_TAG, entry.mMagicCode);
    StoreDword(out + _ENTRY_CHUNK_OFFSET, entry.mChunkOffset);
    StoreDword(out + _ENTRY_CHUNK_LENGTH, entry.mChunkLength);
    StoreDword(out + _ENTRY_DATA_OFFSET, entry.mDataOffset);
    StoreDword(out + _ENTRY_DATA_LENGTH, entry.mDataLength);
    StoreDword(out + _ENTRY_COMPRESSED, entry.mCompressed);
    StoreDword(out + _ENTRY_ENCIPHERED, entry.mEnciphered);
    for (int i = 0; i < 3; ++i) StoreDword(out + _ENTRY_KEY + 4 * i, entry.mKey[i]);
    std::memcpy(out + _ENTRY_CHECKSUM, entry.mChecksum, _CHECKSUM_SIZE);
    // The XOR runs last, over all 72 bytes including the zeroed ones; e.g. position 72 gives key
    // 0x48 + 0x6B = 0xB3.
    const _byte key = EntryScrambleKey(position);
    for (_dword i = 0; i < _ENTRY_SIZE; ++i) out[i] ^= key;
}

void EncodeChunkHeader(_dword chunkLength, _byte out[_CHUNK_HEADER_SIZE]) {
    // The last 8 bytes of the header stay zero.
    std::memset(out, 0, _CHUNK_HEADER_SIZE);
    StoreDword(out, _CHUNK_USE_CODE);
    StoreDword(out + 4, chunkLength);
}

} // namespace kavex
