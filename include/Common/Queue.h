// Queue: first in, first out, on a ring buffer.
//
// The ring has capacity + 1 slots and its indices run modulo capacity + 1.
// When full it grows like Array (16 first, then doubling) and the live
// elements are copied to slots 0..length-1 (front 0, back length).
#pragma once

#include <utility>

#include "common/Log.h"
#include "common/Types.h"

namespace kavex {

template <typename T> class Queue {
public:
    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() { delete[] mItems; }

    _dword Length() const { return mLength; }
    _dword Capacity() const { return mCapacity; }
    bool IsEmpty() const { return mLength == 0; }
    bool IsIndexValid(_dword index) const { return mLength != 0 && index < mCapacity + 1; }

    void PushBack(T item)
    {
        if (mLength == mCapacity)
            Grow();
        mItems[mBack] = std::move(item);
        mBack = (mBack + 1) % (mCapacity + 1);
        ++mLength;
    }

    // Popping an empty queue does nothing.
    void PopFront()
    {
        if (mLength == 0)
            return;
        mItems[mFront] = T();
        mFront = (mFront + 1) % (mCapacity + 1);
        --mLength;
    }

    T& Front()
    {
        KX_ASSERT_TEXT(IsIndexValid(mFront), u"IsIndexValid( mFront )");
        if (mLength == 0) {
            mInvalid = T();
            return mInvalid;
        }
        return mItems[mFront];
    }

    void Clear()
    {
        delete[] mItems;
        mItems = nullptr;
        mCapacity = mLength = mFront = mBack = 0;
    }

private:
    void Grow()
    {
        const _dword capacity = mCapacity + (mCapacity > 16 ? mCapacity : 16);
        T* items = new T[capacity + 1];
        for (_dword i = 0; i < mLength; ++i)
            items[i] = std::move(mItems[(mFront + i) % (mCapacity + 1)]);
        delete[] mItems;
        mItems = items;
        mCapacity = capacity;
        mFront = 0;
        mBack = mLength;
    }

    _dword mCapacity = 0;
    _dword mLength = 0;
    _dword mFront = 0;
    _dword mBack = 0;
    T* mItems = nullptr;
    T mInvalid{};
};

} // namespace kavex
