#include "storage/HashArchive.h"

#include <algorithm>
#include <map>

#include "common/Compression.h"
#include "common/Log.h"
#include "common/Path.h"
#include "platform/FileSystem.h"
#include "storage/PackStream.h"

namespace kavex {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Byte ranges [start, end) of the file already taken by blocks or chunks.
class RangeSet {
public:
    // Adds the range unless it overlaps one already present.
    bool AddIfFree(_qword start, _qword end) {
        auto next = mRanges.lower_bound(start);
        if (next != mRanges.end() && next->first < end) return false;
        if (next != mRanges.begin() && std::prev(next)->second > start) return false;
        mRanges.emplace_hint(next, start, end);
        return true;
    }

private:
    std::map<_qword, _qword> mRanges;
};

// Reads entries in slices, so a table of many entries needs no second copy.
constexpr _dword _READ_SLICE_ENTRIES = 4096;

// How many entries ahead the open asks for the index slot of a key.
constexpr size_t _PREFETCH_AHEAD = 16;

} // namespace

HashArchive::HashArchive(std::shared_ptr<ResourceContext> context, const String& name)
    : PackArchive(std::move(context), name) {}

HashArchive::HashArchive(const String& name) : PackArchive(std::make_shared<ResourceContext>(), name) {}

void HashArchive::Reset() {
    mFile = std::make_shared<File>();
    mEntries.clear();
    mItemOffsets.clear();
    mFreeItems.clear();
    mCursor = 0;
    mDamaged = 0;
    mKeys.Clear();
    mVersion = 0;
}

// What the open learns of the chunks while it decodes the entries: which
// entries hold a sound chunk, how many of them are live, and whether any two
// ranges of the file overlap. A sound file has no overlap at all. Chunks are
// mostly laid down in slot order, so walked in that order each starts at or
// after the end of the one before, and only the few item blocks need
// comparing with them; otherwise one sort of every range shows it.
struct HashArchive::ChunkScan {
    static constexpr size_t _FEW_BLOCKS = 8;

    _qword mFileSize = 0;
    // One byte an entry: pushed and read in the open's tightest loops.
    std::vector<_byte> mSound;
    size_t mLiveCount = 0;
    std::vector<std::pair<_qword, _qword>> mBlocks;
    bool mOrdered = true;
    bool mOverlap = false;
    // Some entry needs more than being taken as it is (a damaged record, a
    // deletion record): the keys are then sorted out after the scan.
    bool mIrregular = false;
    _qword mLastEnd = 0;

    explicit ChunkScan(_qword fileSize, const std::vector<Block>& blocks) : mFileSize(fileSize) {
        for (const Block& block : blocks)
            mBlocks.emplace_back(block.mFirstEntry - (block.mFirstEntry == _HEADER_SIZE ? _HEADER_SIZE : _BLOCK_HEAD_SIZE),
                                 block.mFirstEntry + _qword(block.mCount) * _ENTRY_SIZE);
        mOrdered = mBlocks.size() <= _FEW_BLOCKS;
    }

    // What the scan carries from one entry to the next, held apart from the
    // tables so that a slice is judged with it in registers: a store to
    // the table of sound bytes could otherwise change any of it.
    struct Pass {
        _qword mFileSize;
        const std::pair<_qword, _qword>* mBlocks;
        const std::pair<_qword, _qword>* mBlocksEnd;
        size_t mLiveCount;
        _qword mLastEnd;
        bool mOrdered;
        bool mOverlap;
        bool mIrregular;
    };

    Pass Begin() const {
        return {mFileSize, mBlocks.data(), mBlocks.data() + mBlocks.size(), mLiveCount, mLastEnd, mOrdered, mOverlap,
                mIrregular};
    }
    void End(const Pass& pass) {
        mLiveCount = pass.mLiveCount;
        mLastEnd = pass.mLastEnd;
        mOrdered = pass.mOrdered;
        mOverlap = pass.mOverlap;
        mIrregular = pass.mIrregular;
    }

