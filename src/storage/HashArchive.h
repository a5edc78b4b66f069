// HashArchive: many resources in one ".kod" file, each found by the key made
// from its name (ArchiveFormat.h has the file layout).
//
// The file is written in place: new resources go into free chunks or at the
// end of the file, deleted ones leave free chunks that merge with their
// neighbours and are reused, and free space at the end is given back by
// truncation. A writable archive keeps the whole entry table in memory with
// the list of its blocks, so that an entry can be written back to its place.
//
// Files come from disk and from downloads, so everything read is checked
// before it is trusted: the block chain must stay inside the file without
// overlapping itself (a chain that loops or leaves the file ends there), and
// an entry whose chunk leaves the file or overlaps a block or another chunk
// is skipped. Live chunks are placed before free ones, so a damaged free
// record can never hand out the bytes of a live resource for reuse.
//
// Every operation except Open takes the resource manager's lock.
#pragma once

#include <vector>

#include "common/Digest.h"
#include "storage/ArchiveKeyMap.h"
#include "storage/DataArchive.h"

namespace kavex {

class HashArchive : public PackArchive {
public:
    static constexpr _dword _TYPE_CODE = 2;
    // The largest expansion block an open will append (entries). Larger
    // requests are cut to this with an assertion report.
    static constexpr _dword _MAX_EXPANSION = 1u << 22;
    // Changed entries one release may produce: the released entry and at
    // most two free items.
    static constexpr _dword _MAX_CHANGED = 256;

    HashArchive(std::shared_ptr<ResourceContext> context, const String& name);
    // A stand-alone archive with a context of its own (tools and tests).
    explicit HashArchive(const String& name = String());

    _dword TypeCode() const override { return _TYPE_CODE; }

    // Reads the file; writable opens may append an expansion block of
    // `expansionCount` entries when the file holds fewer entries than that.
    bool Open(const String& path, bool writable, _dword expansionCount);

    // Opens the file for writing with at least `slots` empty entry slots,
    // appending an expansion block only when the file has fewer.
    bool OpenWithSlots(const String& path, _dword slots);

    // The expansion count that gives an open archive at least `slots` empty
    // slots when it is opened again (0 when it has them already).
    static _dword ExpansionFor(const HashArchive& archive, _dword slots);

    // Writes a new empty archive: the header and `entries` unused slots.
    static bool CreateFile(const String& path, _dword entries, _dword version = 0);

    DataStream* OpenStream(const String& name) override;
    bool Write(const String& name, const void* data, _dword length, const StreamChecksum& checksum) override;
    bool Delete(const String& name) override;
    int32_t Enumerate(ArchiveEnumerateFunction function, void* argument1, void* argument2) override;

    // Inspection for tools and tests.
    _dword EntryCount() const { return _dword(mEntries.size()); }
    const ArchiveEntry& EntryAt(_dword index) const { return mEntries[index]; }
    // Slots that own no chunk and can take a new resource.
    _dword EmptySlotCount() const;
    // Entry indices of the free list, in chunk-offset order.
    const std::vector<_dword>& FreeItems() const { return mFreeItems; }
    // Entry index of a live resource, or -1.
    int64_t FindEntry(const String& name);
    // Records the last open skipped as damaged (a live or free record whose
    // chunk is unsound, an unknown tag): 0 for a sound file.
    _dword DamagedEntryCount() const { return mDamaged; }

private:
    struct Block {
        _dword mCount;
        _qword mFirstEntry; // file offset of the block's first entry
    };
    bool ReadBlocks(_qword fileSize, _qword firstNext, _dword firstCount, _qword& brokenLink);
    struct ChunkScan;
    bool ReadEntries(_dword planned, ChunkScan& scan);
    void SortEntries(ChunkScan& scan);
    void ReleaseFreeItems(std::vector<_dword>& freeCandidates);
    bool AppendBlock(_dword count, _qword brokenLink);

    bool EntryPlace(_dword index, _qword& place, _dword& position) const;
    bool WriteEntry(_dword index);
    void Release(_dword index, std::vector<_dword>* changed, _qword* truncateTo);
    int64_t Allocate(_dword size);
    void Reset();

    static Digest EntryKey(const ArchiveEntry& entry) {
        return Digest{entry.mKey[0], entry.mKey[1], entry.mKey[2], 0};
    }

    std::vector<ArchiveEntry> mEntries;
    std::vector<Block> mItemOffsets;
    std::vector<_dword> mFreeItems;
    _dword mCursor = 0;
    _dword mDamaged = 0;
    // Keys in the order they were added; a file may hold one key more than
    // once, and the first one read wins, as a deletion record removes the
    // first.
    ArchiveKeyMap mKeys;
};

} // namespace kavex
