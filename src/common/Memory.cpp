#include "common/Memory.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/Assert.h"

namespace kavex {

namespace {

// Asks the process heap; reports an exhausted heap the engine's way. The
// report itself formats on the stack, so it still works when the heap is gone.
void* AllocateReported(size_t bytes) {
    void* pointer = std::malloc(bytes);
    if (pointer == nullptr) {
        ReportFailure(u"[KL] Out of memory");
        KX_ASSERT_TEXT(pointer != nullptr, u"pointer != _null");
    }
    return pointer;
}

_dword* HeaderOf(const void* block) {
    return reinterpret_cast<_dword*>(const_cast<_byte*>(static_cast<const _byte*>(block)) - _SHARED_BLOCK_HEADER);
}

// Both header checks of the engine; true when the block may be touched.
bool CheckHeader(const _dword* header) {
    bool markerOk = header[0] == _SHARED_BLOCK_MARKER;
    KX_ASSERT_TEXT(markerOk, u"( (_dword*) realbuffer )[0] == 0x4642544E");
    bool countOk = header[1] >= 1;
    KX_ASSERT_TEXT(countOk, u"( (_dword*) realbuffer )[1] >= 1");
    return markerOk && countOk;
}

} // namespace

void* HeapAllocate(size_t bytes) {
    if (bytes == 0 || bytes > _HEAP_MAX_BLOCK) {
        return nullptr;
    }
    return AllocateReported(bytes);
}

void HeapFree(void* block) {
    if (block != nullptr) {
        std::free(block);
    }
}

void* SharedBlockCreate(size_t bytes, const void* initial) {
    if (bytes == 0 || bytes > _HEAP_MAX_BLOCK) {
        return nullptr;
    }
    auto* real = static_cast<_byte*>(AllocateReported(bytes + _SHARED_BLOCK_HEADER));
    if (real == nullptr) {
        return nullptr;
    }
    _dword header[2] = {_SHARED_BLOCK_MARKER, 1};
    std::memcpy(real, header, sizeof(header));
    _byte* block = real + _SHARED_BLOCK_HEADER;
    if (initial != nullptr) {
        std::memcpy(block, initial, bytes);
    }
    return block;
}

void SharedBlockAddRef(void* block) {
    if (block == nullptr) {
        return;
    }
    _dword* header = HeaderOf(block);
    // A damaged header means the address never came from SharedBlockCreate
    // or the block was already freed; counting on it would only spread the
    // damage, so it is reported and left alone.
    if (CheckHeader(header)) {
        ++header[1];
    }
}

bool SharedBlockRelease(void* block) {
    if (block == nullptr) {
        return true;
    }
    _dword* header = HeaderOf(block);
    // Freeing an address whose header is wrong would hand the heap a pointer
    // it never gave out, so a damaged block is reported and kept.
    if (!CheckHeader(header)) {
        return false;
    }
    if (--header[1] != 0) {
        return false;
    }
    header[0] = 0; // a later release of the same address then fails the marker check
    std::free(header);
    return true;
}

_dword SharedBlockCount(const void* block) {
    if (block == nullptr) {
        return 0;
    }
    const _dword* header = HeaderOf(block);
    return header[0] == _SHARED_BLOCK_MARKER ? header[1] : 0;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : mOwns(std::exchange(other.mOwns, false)),
      mSize(std::exchange(other.mSize, 0)),
      mData(std::exchange(other.mData, nullptr)),
      mCursor(std::exchange(other.mCursor, nullptr)),
      mName(std::move(other.mName)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        Clear();
        mOwns = std::exchange(other.mOwns, false);
        mSize = std::exchange(other.mSize, 0);
        mData = std::exchange(other.mData, nullptr);
        mCursor = std::exchange(other.mCursor, nullptr);
        mName = std::move(other.mName);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() { Clear(); }

bool ByteBuffer::Allocate(_dword size) {
    _byte* data = nullptr;
    if (size != 0) {
        data = static_cast<_byte*>(HeapAllocate(size));
        if (data == nullptr) {
            return false;
        }
    }
    Clear();
    mOwns = data != nullptr;
    mSize = size;
    mData = data;
    mCursor = data;
    return true;
}

bool ByteBuffer::Attach(const void* bytes, _dword size, bool copy) {
    if (bytes == nullptr && size != 0) {
        return false;
    }
    if (size == 0) {
        Clear();
        return true;
    }
    if (copy) {
        if (!Allocate(size)) {
            return false;
        }
        std::memcpy(mData, bytes, size);
        return true;
    }
    Clear();
    mOwns = false;
    mSize = size;
    mData = static_cast<_byte*>(const_cast<void*>(bytes));
    mCursor = mData;
    return true;
}

bool ByteBuffer::Append(const void* bytes, _dword size) {
    if (size == 0) {
        return true;
    }
    if (bytes == nullptr || static_cast<size_t>(mSize) + size > _HEAP_MAX_BLOCK) {
        return false;
    }
    _dword newSize = mSize + size;
    auto* data = static_cast<_byte*>(HeapAllocate(newSize));
    if (data == nullptr) {
        return false;
    }
    _dword offset = CursorOffset();
    if (mSize != 0) {
        std::memcpy(data, mData, mSize);
    }
    std::memcpy(data + mSize, bytes, size);
    if (mOwns) {
        HeapFree(mData);
    }
    mOwns = true;
    mSize = newSize;
    mData = data;
    mCursor = data + offset;
    return true;
}

bool ByteBuffer::Resize(_dword size) {
    if (size == 0) {
        Clear();
        return true;
    }
    if (mOwns && mData != nullptr && size <= _HEAP_MAX_BLOCK) {
        // Bytes of its own change size in place where the heap can: cutting
        // a large block down (a packed block shrunk to what it holds) then
        // moves nothing.
        const _dword offset = CursorOffset();
        auto* data = static_cast<_byte*>(std::realloc(mData, size));
        if (data == nullptr) {
            return false;
        }
        if (size > mSize) {
            std::memset(data + mSize, 0, size - mSize);
        }
        mSize = size;
        mData = data;
        mCursor = data + (offset < size ? offset : size);
        return true;
    }
    auto* data = static_cast<_byte*>(HeapAllocate(size));
    if (data == nullptr) {
        return false;
    }
    _dword keep = mSize < size ? mSize : size;
    _dword offset = CursorOffset();
    if (keep != 0) {
        std::memcpy(data, mData, keep);
    }
    if (size > keep) {
        std::memset(data + keep, 0, size - keep);
    }
    if (mOwns) {
        HeapFree(mData);
    }
    mOwns = true;
    mSize = size;
    mData = data;
    mCursor = data + (offset < size ? offset : size);
    return true;
}

bool ByteBuffer::SetCursor(_dword offset) {
    if (offset > mSize) {
        return false;
    }
    mCursor = mData + offset;
    return true;
}

bool ByteBuffer::Read(void* out, _dword size) {
    if (size > Remaining()) {
        return false;
    }
    if (size != 0) {
        std::memcpy(out, mCursor, size);
        mCursor += size;
    }
    return true;
}

_dword ByteBuffer::Remaining() const { return mSize - CursorOffset(); }

void ByteBuffer::Clear() {
    if (mOwns) {
        HeapFree(mData);
    }
    mOwns = false;
    mSize = 0;
    mData = nullptr;
    mCursor = nullptr;
}

} // namespace kavex