    // Whether the entry's chunk is sound; notes its range.
    static bool Visit(const ArchiveEntry& e, Pass& pass) {
        bool sound = false;
        if (e.OwnsChunk()) {
            if (e.mMagicCode == _CHUNK_USE_CODE) {
                sound = LiveChunkSound(e, pass.mFileSize);
                pass.mLiveCount += sound ? 1 : 0;
            } else if (e.mMagicCode == _CHUNK_FREE_CODE) {
                sound = FreeChunkSound(e, pass.mFileSize);
            }
        }
        if (!sound || !pass.mOrdered || pass.mOverlap) return sound;
        const _qword start = e.mChunkOffset, end = start + e.mChunkLength;
        if (start < pass.mLastEnd) {
            pass.mOrdered = false;
            return sound;
        }
        pass.mLastEnd = end;
        for (const auto* block = pass.mBlocks; block != pass.mBlocksEnd; ++block)
            pass.mOverlap = pass.mOverlap || (start < block->second && block->first < end);
        return sound;
    }

    // Settles the overlap question once every entry was visited.
    void Finish(const std::vector<ArchiveEntry>& entries) {
        if (mOrdered) return;
        std::vector<std::pair<_qword, _qword>> ranges(mBlocks);
        ranges.reserve(mSound.size() + mBlocks.size());
        for (size_t i = 0; i < mSound.size(); ++i)
            if (mSound[i]) ranges.emplace_back(entries[i].mChunkOffset, _qword(entries[i].mChunkOffset) + entries[i].mChunkLength);
        std::sort(ranges.begin(), ranges.end());
        for (size_t k = 1; k < ranges.size() && !mOverlap; ++k) mOverlap = ranges[k - 1].second > ranges[k].first;
    }
};

bool HashArchive::Open(const String& path, bool writable, _dword expansionCount) {
    Guard guard(mContext->mLock);
    Reset();
    mPath = path;
    mWritable = writable;
    const char16_t* text = path.Text();
    if (!(writable ? mFile->OpenUpdate(path) : mFile->OpenRead(path))) {
        Trace(u"[RM] Open hash archive file failed: %ls", text);
        return false;
    }
    const _qword fileSize = mFile->Size();
    _byte header[_HEADER_SIZE];
    if (!mFile->Read(header, 8)) {
        Failure(u"[RM] Can't read file token: %ls", text);
        return false;
    }
    const _dword tag = LoadDword(header + _HEADER_TAG_OFFSET);
    const _dword format = LoadDword(header + _HEADER_FORMAT_OFFSET);
    if (tag != _ARCHIVE_TAG || format != _ARCHIVE_FORMAT) {
        Failure(u"[RM] Magic error: %ls 0x%x 0x%x", text, tag, format);
        return false;
    }
    if (!mFile->Read(header + _HEADER_VERSION_OFFSET, 4)) {
        Failure(u"[RM] Read version failed: %ls", text);
        return false;
    }
    if (!mFile->Read(header + _HEADER_RESERVED_OFFSET, _HEADER_RESERVED_SIZE)) {
        Failure(u"[RM] Read reserved failed: %ls", text);
        return false;
    }
    if (!mFile->Read(header + _HEADER_NEXT_OFFSET, 8)) {
        Failure(u"[RM] Read next item offset failed: %ls", text);
        return false;
    }
    if (!mFile->Read(header + _HEADER_COUNT_OFFSET, 4)) {
        Failure(u"[RM] Read max file item count failed: %ls", text);
        return false;
    }
    mVersion = LoadDword(header + _HEADER_VERSION_OFFSET);
    const _dword firstCount = LoadDword(header + _HEADER_COUNT_OFFSET);
    // The first block's entries follow the header; a count they cannot fill
    // is a damaged or cut-short file, and appending to it would turn new
    // chunks into entries.
    if (_HEADER_SIZE + _qword(firstCount) * _ENTRY_SIZE > fileSize) {
        Failure(u"[RM] Item block out of file: %ls 0x%lx", text, long(_HEADER_SIZE));
        return false;
    }

    _qword brokenLink = 0;
    if (!ReadBlocks(fileSize, LoadQword(header + _HEADER_NEXT_OFFSET), firstCount, brokenLink)) return false;

    _dword total = 0;
    for (const Block& block : mItemOffsets) total += block.mCount;
    _dword planned = 0;
    if (writable && total < expansionCount) {
        Trace(u"[RM] Expand kod, need %d, current %d", int(expansionCount), int(total));
        KX_ASSERT_TEXT(expansionCount <= _MAX_EXPANSION, u"expansion <= _MAX_EXPANSION");
        planned = std::min(expansionCount, _MAX_EXPANSION);
    }
    ChunkScan scan(fileSize, mItemOffsets);
    if (!ReadEntries(planned, scan)) {
        Failure(u"[RM] Read file items failed: %ls", text);
        return false;
    }
    SortEntries(scan);

    if (writable && (planned > 0 || brokenLink != 0)) {
        if (!AppendBlock(planned, brokenLink)) {
            Trace(u"[RM] Expand kod failed: %ls", text);
            return false;
        }
    }
    if (!writable) mItemOffsets.clear();
    return true;
}

