// Stack: last in, first out; grows like Array (16 first, then doubling).
#pragma once

#include <utility>

#include "common/Log.h"
#include "common/Types.h"

namespace kavex {

// Keeps its items in one heap array that it owns, filled from index 0 to mLength - 1. Push grows
// the array, Pop shortens it and resets the top slot, and Top reads that slot. Copying is deleted
// because the destructor frees that array.
template <typename T> class Stack {
public:
    Stack() = default;
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    ~Stack() { delete[] mItems; }

    _dword Length() const { return mLength; }
    _dword Capacity() const { return mCapacity; }
    bool IsEmpty() const { return mLength == 0; }

    void Push(T item)
    {
        if (mLength == mCapacity) {
            // Adds 16 while the capacity is at most 16, else doubles it: 0 to 16, 16 to 32, 32 to
            // 64.
            const _dword capacity = mCapacity + (mCapacity > 16 ? mCapacity : 16);
            T* items = new T[capacity];
            for (_dword i = 0; i < mLength; ++i)
                items[i] = std::move(mItems[i]);
            delete[] mItems;
            mItems = items;
            mCapacity = capacity;
        }
        mItems[mLength++] = std::move(item);
    }

    // Popping an empty stack does nothing.
    void Pop()
    {
        if (mLength == 0)
            return;
        --mLength;
        // Resetting the slot releases what the popped item held now, not at the next Push.
        mItems[mLength] = T();
    }

    T& Top()
    {
        KX_ASSERT_TEXT(mLength > 0, u"mLength > 0");
        if (mLength == 0) {
            // On an empty stack the caller gets a freshly reset spare, so writes through it never
            // touch the items.
            mInvalid = T();
            return mInvalid;
        }
        return mItems[mLength - 1];
    }

    void Clear()
    {
        delete[] mItems;
        mItems = nullptr;
        // With a capacity of 0, the next Push allocates a new array of 16.
        mCapacity = mLength = 0;
    }

private:
    _dword mCapacity = 0;
    _dword mLength = 0;
    T* mItems = nullptr;
    T mInvalid{};
};

} // namespace kavex
