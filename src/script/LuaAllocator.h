// The wrapping allocator of owned Lua states.
//
// Every state the manager creates allocates through LuaAllocator, which
// forwards to the engine's own allocator (taken with lua_getallocf) and, when
// an observer is installed, reports each size change to it. The allocation
// tracer of the profiler installs the observer; without one the wrapper costs
// one test per allocation.
#pragma once

#include <cstddef>

struct lua_State;

namespace kavex {

class LuaAllocator {
public:
    // Receives the change in bytes (negative for releases) of every
    // allocation, reallocation and release. It is told before the engine's
    // allocator runs, while the block being replaced is still valid: the
    // engine's own stack is one of those blocks, and an observer that looks
    // at the running function must not walk a stack that was just freed. A
    // growth the engine's allocator then refuses is taken back with the
    // opposite change.
    using Observer = void (*)(void* context, lua_State* state, long delta);

    // Wraps the state's current allocator; call once, right after creating it.
    void Install(lua_State* state);
    // Puts the original allocator back (before the state is closed by someone else).
    void Uninstall();

    void SetObserver(Observer observer, void* context) {
        mObserver = observer;
        mObserverContext = context;
    }

    // Receives the address of every block the engine releases, before it is
    // released. The binding finds objects by the address of their table and
    // forgets that address here, the moment the table's memory goes back.
    using ReleaseObserver = void (*)(void* context, void* block);
    void SetReleaseObserver(ReleaseObserver observer, void* context) {
        mReleaseObserver = observer;
        mReleaseContext = context;
    }

private:
    static void* Allocate(void* self, void* block, size_t oldSize, size_t newSize);

    lua_State* mState = nullptr;
    void* (*mInner)(void*, void*, size_t, size_t) = nullptr;
    void* mInnerData = nullptr;
    Observer mObserver = nullptr;
    void* mObserverContext = nullptr;
    ReleaseObserver mReleaseObserver = nullptr;
    void* mReleaseContext = nullptr;
};

} // namespace kavex