_dword HashArchive::ExpansionFor(const HashArchive& archive, _dword slots) {
    const _dword empty = archive.EmptySlotCount();
    if (empty >= slots) return 0;
    // The format appends a block only when it is larger than the whole
    // table, so the table at least doubles and repeated growth stays cheap.
    const _dword total = archive.EntryCount();
    const _dword missing = slots - empty;
    return missing > total ? missing : total + 1;
}

bool HashArchive::OpenWithSlots(const String& path, _dword slots) {
    if (!Open(path, true, 0)) return false;
    const _dword expansion = ExpansionFor(*this, slots);
    return expansion == 0 || Open(path, true, expansion);
}

bool HashArchive::CreateFile(const String& path, _dword entries, _dword version) {
    if (entries > _MAX_EXPANSION) return false;
    std::vector<_byte> bytes(_HEADER_SIZE + size_t(entries) * _ENTRY_SIZE, 0);
    StoreDword(bytes.data() + _HEADER_TAG_OFFSET, _ARCHIVE_TAG);
    StoreDword(bytes.data() + _HEADER_FORMAT_OFFSET, _ARCHIVE_FORMAT);
    StoreDword(bytes.data() + _HEADER_VERSION_OFFSET, version);
    StoreDword(bytes.data() + _HEADER_COUNT_OFFSET, entries);
    ArchiveEntry unused;
    unused.mMagicCode = _CHUNK_NOT_CODE;
    for (_dword i = 0; i < entries; ++i)
        EncodeEntry(unused, i * _ENTRY_SIZE, bytes.data() + _HEADER_SIZE + size_t(i) * _ENTRY_SIZE);
    return FileSystem::WriteFile(bytes.data(), _dword(bytes.size()), path);
}

bool HashArchive::ReadBlocks(_qword fileSize, _qword next, _dword firstCount, _qword& brokenLink) {
    RangeSet blocks;
    blocks.AddIfFree(0, _HEADER_SIZE + _qword(firstCount) * _ENTRY_SIZE);
    mItemOffsets.push_back({firstCount, _HEADER_SIZE});
    _qword total = firstCount;
    while (next != 0) {
        _byte head[_BLOCK_HEAD_SIZE];
        bool sound = next <= fileSize && next + _BLOCK_HEAD_SIZE <= fileSize &&
                     mFile->ReadAt(next, head, _BLOCK_HEAD_SIZE);
        _dword count = 0;
        _qword end = 0;
        if (sound) {
            count = LoadDword(head + 8);
            end = next + _BLOCK_HEAD_SIZE + _qword(count) * _ENTRY_SIZE;
            // Blocks never overlap, so a chain that comes back to a block it
            // has visited fails here and the walk cannot loop.
            sound = end <= fileSize && total + count <= 0x7FFFFFFFu && blocks.AddIfFree(next, end);
        }
        if (!sound) {
            Trace(u"[RM] Broken item block chain at 0x%lx: %ls", long(next), mPath.Text());
            // The last sound block's next field names the broken block; a
            // writable open cuts the chain there.
            brokenLink = mItemOffsets.back().mFirstEntry - _BLOCK_NEXT_BEFORE_ENTRIES;
            break;
        }
        mItemOffsets.push_back({count, next + _BLOCK_HEAD_SIZE});
        total += count;
        next = LoadQword(head);
    }
    return true;
}

