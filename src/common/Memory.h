// The engine heap, reference-counted shared blocks and ByteBuffer.
#pragma once

#include "common/String.h"

namespace kavex {

// Engine heap: n of 0 or above 0x7FFFFFFE gives null without a report; an
// allocation failure writes "[KL] Out of memory" (failure pattern) and the
// assertion "pointer != _null", then returns null. Free ignores null.
void* HeapAllocate(size_t bytes);
void HeapFree(void* block);

// Largest block the engine heap hands out.
constexpr size_t _HEAP_MAX_BLOCK = 0x7FFFFFFE;

// Shared blocks.
//
// A shared block is one heap allocation laid out as
//
//   offset 0  4 bytes  marker 0x4642544E
//   offset 4  4 bytes  reference count, 1 at creation
//   offset 8  n bytes  the caller's bytes
//
// Callers only ever hold the address of the caller's bytes (offset 8). The
// count is a plain integer: a shared block is used by one thread at a time.
constexpr _dword _SHARED_BLOCK_MARKER = 0x4642544E;
constexpr size_t _SHARED_BLOCK_HEADER = 8;

// Creates a block of n bytes (1 to 0x7FFFFFFE) with count 1, copying
// `initial` into it when given. Null for a bad size or a failed allocation.
void* SharedBlockCreate(size_t bytes, const void* initial = nullptr);
// Increments the count. A damaged header is reported and the block is left alone.
void SharedBlockAddRef(void* block);
// Decrements the count and frees the block when it reaches 0; returns true
// then, and for null. A damaged header is reported, the block is left alone
// and the result is false.
bool SharedBlockRelease(void* block);
// The current count (0 for null or a damaged header).
_dword SharedBlockCount(const void* block);

// Owned or borrowed bytes with a read cursor and the name of their origin.
// Owned bytes come from the engine heap. A ByteBuffer is moved, never copied.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    // Replaces the contents by n owned bytes (contents undefined), cursor at
    // the start. n of 0 gives an empty buffer. False when the heap refuses;
    // the old contents are kept then.
    bool Allocate(_dword size);
    // Replaces the contents by the given bytes: copied into an owned block
    // when `copy` is set, otherwise borrowed (the caller keeps them alive).
    bool Attach(const void* bytes, _dword size, bool copy);
    // Reallocates to exactly size + n owned bytes, copies `bytes` to the end
    // and keeps the cursor's offset. A borrowed buffer becomes owned. False
    // (contents unchanged) when the heap refuses or the size would pass the
    // heap's limit.
    bool Append(const void* bytes, _dword size);
    // Keeps min(old, n) bytes (new bytes are zero) and clamps the cursor to
    // the new end. The buffer becomes owned. False when the heap refuses.
    bool Resize(_dword size);
    // Fails for an offset beyond the size; the end itself is allowed.
    bool SetCursor(_dword offset);
    // Copies n bytes from the cursor and advances it; false (nothing read)
    // when fewer remain.
    bool Read(void* out, _dword size);
    // Size minus cursor offset.
    _dword Remaining() const;
    // Frees owned bytes; size 0, cursor at the start. The name is kept.
    void Clear();

    _byte* Data() { return mData; }
    const _byte* Data() const { return mData; }
    _dword Size() const { return mSize; }
    const _byte* Cursor() const { return mCursor; }
    _dword CursorOffset() const { return static_cast<_dword>(mCursor - mData); }
    bool Owns() const { return mOwns; }
    const String& Name() const { return mName; }
    void SetName(const String& name) { mName = name; }

private:
    bool mOwns = false;
    _dword mSize = 0;
    _byte* mData = nullptr;
    _byte* mCursor = nullptr;
    String mName;
};

} // namespace kavex
