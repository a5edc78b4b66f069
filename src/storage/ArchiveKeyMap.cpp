#include "storage/ArchiveKeyMap.h"

#include <algorithm>

namespace kavex {

namespace {

// The index is kept at most this full (in tenths) so probes stay short.
constexpr size_t _MAX_LOAD_TENTHS = 7;
constexpr size_t _MIN_SLOTS = 64;

size_t SlotsFor(size_t keys) {
    size_t slots = _MIN_SLOTS;
    while (slots * _MAX_LOAD_TENTHS < keys * 10 + 10) slots *= 2;
    return slots;
}

} // namespace

void ArchiveKeyMap::Clear() {
    mRecords.clear();
    mSlots.clear();
    mLive = 0;
    mTaken = 0;
}

void ArchiveKeyMap::Reserve(size_t keys) {
    mRecords.reserve(keys);
    if (SlotsFor(keys) > mSlots.size()) Rebuild(keys);
}

size_t ArchiveKeyMap::FindSlot(const Digest& key) const {
    const size_t size = mSlots.size();
    if (size == 0) return size;
    const size_t mask = size - 1;
    for (size_t at = Hash(key) & mask, probes = 0; probes < size; at = (at + 1) & mask, ++probes) {
        const Slot& slot = mSlots[at];
        if (slot.mRecord == _EMPTY) return size;
        if (slot.mRecord != _GONE && slot.mTag == key.mA && mRecords[slot.mRecord - 1].mKey == key) return at;
    }
    return size;
}

void ArchiveKeyMap::Rebuild(size_t keys) {
    // Removed records are dropped and the chains laid again, in order.
    std::erase_if(mRecords, [](const Record& record) { return !record.mLive; });
    for (Record& record : mRecords) record.mNext = _NONE;
    keys = std::max(keys, mRecords.size());
    mRecords.reserve(keys);
    LinkAll(keys);
}

void ArchiveKeyMap::Add(const Digest& key, _dword entry) {
    if ((mTaken + 1) * 10 > mSlots.size() * _MAX_LOAD_TENTHS) Rebuild(mLive * 2 + 1);
    mRecords.push_back({key, entry, _NONE, true});
    Link(_dword(mRecords.size() - 1), Hash(key) & (mSlots.size() - 1), key.mA);
}

void ArchiveKeyMap::IndexAppended() { LinkAll(mRecords.size()); }

void ArchiveKeyMap::LinkAll(size_t keys) {
    mSlots.assign(SlotsFor(keys), Slot{0, _EMPTY});
    // The records are read in order, their slots land anywhere in a table
    // far larger than the caches: asking early for the slot of a record
    // some places ahead hides most of the wait for it. A fresh index holds
    // no removed keys, so a record's place is the first empty slot from its
    // home unless its key is there already.
    constexpr size_t ahead = 16;
    const size_t count = mRecords.size(), mask = mSlots.size() - 1;
    Slot* const slots = mSlots.data();
    Record* const records = mRecords.data();
    size_t taken = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i + ahead < count) __builtin_prefetch(&slots[Hash(records[i + ahead].mKey) & mask]);
        const Digest& key = records[i].mKey;
        size_t at = Hash(key) & mask;
        for (;; at = (at + 1) & mask) {
            const Slot slot = slots[at];
            if (slot.mRecord == _EMPTY) {
                slots[at] = Slot{key.mA, _dword(i + 1)};
                ++taken;
                break;
            }
            if (slot.mTag == key.mA && records[slot.mRecord - 1].mKey == key) {
                AppendToChain(slot.mRecord - 1, _dword(i));
                break;
            }
        }
    }
    mLive = count;
    mTaken = taken;
}

// A key held twice: the new record goes to the end of its chain.
void ArchiveKeyMap::AppendToChain(_dword first, _dword index) {
    _dword last = first;
    while (mRecords[last].mNext != _NONE) last = mRecords[last].mNext;
    mRecords[last].mNext = index;
}

void ArchiveKeyMap::Link(_dword index, size_t home, _dword tag) {
    ++mLive;
    const size_t mask = mSlots.size() - 1;
    size_t reuse = mSlots.size();
    for (size_t at = home;; at = (at + 1) & mask) {
        const Slot slot = mSlots[at];
        if (slot.mRecord == _EMPTY) {
            if (reuse == mSlots.size()) {
                reuse = at;
                ++mTaken;
            }
            break;
        }
        if (slot.mRecord == _GONE) {
            if (reuse == mSlots.size()) reuse = at;
            continue;
        }
        if (slot.mTag == tag && mRecords[slot.mRecord - 1].mKey == mRecords[index].mKey) {
            AppendToChain(slot.mRecord - 1, index);
            return;
        }
    }
    mSlots[reuse] = Slot{tag, index + 1};
}

int64_t ArchiveKeyMap::Find(const Digest& key) const {
    const size_t at = FindSlot(key);
    if (at == mSlots.size()) return -1;
    return mRecords[mSlots[at].mRecord - 1].mEntry;
}

bool ArchiveKeyMap::RemoveFirst(const Digest& key) {
    const size_t at = FindSlot(key);
    if (at == mSlots.size()) return false;
    Record& head = mRecords[mSlots[at].mRecord - 1];
    head.mLive = false;
    mSlots[at].mRecord = head.mNext == _NONE ? _GONE : head.mNext + 1;
    --mLive;
    // Many removals leave many dead records behind; they are swept out once
    // they outnumber the live ones.
    if (mRecords.size() > 4096 && mRecords.size() > mLive * 2) Rebuild(mLive);
    return true;
}

} // namespace kavex