bool HashArchive::ReadEntries(_dword planned, ChunkScan& scan) {
    _qword total = planned;
    for (const Block& block : mItemOffsets) total += block.mCount;
    // Decoded straight into place, and looked at while a slice is still in
    // the caches: the table is written once and read once more later, not
    // zeroed, filled and walked again.
    mEntries.clear();
    mEntries.reserve(size_t(total));
    scan.mSound.assign(size_t(total), 0);
    mKeys.ReserveRecords(size_t(total));
    std::vector<_byte> slice(size_t(_READ_SLICE_ENTRIES) * _ENTRY_SIZE);
    const _dword source = mWritable ? 0 : 1;
    for (const Block& block : mItemOffsets) {
        // The slices of a block follow each other in the file.
        if (!mFile->Seek(block.mFirstEntry)) return false;
        for (_dword done = 0; done < block.mCount;) {
            const _dword n = std::min(block.mCount - done, _READ_SLICE_ENTRIES);
            if (!mFile->Read(slice.data(), n * _ENTRY_SIZE)) return false;
            ChunkScan::Pass pass = scan.Begin();
            _byte* const sounds = scan.mSound.data() + mEntries.size();
            for (_dword k = 0; k < n; ++k) {
                // Decoded and judged in registers, then stored once.
                ArchiveEntry e = DecodeEntry(slice.data() + size_t(k) * _ENTRY_SIZE, (done + k) * _ENTRY_SIZE);
                const bool sound = ChunkScan::Visit(e, pass);
                sounds[k] = sound;
                // A sound file's keys are taken while the entry is at hand;
                // the index is laid over them once the scan has shown that
                // no two chunks overlap (SortEntries).
                if (sound) {
                    if (e.mMagicCode == _CHUNK_USE_CODE) {
                        e.mSource = source;
                        mKeys.Append(EntryKey(e), _dword(mEntries.size()));
                    }
                } else if (e.OwnsChunk() || e.mMagicCode == _CHUNK_USE_CODE) {
                    pass.mIrregular = true;
                }
                mEntries.push_back(e);
            }
            scan.End(pass);
            done += n;
        }
    }
    ArchiveEntry unused;
    unused.mMagicCode = _CHUNK_NOT_CODE;
    mEntries.resize(size_t(total), unused);
    scan.Finish(mEntries);
    return true;
}

void HashArchive::SortEntries(ChunkScan& scan) {
    const _qword fileSize = scan.mFileSize;
    const size_t loaded = mEntries.size();
    std::vector<_byte>& sound = scan.mSound;
    const bool overlap = scan.mOverlap;
    const size_t liveCount = scan.mLiveCount;
    std::vector<_dword> freeCandidates;
    // Live chunks first, then free ones (see the file comment): only a
    // damaged file is sorted out range by range in that order.
    RangeSet taken;
    for (const auto& block : scan.mBlocks) taken.AddIfFree(block.first, block.second);
    if (overlap) {
        for (size_t i = 0; i < loaded; ++i) {
            const ArchiveEntry& e = mEntries[i];
            if (sound[i] && e.mMagicCode == _CHUNK_USE_CODE)
                sound[i] = taken.AddIfFree(e.mChunkOffset, _qword(e.mChunkOffset) + e.mChunkLength);
        }
        for (size_t i = 0; i < loaded; ++i) {
            const ArchiveEntry& e = mEntries[i];
            if (sound[i] && e.mMagicCode == _CHUNK_FREE_CODE)
                sound[i] = taken.AddIfFree(e.mChunkOffset, _qword(e.mChunkOffset) + e.mChunkLength);
        }
    }
    if (mWritable)
        for (size_t i = 0; i < loaded; ++i)
            if (sound[i] && mEntries[i].mMagicCode == _CHUNK_FREE_CODE) freeCandidates.push_back(_dword(i));
    if (!overlap && !scan.mIrregular) {
        // Every live entry is sound and was taken in order while reading.
        mKeys.IndexAppended();
        ReleaseFreeItems(freeCandidates);
        return;
    }
    mKeys.Clear();
    mKeys.Reserve(liveCount);

    size_t index = 0;
    for (const Block& block : mItemOffsets) {
        for (_dword k = 0; k < block.mCount && index < loaded; ++k, ++index) {
            // The index lives in memory far larger than the caches, and keys
            // land anywhere in it: asking early for the slot of a key some
            // entries ahead hides most of the wait for it.
            if (index + _PREFETCH_AHEAD < loaded) mKeys.Prefetch(EntryKey(mEntries[index + _PREFETCH_AHEAD]));
            ArchiveEntry& e = mEntries[index];
            const _dword position = k * _ENTRY_SIZE;
            if (e.mMagicCode == _CHUNK_USE_CODE) {
                if (!e.OwnsChunk()) {
                    // A live record without a chunk names no bytes; the slot
                    // is taken as empty so that it can be reused.
                    Trace(u"[RM] Invalid chunk 0x%x - 0x%x, offset 0x%x", 0u, e.mChunkLength, position);
                    ++mDamaged;
                    e.Clear();
                } else if (!sound[index]) {
                    Trace(u"[RM] Invalid chunk 0x%x - 0x%x, offset 0x%x", e.mChunkOffset, e.mChunkLength, position);
                    ++mDamaged;
                    // A record whose chunk runs past the end of the file would
                    // come back once the file grows and claim the bytes written
                    // there in the meantime; a writable open empties its slot.
                    if (mWritable && !LiveChunkSound(e, fileSize)) {
                        e.Clear();
                        WriteEntry(_dword(index));
                    }
                } else {
                    e.mSource = mWritable ? 0 : 1;
                    mKeys.Add(EntryKey(e), _dword(index));
                }
            } else if (e.OwnsChunk()) {
                if (e.mMagicCode == _CHUNK_DEL_CODE) {
                    mKeys.RemoveFirst(EntryKey(e));
                } else if (e.mMagicCode != _CHUNK_FREE_CODE) {
                    Trace(u"[RM] Invalid magic code 0x%x, offset 0x%x", e.mMagicCode, position);
                    ++mDamaged;
                } else if (!sound[index]) {
                    Trace(u"[RM] Invalid chunk 0x%x - 0x%x, offset 0x%x", e.mChunkOffset, e.mChunkLength, position);
                    ++mDamaged;
                }
            }
        }
    }

    ReleaseFreeItems(freeCandidates);
}

