// Hash: the engine's hash table.
//
// A fixed number of buckets (397 unless the owner says otherwise; the table
// never rehashes), allocated on the first insert. Each bucket chain is sorted
// by ascending hash, entries with the same hash in insertion order. All
// entries also form one list in insertion order, which is the order of
// iteration. Text keys hash with the case-insensitive key hash but compare
// exactly; Insert does not look for duplicates (Find returns the first).
#pragma once

#include <type_traits>
#include <utility>

#include "common/Log.h"
#include "common/String.h"

namespace kavex {

// The hash of a key: the key hash for text, the value itself for integers and
// enumerations; other key types provide a specialisation.
template <typename K, typename Enable = void> struct HashKey;

template <> struct HashKey<String> {
    static _dword Of(const String& key) { return key.KeyHash(); }
    static bool Same(const String& a, const String& b) { return a.Compare(b.Text()) == 0; }
};

template <typename K> struct HashKey<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
    static _dword Of(K key) { return _dword(key); }
    static bool Same(K a, K b) { return a == b; }
};

template <typename K> struct HashKey<K*> {
    static _dword Of(const K* key) { return _dword(reinterpret_cast<uintptr_t>(key) >> 3); }
    static bool Same(const K* a, const K* b) { return a == b; }
};

template <typename K, typename V> class Hash {
public:
    static constexpr _dword _DEFAULT_BUCKETS = 397;

    struct Entry {
        K mKey;
        V mValue{};
        _dword mHash = 0;
        Entry* mChain = nullptr;    // next entry of the same bucket
        Entry* mPrevious = nullptr; // insertion-ordered list
        Entry* mNext = nullptr;
    };

    explicit Hash(_dword buckets = _DEFAULT_BUCKETS) : mBucketCount(buckets)
    {
        KX_ASSERT_TEXT(buckets > 0, u"divisor > 0");
        if (mBucketCount == 0)
            mBucketCount = 1; // one chain still works; a zero divisor would not
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    ~Hash() { Clear(); }

    _dword Count() const { return mCount; }
    _dword BucketCount() const { return mBucketCount; }
    bool IsEmpty() const { return mCount == 0; }
    Entry* First() const { return mHead; }
    Entry* Last() const { return mTail; }

    Entry* Find(const K& key) const
    {
        if (mBuckets == nullptr)
            return nullptr;
        const _dword h = HashKey<K>::Of(key);
        Entry* e = mBuckets[h % mBucketCount];
        while (e != nullptr && e->mHash < h)
            e = e->mChain;
        for (; e != nullptr && e->mHash == h; e = e->mChain) {
            if (HashKey<K>::Same(e->mKey, key))
                return e;
        }
        return nullptr;
    }

    V* FindValue(const K& key) const
    {
        Entry* e = Find(key);
        return e != nullptr ? &e->mValue : nullptr;
    }

    // Adds a new entry (even when the key is present) and returns it.
    Entry* Insert(const K& key, V value = V())
    {
        if (mBuckets == nullptr) {
            mBuckets = new Entry*[mBucketCount];
            for (_dword i = 0; i < mBucketCount; ++i)
                mBuckets[i] = nullptr;
        }
        Entry* entry = new Entry{key, std::move(value)};
        entry->mHash = HashKey<K>::Of(key);
        Entry** link = &mBuckets[entry->mHash % mBucketCount];
        while (*link != nullptr && (*link)->mHash <= entry->mHash)
            link = &(*link)->mChain;
        entry->mChain = *link;
        *link = entry;
        entry->mPrevious = mTail;
        if (mTail != nullptr)
            mTail->mNext = entry;
        else
            mHead = entry;
        mTail = entry;
        ++mCount;
        return entry;
    }

    // Unlinks and deletes an entry of this table.
    void Remove(Entry* entry)
    {
        if (entry == nullptr || mBuckets == nullptr)
            return;
        Entry** link = &mBuckets[entry->mHash % mBucketCount];
        while (*link != nullptr && *link != entry)
            link = &(*link)->mChain;
        KX_ASSERT_TEXT(*link == entry, u"entry belongs to this hash");
        if (*link != entry)
            return;
        *link = entry->mChain;
        if (entry->mPrevious != nullptr)
            entry->mPrevious->mNext = entry->mNext;
        else
            mHead = entry->mNext;
        if (entry->mNext != nullptr)
            entry->mNext->mPrevious = entry->mPrevious;
        else
            mTail = entry->mPrevious;
        --mCount;
        delete entry;
    }

    // Removes the first entry with the key; false when there is none.
    bool Remove(const K& key)
    {
        Entry* e = Find(key);
        if (e == nullptr)
            return false;
        Remove(e);
        return true;
    }

    void Clear()
    {
        for (Entry* e = mHead; e != nullptr;) {
            Entry* next = e->mNext;
            delete e;
            e = next;
        }
        delete[] mBuckets;
        mBuckets = nullptr;
        mHead = mTail = nullptr;
        mCount = 0;
    }

    // Iteration in insertion order: for (auto& entry : hash) ...
    class Iterator {
    public:
        explicit Iterator(Entry* e) : mEntry(e) {}
        Entry& operator*() const { return *mEntry; }
        Entry* operator->() const { return mEntry; }
        Iterator& operator++()
        {
            mEntry = mEntry->mNext;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return mEntry != other.mEntry; }
        bool operator==(const Iterator& other) const { return mEntry == other.mEntry; }

    private:
        Entry* mEntry;
    };
    Iterator begin() const { return Iterator(mHead); }
    Iterator end() const { return Iterator(nullptr); }

private:
    _dword mBucketCount;
    Entry** mBuckets = nullptr;
    Entry* mHead = nullptr;
    Entry* mTail = nullptr;
    _dword mCount = 0;
};

} // namespace kavex
