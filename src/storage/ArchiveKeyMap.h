// The key map of a hash archive: which entry holds each live key, and the
// keys in the order they were added (the order archives enumerate them in).
//
// Opening an archive adds every live entry, so this is built for that:
// records sit in one flat array in the order of adding, and one
// open-addressing index (linear probing, power-of-two size, reserved ahead)
// leads from a key to its first record. Each slot carries the key's first
// word beside the record number, so a probe rarely has to look at a record. A damaged file may hold one key
// live more than once; the records of a key are chained in the order they
// were added and the first one is the key's entry, as a deletion record or
// a delete removes the first.
#pragma once

#include <vector>

#include "common/Digest.h"

namespace kavex {

class ArchiveKeyMap {
public:
    void Clear();
    // Makes room for `keys` keys without growing again.
    void Reserve(size_t keys);
    void Add(const Digest& key, _dword entry);
    // Loading many keys at once: records are appended in order with the
    // index left alone, and IndexAppended lays the index over all of them
    // once their number is known. Nothing else may run in between.
    void Append(const Digest& key, _dword entry) { mRecords.push_back({key, entry, _NONE, true}); }
    void ReserveRecords(size_t records) { mRecords.reserve(records); }
    void IndexAppended();
    // The entry of the key's first record, or -1.
    int64_t Find(const Digest& key) const;
    // Removes the key's first record; false when it has none.
    bool RemoveFirst(const Digest& key);
    // Asks the processor to bring the key's first slot into its caches; an
    // Add or Find of the key soon after then waits less.
    void Prefetch(const Digest& key) const {
        if (!mSlots.empty()) __builtin_prefetch(&mSlots[Hash(key) & (mSlots.size() - 1)]);
    }
    // Records still present (a key held twice counts twice).
    size_t Size() const { return mLive; }

    // Calls `function(key)` for every record in the order of adding.
    template <typename Function>
    void ForEach(Function function) const {
        for (const Record& record : mRecords)
            if (record.mLive) function(record.mKey);
    }

private:
    static constexpr _dword _NONE = 0xFFFFFFFFu;
    // Slot records: 0 empty, _GONE a key whose records are all removed (the
    // probe goes on past it), otherwise the head record's index + 1.
    static constexpr _dword _EMPTY = 0;
    static constexpr _dword _GONE = 0xFFFFFFFFu;

    struct Slot {
        _dword mTag;    // the key's first word
        _dword mRecord; // as above
    };

    struct Record {
        Digest mKey;
        _dword mEntry;
        _dword mNext; // the key's next record, or _NONE
        bool mLive;
    };

    static size_t Hash(const Digest& key) {
        // The key words are digest words already; mixing two of them spreads
        // keys that share one word.
        return size_t(key.mA) * 0x9E3779B97F4A7C15ull ^ key.mB ^ (size_t(key.mC) << 32);
    }
    // The slot holding the key, or the size of the table when none does.
    size_t FindSlot(const Digest& key) const;
    void Rebuild(size_t keys);
    // An index for `keys` keys laid over the records as they stand, in order.
    void LinkAll(size_t keys);
    // Puts record `index` at the end of the chain that starts at `first`.
    void AppendToChain(_dword first, _dword index);
    // Puts record `index`, whose key has its first slot at `home` and the
    // first word `tag`, into the index: a slot of its own, or the end of the
    // key's chain when the key is there already.
    void Link(_dword index, size_t home, _dword tag);

    std::vector<Record> mRecords;
    std::vector<Slot> mSlots;
    size_t mLive = 0;
    size_t mTaken = 0; // slots that are not empty (gone ones included)
};

} // namespace kavex