void HashArchive::ReleaseFreeItems(std::vector<_dword>& freeCandidates) {
    // Released in chunk order, each free item either joins the one before it
    // or goes to the end of the list, so a table of many free items loads in
    // n log n instead of walking the list for every one of them.
    std::sort(freeCandidates.begin(), freeCandidates.end(),
              [this](_dword a, _dword b) { return mEntries[a].mChunkOffset < mEntries[b].mChunkOffset; });
    for (_dword i : freeCandidates) {
        if (!mFreeItems.empty()) {
            ArchiveEntry& last = mEntries[mFreeItems.back()];
            if (_qword(last.mChunkOffset) + last.mChunkLength == mEntries[i].mChunkOffset) {
                Release(i, nullptr, nullptr);
                continue;
            }
        }
        mEntries[i].ClearToFree();
        mFreeItems.push_back(i);
    }
}

bool HashArchive::AppendBlock(_dword count, _qword brokenLink) {
    const _qword oldSize = mFile->Size();
    _qword linkField = mItemOffsets.back().mFirstEntry - _BLOCK_NEXT_BEFORE_ENTRIES;
    _byte link[8];
    if (count == 0) {
        // Only the broken chain has to be cut.
        StoreQword(link, 0);
        return mFile->WriteAt(brokenLink, link, 8);
    }
    const _dword first = _dword(mEntries.size()) - count;
    _byte head[_BLOCK_HEAD_SIZE];
    StoreQword(head, 0);
    StoreDword(head + 8, count);
    bool ok = mFile->WriteAt(oldSize, head, _BLOCK_HEAD_SIZE);
    std::vector<_byte> slice(size_t(_READ_SLICE_ENTRIES) * _ENTRY_SIZE);
    for (_dword done = 0; ok && done < count;) {
        const _dword n = std::min(count - done, _READ_SLICE_ENTRIES);
        for (_dword k = 0; k < n; ++k)
            EncodeEntry(mEntries[first + done + k], (done + k) * _ENTRY_SIZE, slice.data() + size_t(k) * _ENTRY_SIZE);
        ok = mFile->WriteAt(oldSize + _BLOCK_HEAD_SIZE + _qword(done) * _ENTRY_SIZE, slice.data(), n * _ENTRY_SIZE);
        done += n;
    }
    // The block is complete before anything points at it.
    StoreQword(link, oldSize);
    ok = ok && mFile->WriteAt(linkField, link, 8);
    if (!ok) {
        mFile->SetLength(oldSize);
        return false;
    }
    mItemOffsets.push_back({count, oldSize + _BLOCK_HEAD_SIZE});
    return true;
}

