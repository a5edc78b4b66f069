// Array: the engine's growable array.
//
// Growth: when full the capacity grows by max(capacity, 16) — 16 first, then
// doubling — and the new slots are default-constructed. An array is either
// unordered (Add appends) or kept in ascending or descending order of each
// element's key (Add inserts at the place a binary search finds). Index checks
// report "IsIndexValid( index )" and go on with a default element.
#pragma once

#include <utility>

#include "common/Log.h"
#include "common/Types.h"

namespace kavex {

enum class ArrayOrder { Unordered, Ascending, Descending };

// The sort key of an element: the element itself unless the array is given another key function.
struct ArrayIdentityKey {
    template <typename T> const T& operator()(const T& item) const { return item; }
};

template <typename T, typename KeyOf = ArrayIdentityKey> class Array {
public:
    explicit Array(ArrayOrder order = ArrayOrder::Unordered) : mOrder(order) {}
    Array(const Array& other) : mOrder(other.mOrder) { CopyFrom(other); }
    Array(Array&& other) noexcept { Swap(other); }
    ~Array() { delete[] mItems; }

    Array& operator=(const Array& other)
    {
        if (this != &other) {
            Clear();
            mOrder = other.mOrder;
            CopyFrom(other);
        }
        return *this;
    }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other) {
            Array gone(std::move(other));
            Swap(gone);
        }
        return *this;
    }

    _dword Length() const { return mLength; }
    _dword Capacity() const { return mCapacity; }
    bool IsEmpty() const { return mLength == 0; }
    ArrayOrder Order() const { return mOrder; }
    bool IsIndexValid(_dword index) const { return index < mLength; }

    // Appends (unordered) or inserts where the order mode requires; returns the index used.
    _dword Add(const T& item) { return AddItem(T(item)); }
    _dword Add(T&& item) { return AddItem(std::move(item)); }

    // Inserts at an index (at most the length); for unordered arrays.
    void InsertAt(_dword index, T item)
    {
        KX_ASSERT_TEXT(index <= mLength, u"index <= mLength");
        if (index > mLength)
            index = mLength;
        Grow();
        for (_dword i = mLength; i > index; --i)
            mItems[i] = std::move(mItems[i - 1]);
        mItems[index] = std::move(item);
        ++mLength;
    }

    T& operator[](_dword index)
    {
        KX_ASSERT_TEXT(IsIndexValid(index), u"IsIndexValid( index )");
        if (!IsIndexValid(index)) {
            mInvalid = T();
            return mInvalid;
        }
        return mItems[index];
    }
    const T& operator[](_dword index) const
    {
        KX_ASSERT_TEXT(IsIndexValid(index), u"IsIndexValid( index )");
        if (!IsIndexValid(index)) {
            static const T sInvalid{};
            return sInvalid;
        }
        return mItems[index];
    }

    void RemoveAt(_dword index)
    {
        KX_ASSERT_TEXT(IsIndexValid(index), u"IsIndexValid( index )");
        if (!IsIndexValid(index))
            return;
        for (_dword i = index + 1; i < mLength; ++i)
            mItems[i - 1] = std::move(mItems[i]);
        --mLength;
        mItems[mLength] = T(); // the freed slot drops what it held
    }

    // Empties the array and frees its storage.
    void Clear()
    {
        delete[] mItems;
        mItems = nullptr;
        mLength = 0;
        mCapacity = 0;
    }

    // Index of an element whose key equals `key`, or -1. Ordered arrays use a
    // binary search, unordered ones a linear scan.
    template <typename K> int32_t IndexOfKey(const K& key) const
    {
        if (mOrder == ArrayOrder::Unordered) {
            for (_dword i = 0; i < mLength; ++i) {
                if (!(KeyOf()(mItems[i]) < key) && !(key < KeyOf()(mItems[i])))
                    return int32_t(i);
            }
            return -1;
        }
        const _dword at = LowerBound(key);
        if (at < mLength && !Before(key, KeyOf()(mItems[at])))
            return int32_t(at);
        return -1;
    }

    T* begin() { return mItems; }
    T* end() { return mItems + mLength; }
    const T* begin() const { return mItems; }
    const T* end() const { return mItems + mLength; }

private:
    // True when key a belongs before key b in this array's order.
    template <typename A, typename B> bool Before(const A& a, const B& b) const
    {
        return mOrder == ArrayOrder::Descending ? b < a : a < b;
    }

    // First position whose key does not belong before `key`.
    template <typename K> _dword LowerBound(const K& key) const
    {
        _dword low = 0, high = mLength;
        while (low < high) {
            const _dword mid = low + (high - low) / 2;
            if (Before(KeyOf()(mItems[mid]), key))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    // First position whose key belongs after `key` (equal keys keep insertion order).
    template <typename K> _dword UpperBound(const K& key) const
    {
        _dword low = 0, high = mLength;
        while (low < high) {
            const _dword mid = low + (high - low) / 2;
            if (Before(key, KeyOf()(mItems[mid])))
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    }

    _dword AddItem(T&& item)
    {
        _dword at = mLength;
        // Element types without an order (no `<` on their key) can only live in unordered arrays.
        if constexpr (requires(const T& a) { KeyOf()(a) < KeyOf()(a); }) {
            if (mOrder != ArrayOrder::Unordered)
                at = UpperBound(KeyOf()(item));
        }
        InsertAt(at, std::move(item));
        return at;
    }

    void Grow()
    {
        if (mLength < mCapacity)
            return;
        const _dword capacity = mCapacity + (mCapacity > 16 ? mCapacity : 16);
        T* items = new T[capacity];
        for (_dword i = 0; i < mLength; ++i)
            items[i] = std::move(mItems[i]);
        delete[] mItems;
        mItems = items;
        mCapacity = capacity;
    }

    void CopyFrom(const Array& other)
    {
        if (other.mLength == 0)
            return;
        mItems = new T[other.mCapacity];
        mCapacity = other.mCapacity;
        for (_dword i = 0; i < other.mLength; ++i)
            mItems[i] = other.mItems[i];
        mLength = other.mLength;
    }

    void Swap(Array& other) noexcept
    {
        std::swap(mCapacity, other.mCapacity);
        std::swap(mLength, other.mLength);
        std::swap(mItems, other.mItems);
        std::swap(mOrder, other.mOrder);
    }

    _dword mCapacity = 0;
    _dword mLength = 0;
    T* mItems = nullptr;
    ArrayOrder mOrder = ArrayOrder::Unordered;
    T mInvalid{};
};

} // namespace kavex
