/*
 * Checks a hash archive by reading its raw bytes: the header, then the chain of entry blocks, then
 * each entry and its chunk, then one sweep for overlaps and unmerged free space. A bad header ends
 * the check, and a bad block ends the walk of the chain. Most other inconsistencies become a line
 * in the report and the scan goes on. Block and chunk extents are gathered as Regions, so a single
 * sort by start finds every overlap.
 */
#include "storage/ArchiveCheck.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "common/Compression.h"
#include "common/Digest.h"
#include "platform/File.h"
#include "storage/ArchiveFormat.h"
#include "storage/HashArchive.h"

namespace kavex {

namespace {

// Every value is passed as unsigned long long, so formats must use %llu or %llx; a line longer
// than 255 characters is cut off.
std::string Describe(const char* format, unsigned long long a = 0, unsigned long long b = 0,
                     unsigned long long c = 0, unsigned long long d = 0) {
    char line[256];
    std::snprintf(line, sizeof(line), format, a, b, c, d);
    return line;
}

// True only when both the seek and the read report success.
bool ReadAt(File& file, _qword offset, void* buffer, _dword size) {
    return file.Seek(offset) && file.Read(buffer, size);
}

// A byte range [mStart, mEnd) of the file, with the label used in overlap messages.
struct Region {
    _qword mStart;
    _qword mEnd;
    std::string mWhat;
};

} // namespace

bool CheckArchive(const String& path, ArchiveCheckReport& report) {
    report = ArchiveCheckReport();
    auto& problems = report.mProblems;
    File file;
    // Only a file that cannot be opened returns false; every later failure returns true with its
    // problems recorded.
    if (!file.OpenRead(path)) return false;
    const _qword size = file.Size();
    report.mFileSize = size;
    _byte header[_HEADER_SIZE];
    if (!ReadAt(file, 0, header, _HEADER_SIZE)) {
        problems.push_back(Describe("header: file of %llu bytes is shorter than the 40-byte header", size));
        return true;
    }
    const _dword tag = LoadDword(header + _HEADER_TAG_OFFSET);
    const _dword format = LoadDword(header + _HEADER_FORMAT_OFFSET);
    // Without the right tag and format nothing else can be interpreted, so the check stops.
    if (tag != _ARCHIVE_TAG || format != _ARCHIVE_FORMAT) {
        problems.push_back(Describe("header: tag 0x%llx format %llu is not a hash archive", tag, format));
        return true;
    }

    // mHead is where the block begins; mFirst is where its entries begin (40 for block 0, head +
    // 12 for chained blocks).
    struct Block {
        _qword mHead;
        _qword mFirst;
        _dword mCount;
    };
    std::vector<Block> blocks;
    std::vector<Region> regions;
    const _dword firstCount = LoadDword(header + _HEADER_COUNT_OFFSET);
    // The count is widened to 64 bits before multiplying, so a huge count cannot wrap; e.g. 3
    // entries need 40 + 216 = 256 bytes.
    if (_HEADER_SIZE + _qword(firstCount) * _ENTRY_SIZE > size) {
        problems.push_back(Describe("block 0: %llu entries run past the end of the file (%llu bytes)", firstCount, size));
        return true;
    }
    blocks.push_back({0, _HEADER_SIZE, firstCount});
    std::map<_qword, _qword> blockRanges{{0, _HEADER_SIZE + _qword(firstCount) * _ENTRY_SIZE}};
    regions.push_back({0, _HEADER_SIZE + _qword(firstCount) * _ENTRY_SIZE, "block 0"});
    for (_qword next = LoadQword(header + _HEADER_NEXT_OFFSET); next != 0;) {
        const size_t number = blocks.size();
        _byte head[_BLOCK_HEAD_SIZE];
        // next > size is tested on its own, so next + 12 cannot wrap around and pass.
        if (next > size || next + _BLOCK_HEAD_SIZE > size || !ReadAt(file, next, head, _BLOCK_HEAD_SIZE)) {
            problems.push_back(Describe("block %llu: offset 0x%llx is past the end of the file", number, next));
            break;
        }
        const _dword count = LoadDword(head + 8);
        const _qword end = next + _BLOCK_HEAD_SIZE + _qword(count) * _ENTRY_SIZE;
        if (end > size) {
            problems.push_back(Describe("block %llu at 0x%llx: %llu entries run past the end of the file", number,
                                        next, count));
            break;
        }
        // lower_bound finds the first accepted block starting at or after next. The new range
        // overlaps if that block starts before end, or if the block before it ends after next.
        // This is how a chain that points back into itself is caught.
        auto after = blockRanges.lower_bound(next);
        const bool overlaps = (after != blockRanges.end() && after->first < end) ||
                              (after != blockRanges.begin() && std::prev(after)->second > next);
        if (overlaps) {
            problems.push_back(Describe("block %llu at 0x%llx overlaps an earlier block (the chain loops)", number, next));
            break;
        }
        blocks.push_back({next, next + _BLOCK_HEAD_SIZE, count});
        regions.push_back({next, end, "block " + std::to_string(number)});
        blockRanges.emplace(next, end);
        next = LoadQword(head);
    }
    report.mBlocks = _dword(blocks.size());

    std::vector<Region> chunks;
    std::vector<std::pair<_qword, _qword>> freeChunks;
    std::map<std::tuple<_dword, _dword, _dword>, int> live;
    std::vector<_byte> bytes(_ENTRY_SIZE);
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (_dword k = 0; k < blocks[b].mCount; ++k) {
            // mEntries counts every entry, even one that cannot be read or has an unknown tag.
            ++report.mEntries;
            if (!ReadAt(file, blocks[b].mFirst + _qword(k) * _ENTRY_SIZE, bytes.data(), _ENTRY_SIZE)) {
                problems.push_back(Describe("block %llu entry %llu: cannot be read", b, k));
                continue;
            }
            const ArchiveEntry e = DecodeEntry(bytes.data(), k * _ENTRY_SIZE);
            const std::string where = "block " + std::to_string(b) + " entry " + std::to_string(k) + ": ";
            const bool known = e.mMagicCode == _CHUNK_USE_CODE || e.mMagicCode == _CHUNK_DEL_CODE ||
                               e.mMagicCode == _CHUNK_NOT_CODE || e.mMagicCode == _CHUNK_FREE_CODE;
            if (!known) {
                problems.push_back(where + Describe("unknown tag 0x%llx", e.mMagicCode));
                continue;
            }
            // A deletion record, an unused slot or a cleared slot may own no chunk; only a live
            // entry must own one.
            if (!e.OwnsChunk()) {
                if (e.mMagicCode == _CHUNK_USE_CODE) problems.push_back(where + "live entry without a chunk");
                continue;
            }
            if (e.mMagicCode == _CHUNK_NOT_CODE) {
                problems.push_back(where + "unused slot owns a chunk");
                continue;
            }
            const _qword start = e.mChunkOffset;
            const _qword end = start + e.mChunkLength;
            // The sum is taken in 64 bits, so an offset and length whose 32-bit sum would wrap
            // still count as leaving the file.
            if (!ChunkInsideFile(e, size)) {
                problems.push_back(where + Describe("chunk 0x%llx + %llu leaves the file (%llu bytes)", start,
                                                    e.mChunkLength, size));
                continue;
            }
            // The archive's own rules (ArchiveFormat.h): a free chunk of any
            // length is sound, a live one must at least hold its header.
            const bool sound = e.mMagicCode == _CHUNK_FREE_CODE ? FreeChunkSound(e, size)
                                                                 : e.mChunkLength >= _CHUNK_HEADER_SIZE;
            // A zero-length free chunk fails here, and so does a live or deleted chunk shorter
            // than the 16-byte header.
            if (!sound) {
                problems.push_back(where + Describe("chunk 0x%llx + %llu is too short for its header", start,
                                                    e.mChunkLength));
                continue;
            }
            // Only chunks that passed the checks above join the overlap sweep; the label drops the
            // trailing ": " of where.
            chunks.push_back({start, end, "the chunk of " + where.substr(0, where.size() - 2)});
            if (e.mMagicCode == _CHUNK_FREE_CODE) {
                ++report.mFree;
                freeChunks.emplace_back(start, end);
                continue;
            }
            if (e.mMagicCode == _CHUNK_DEL_CODE) {
                ++report.mDeleted;
                // Entries are read in chain order, so a deletion record hides one earlier live
                // entry of its key. A deletion with no live key before it changes nothing.
                auto it = live.find({e.mKey[0], e.mKey[1], e.mKey[2]});
                if (it != live.end() && --it->second == 0) live.erase(it);
                continue;
            }
            ++report.mLive;
            // Reported once, when a key's count first reaches 2, not again for further copies.
            if (++live[{e.mKey[0], e.mKey[1], e.mKey[2]}] == 2)
                problems.push_back(where + "key " + ResourceKeyText(Digest{e.mKey[0], e.mKey[1], e.mKey[2], 0}).ToUtf8() +
                                   " is live twice");
            // Live data must start right after the 16-byte header and fill the rest of the chunk;
            // e.g. chunk 0x1000 + 116 needs data 0x1010 + 100.
            if (e.mDataOffset != start + _CHUNK_HEADER_SIZE || _qword(e.mDataLength) + _CHUNK_HEADER_SIZE != e.mChunkLength)
                problems.push_back(where + Describe("data 0x%llx + %llu does not fill chunk 0x%llx + %llu", e.mDataOffset,
                                                    e.mDataLength, start, e.mChunkLength));
            _byte chunkHeader[_CHUNK_HEADER_SIZE];
            // A header that cannot be read is not reported here; only one that reads but disagrees
            // with its entry is.
            if (ReadAt(file, start, chunkHeader, _CHUNK_HEADER_SIZE) &&
                (LoadDword(chunkHeader) != _CHUNK_USE_CODE || LoadDword(chunkHeader + 4) != e.mChunkLength))
                problems.push_back(where + Describe("chunk header at 0x%llx does not match its entry", start));
            _byte block[_BLOCK_HEADER_SIZE];
            BlockHeader parsed;
            // The data counts as compressed when a whole block header fits inside both the chunk
            // and the data and ReadBlockHeader accepts it. The entry's flag must agree either way.
            const bool compressed = _qword(e.mDataOffset) + _BLOCK_HEADER_SIZE <= end &&
                                    e.mDataLength >= _BLOCK_HEADER_SIZE &&
                                    ReadAt(file, e.mDataOffset, block, _BLOCK_HEADER_SIZE) &&
                                    ReadBlockHeader(block, _BLOCK_HEADER_SIZE, parsed);
            if (compressed != (e.mCompressed != 0))
                problems.push_back(where + Describe("compressed flag %llu does not match the data", e.mCompressed));
        }
    }
    // Overlaps, found in one sweep over every block and chunk by start.
    for (const Region& r : regions) chunks.push_back(r);
    // After the sort, reach is the region that extends furthest so far, and any region starting
    // before its end overlaps it. E.g. with [0,100), [50,60), [80,120), the last two are both
    // reported against the first.
    std::sort(chunks.begin(), chunks.end(), [](const Region& a, const Region& b) { return a.mStart < b.mStart; });
    const Region* reach = nullptr;
    for (const Region& r : chunks) {
        if (reach && r.mStart < reach->mEnd) problems.push_back(r.mWhat + " overlaps " + reach->mWhat);
        if (!reach || r.mEnd > reach->mEnd) reach = &r;
    }
    std::sort(freeChunks.begin(), freeChunks.end());
    // Sorted free chunks that touch end to start should have been merged, and a free chunk ending
    // at the file size should have been cut off.
    for (size_t i = 0; i < freeChunks.size(); ++i) {
        if (i + 1 < freeChunks.size() && freeChunks[i].second == freeChunks[i + 1].first)
            problems.push_back(Describe("free chunks at 0x%llx and 0x%llx are neighbours but not merged",
                                        freeChunks[i].first, freeChunks[i + 1].first));
        if (freeChunks[i].second == size)
            problems.push_back(Describe("free chunk at 0x%llx ends the file but was not cut off", freeChunks[i].first));
    }
    return true;
}

} // namespace kavex