bool HashArchive::EntryPlace(_dword index, _qword& place, _dword& position) const {
    KX_ASSERT_TEXT(!mItemOffsets.empty(), u"mItemOffsets.Length( ) != 0");
    _dword first = 0;
    for (const Block& block : mItemOffsets) {
        if (index - first < block.mCount) {
            position = (index - first) * _ENTRY_SIZE;
            place = block.mFirstEntry + position;
            return true;
        }
        first += block.mCount;
    }
    if (!mItemOffsets.empty()) KX_ASSERT_TEXT(false, u"mItemOffsets.Length( ) != i");
    return false;
}

bool HashArchive::WriteEntry(_dword index) {
    _qword place = 0;
    _dword position = 0;
    if (!EntryPlace(index, place, position)) return false;
    _byte bytes[_ENTRY_SIZE];
    EncodeEntry(mEntries[index], position, bytes);
    return mFile->WriteAt(place, bytes, _ENTRY_SIZE);
}

void HashArchive::Release(_dword index, std::vector<_dword>* changed, _qword* truncateTo) {
    ArchiveEntry& released = mEntries[index];
    const _qword b = released.mChunkOffset;
    const _qword n = released.mChunkLength;
    auto note = [changed](_dword i) {
        if (changed && std::find(changed->begin(), changed->end(), i) == changed->end()) changed->push_back(i);
    };
    bool placed = false;
    for (size_t k = 0; k < mFreeItems.size() && !placed; ++k) {
        const _dword itemIndex = mFreeItems[k];
        ArchiveEntry& item = mEntries[itemIndex];
        if (b + n == item.mChunkOffset) {
            KX_ASSERT_TEXT(changed != nullptr, u"affectitem != _null");
            item.mChunkOffset = _dword(b);
            item.mChunkLength += _dword(n);
            released.Clear();
            note(itemIndex);
            note(index);
            placed = true;
        } else if (b == _qword(item.mChunkOffset) + item.mChunkLength) {
            KX_ASSERT_TEXT(changed != nullptr, u"affectitem != _null");
            item.mChunkLength += _dword(n);
            if (k + 1 < mFreeItems.size()) {
                const _dword nextIndex = mFreeItems[k + 1];
                ArchiveEntry& next = mEntries[nextIndex];
                if (next.mChunkOffset == _qword(item.mChunkOffset) + item.mChunkLength) {
                    item.mChunkLength += next.mChunkLength;
                    next.Clear();
                    mFreeItems.erase(mFreeItems.begin() + std::ptrdiff_t(k + 1));
                    note(nextIndex);
                }
            }
            released.Clear();
            note(itemIndex);
            note(index);
            placed = true;
        } else if (b + n >= item.mChunkOffset) {
            continue;
        } else {
            released.ClearToFree();
            mFreeItems.insert(mFreeItems.begin() + std::ptrdiff_t(k), index);
            note(index);
            placed = true;
        }
    }
    if (!placed) {
        released.ClearToFree();
        mFreeItems.push_back(index);
        note(index);
    }
    if (!changed) return;

    KX_ASSERT_TEXT(!mFreeItems.empty(), u"mFreeItems.Length( ) > 0");
    if (mFreeItems.empty()) return;
    const _dword lastIndex = mFreeItems.back();
    ArchiveEntry& last = mEntries[lastIndex];
    const _qword fileLength = mFile->Size();
    const _qword lastEnd = _qword(last.mChunkOffset) + last.mChunkLength;
    KX_ASSERT_TEXT(lastEnd <= fileLength, u"lastitem->mChunkOffset + lastitem->mChunkLength <= filelength");
    if (lastEnd == fileLength) {
        // The file is cut back by the caller once the changed entries are on
        // disk, so that no entry on disk ever names bytes past the end.
        if (truncateTo) *truncateTo = last.mChunkOffset;
        mFreeItems.pop_back();
        last.Clear();
        note(lastIndex);
    }
}

