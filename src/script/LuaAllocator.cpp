/*
 * Puts Allocate between a Lua state and the allocator it had before, reporting each size change
 * and each release to optional observers before forwarding the call; Uninstall restores the saved
 * allocator.
 */
#include "script/LuaAllocator.h"

#include <lua.hpp>

namespace kavex {

void LuaAllocator::Install(lua_State* state) {
    mState = state;
    mInner = lua_getallocf(state, &mInnerData);
    lua_setallocf(state, &LuaAllocator::Allocate, this);
}

void LuaAllocator::Uninstall() {
    if (mState != nullptr && mInner != nullptr) {
        lua_setallocf(mState, mInner, mInnerData);
    }
    mState = nullptr;
}

void* LuaAllocator::Allocate(void* self, void* block, size_t oldSize, size_t newSize) {
    auto* allocator = static_cast<LuaAllocator*>(self);
    Observer observer = allocator->mObserver;
    // A fresh block reports its old size as a type tag, not as bytes held.
    long before = block != nullptr ? static_cast<long>(oldSize) : 0;
    // E.g. a fresh 64-byte block gives +64, growing it to 128 gives +64, and freeing it gives
    // -128.
    long delta = static_cast<long>(newSize) - before;
    if (observer != nullptr && delta != 0) {
        observer(allocator->mObserverContext, allocator->mState, delta);
    }
    if (newSize == 0 && block != nullptr && allocator->mReleaseObserver != nullptr) {
        allocator->mReleaseObserver(allocator->mReleaseContext, block);
    }
    void* result = allocator->mInner(allocator->mInnerData, block, oldSize, newSize);
    // A refused resize is reported back as -delta, so the observer's running total is left
    // unchanged.
    if (observer != nullptr && delta != 0 && result == nullptr && newSize != 0) {
        observer(allocator->mObserverContext, allocator->mState, -delta);
    }
    return result;
}

} // namespace kavex
