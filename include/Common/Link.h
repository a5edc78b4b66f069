// Link: an intrusive doubly linked list.
//
// The list owns nothing: an element takes part by deriving from LinkNode<T>,
// whose two pointers are the node fields. An element is in at most one list
// through one LinkNode base.
#pragma once

#include "common/Log.h"
#include "common/Types.h"

namespace kavex {

template <typename T> class Link;

template <typename T> class LinkNode {
public:
    T* PreviousNode() const { return mPreviousNode; }
    T* NextNode() const { return mNextNode; }

private:
    friend class Link<T>;
    T* mPreviousNode = nullptr;
    T* mNextNode = nullptr;
};

template <typename T> class Link {
public:
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    T* Head() const { return mHead; }
    T* Tail() const { return mTail; }
    _dword Count() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

    // Inserts `node` after `position`; a null position inserts at the head
    // (in an empty list the node becomes the only one).
    void InsertAfter(T* position, T* node)
    {
        KX_ASSERT_TEXT(node != nullptr, u"node != _null");
        if (node == nullptr)
            return;
        LinkNode<T>* n = node;
        if (position == nullptr) {
            n->mPreviousNode = nullptr;
            n->mNextNode = mHead;
            if (mHead != nullptr)
                static_cast<LinkNode<T>*>(mHead)->mPreviousNode = node;
            mHead = node;
            if (mTail == nullptr)
                mTail = node;
        } else {
            LinkNode<T>* p = position;
            n->mPreviousNode = position;
            n->mNextNode = p->mNextNode;
            if (p->mNextNode != nullptr)
                static_cast<LinkNode<T>*>(p->mNextNode)->mPreviousNode = node;
            else
                mTail = node;
            p->mNextNode = node;
        }
        ++mCount;
    }

    void InsertHead(T* node) { InsertAfter(nullptr, node); }
    void InsertTail(T* node) { InsertAfter(mTail, node); }

    // Unlinks the node, fixes head or tail and clears the node's pointers.
    void Remove(T* node)
    {
        KX_ASSERT_TEXT(node != nullptr, u"node != _null");
        if (node == nullptr)
            return;
        LinkNode<T>* n = node;
        if (n->mPreviousNode != nullptr)
            static_cast<LinkNode<T>*>(n->mPreviousNode)->mNextNode = n->mNextNode;
        else
            mHead = n->mNextNode;
        if (n->mNextNode != nullptr)
            static_cast<LinkNode<T>*>(n->mNextNode)->mPreviousNode = n->mPreviousNode;
        else
            mTail = n->mPreviousNode;
        n->mPreviousNode = nullptr;
        n->mNextNode = nullptr;
        if (mCount > 0)
            --mCount;
    }

    // Forgets every node (the nodes themselves belong to their owners).
    void Clear()
    {
        while (mHead != nullptr)
            Remove(mHead);
    }

private:
    T* mHead = nullptr;
    T* mTail = nullptr;
    _dword mCount = 0;
};

} // namespace kavex