int64_t HashArchive::Allocate(_dword size) {
    if (!mWritable || mEntries.empty()) return -1;
    int64_t small = -1;
    size_t smallAt = 0;
    int64_t fitAt = -1;
    for (size_t k = 0; k < mFreeItems.size(); ++k) {
        const ArchiveEntry& item = mEntries[mFreeItems[k]];
        if (item.mChunkLength >= size) {
            fitAt = int64_t(k);
            break;
        }
        if (small < 0 || item.mChunkLength < mEntries[size_t(small)].mChunkLength) {
            small = mFreeItems[k];
            smallAt = k;
        }
    }
    if (fitAt >= 0 && mEntries[mFreeItems[size_t(fitAt)]].mChunkLength == size) {
        const _dword itemIndex = mFreeItems[size_t(fitAt)];
        mFreeItems.erase(mFreeItems.begin() + fitAt);
        return itemIndex;
    }

    // Find the slot before anything is split, so a full table changes nothing.
    const size_t tableLength = mEntries.size();
    int64_t slot = -1;
    for (size_t looked = 0; looked < tableLength; ++looked) {
        if (mCursor >= tableLength) mCursor = 0;
        if (!mEntries[mCursor].OwnsChunk()) {
            KX_ASSERT_TEXT(mEntries[mCursor].mMagicCode != _CHUNK_USE_CODE,
                           u"freeitem->mMagicCode != _CHUNK_USE_CODE");
            slot = mCursor;
            break;
        }
        mCursor = _dword((mCursor + 1) % tableLength);
    }
    if (slot < 0 && small < 0) return -1;

    _dword splitOffset = 0;
    if (fitAt >= 0) {
        const _dword itemIndex = mFreeItems[size_t(fitAt)];
        ArchiveEntry shrunk = mEntries[itemIndex];
        shrunk.mChunkOffset += size;
        shrunk.mChunkLength -= size;
        std::swap(shrunk, mEntries[itemIndex]);
        // Memory follows the disk: when the item cannot be written back it
        // stays whole and the new chunk goes to the end of the file.
        if (WriteEntry(itemIndex)) {
            splitOffset = shrunk.mChunkOffset;
        } else {
            mEntries[itemIndex] = shrunk;
        }
    }

    if (slot >= 0) {
        ArchiveEntry& e = mEntries[size_t(slot)];
        e.Clear();
        if (splitOffset != 0) {
            e.mChunkOffset = splitOffset;
            e.mChunkLength = size;
        }
        return slot;
    }
    ArchiveEntry& leaked = mEntries[size_t(small)];
    Trace(u"[RM] Kod leaks at %d - %d, new item at %d - %d", int(leaked.mChunkOffset), int(leaked.mChunkLength),
          int(splitOffset), int(size));
    mFreeItems.erase(mFreeItems.begin() + std::ptrdiff_t(smallAt));
    leaked.Clear();
    if (splitOffset != 0) {
        leaked.mChunkOffset = splitOffset;
        leaked.mChunkLength = size;
    }
    return small;
}

DataStream* HashArchive::OpenStream(const String& name) {
    Guard guard(mContext->mLock);
    const int64_t index = mKeys.Find(ResourceKey(name));
    if (index < 0) return nullptr;
    if (MainThreadLoadWarningApplies()) Trace(u"[RM] Load resource in main thread : %ls", name.Text());
    const ArchiveEntry& e = mEntries[size_t(index)];
    StreamChecksum checksum;
    std::copy(std::begin(e.mChecksum), std::end(e.mChecksum), checksum.mBytes);
    return new PackStream(mContext, PathJoin(mName, name), e.mDataLength, checksum, mFile, e.mDataOffset,
                          e.mEnciphered != 0);
}

int64_t HashArchive::FindEntry(const String& name) {
    Guard guard(mContext->mLock);
    return mKeys.Find(ResourceKey(name));
}

bool HashArchive::Write(const String& name, const void* data, _dword length, const StreamChecksum& checksum) {
    Guard guard(mContext->mLock);
    const char16_t* text = name.Text();
    if (!mWritable || length > 0xFFFFFFFFu - _CHUNK_HEADER_SIZE) {
        Trace(u"[RM] Free item not found: %ls", text);
        return false;
    }
    // A damaged file may hold the key live more than once; every record goes,
    // so that only the new value can be found afterwards.
    const Digest writtenKey = ResourceKey(name);
    while (mKeys.Find(writtenKey) >= 0) Delete(name);
    const _dword size = length + _CHUNK_HEADER_SIZE;
    const int64_t slot = Allocate(size);
    if (slot < 0) {
        Trace(u"[RM] Free item not found: %ls", text);
        return false;
    }
    ArchiveEntry& e = mEntries[size_t(slot)];
    const bool atEnd = !e.OwnsChunk();
    const _qword oldSize = mFile->Size();
    if (atEnd) {
        if (oldSize + size > _CHUNK_LIMIT) {
            // Chunk offsets are 32-bit: a chunk past 4 GiB could not be named.
            Trace(u"[RM] Kod file full, can't write: %ls", text);
            e.Clear();
            return false;
        }
        e.mChunkOffset = _dword(oldSize);
        e.mChunkLength = size;
    }
    const Digest key = ResourceKey(name);
    const _dword chunkOffset = e.mChunkOffset;
    e.Clear();
    e.mMagicCode = _CHUNK_USE_CODE;
    e.mChunkOffset = chunkOffset;
    e.mChunkLength = size;
    e.mDataOffset = chunkOffset + _CHUNK_HEADER_SIZE;
    e.mDataLength = length;
    BlockHeader blockHeader;
    e.mCompressed = ReadBlockHeader(data, length, blockHeader) ? 1 : 0;
    e.mKey[0] = key.mA;
    e.mKey[1] = key.mB;
    e.mKey[2] = key.mC;
    std::copy(std::begin(checksum.mBytes), std::end(checksum.mBytes), e.mChecksum);

    // A failed write of a chunk at the end gives the file back its old length
    // and the slot back to the table; inside the file the bytes written land
    // only in space no entry on disk calls live.
    auto fail = [&](const char16_t* message) {
        Trace(message, text);
        if (atEnd) {
            e.Clear();
            mFile->SetLength(oldSize);
        }
        return false;
    };
    _byte chunkHeader[_CHUNK_HEADER_SIZE];
    EncodeChunkHeader(size, chunkHeader);
    // The chunk's header and its data go out together.
    if (!mFile->WriteAt(chunkOffset, chunkHeader, _CHUNK_HEADER_SIZE, data, length))
        return fail(u"[RM] Writing resource failed: %ls");
    if (!WriteEntry(_dword(slot))) return fail(u"[RM] Write file item fail in hash archive: %ls");
    mKeys.Add(key, _dword(slot));
    return true;
}

bool HashArchive::Delete(const String& name) {
    Guard guard(mContext->mLock);
    if (!mWritable) return false;
    const Digest key = ResourceKey(name);
    const int64_t index = mKeys.Find(key);
    if (index < 0) return false;
    std::vector<_dword> changed;
    _qword truncateTo = 0;
    Release(_dword(index), &changed, &truncateTo);
    mKeys.RemoveFirst(key);
    KX_ASSERT_TEXT(changed.size() <= _MAX_CHANGED, u"changed <= 256");
    bool ok = true;
    for (_dword i : changed) ok = WriteEntry(i) && ok;
    if (ok && truncateTo != 0) ok = mFile->SetLength(truncateTo);
    return ok;
}

int32_t HashArchive::Enumerate(ArchiveEnumerateFunction function, void* argument1, void* argument2) {
    Guard guard(mContext->mLock);
    const int32_t count = int32_t(mKeys.Size());
    if (!function) return count;
    // A snapshot, so that the function may change the archive.
    std::vector<Digest> keys;
    keys.reserve(mKeys.Size());
    mKeys.ForEach([&keys](const Digest& key) { keys.push_back(key); });
    for (const Digest& key : keys)
        if (!function(ResourceKeyText(key), argument1, argument2)) return -1;
    return count;
}

_dword HashArchive::EmptySlotCount() const {
    _dword count = 0;
    for (const ArchiveEntry& e : mEntries) count += e.OwnsChunk() ? 0 : 1;
    return count;
}

} // namespace kavex
