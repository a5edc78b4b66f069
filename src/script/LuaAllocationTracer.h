// LuaAllocationTracer: charges every allocation of a script state to the
// script line that caused it.
//
// The tracer observes the state's wrapping allocator (LuaAllocator). Each
// size change is added to the entry keyed "source:line:function" of the
// innermost script function running; changes made while no script function
// runs are not charged. Stop writes the list of entries whose net bytes
// reach the threshold to the Trace channel and forgets them.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "common/Types.h"

struct lua_State;

namespace kavex {

class LuaAllocator;

struct AllocationEntry {
    int64_t mNetBytes = 0;
    _dword mEvents = 0;
};

class LuaAllocationTracer {
public:
    LuaAllocationTracer() = default;
    ~LuaAllocationTracer() { Detach(); }
    LuaAllocationTracer(const LuaAllocationTracer&) = delete;
    LuaAllocationTracer& operator=(const LuaAllocationTracer&) = delete;

    // Starts observing `allocator` (null: a state without one, nothing is
    // charged) with the given threshold; a running trace keeps its entries
    // and takes the new threshold.
    void Start(LuaAllocator* allocator, long threshold);
    // Writes the dump, stops observing and empties the statistics.
    void Stop();
    // Stops observing without a dump (the allocator's state is closing).
    void Detach();

    bool IsTracing() const { return mThreshold > 0; }
    long Threshold() const { return mThreshold; }
    // The entry of a key, or null (for tests and diagnostics).
    const AllocationEntry* Find(const std::string& key) const;

private:
    static void Observe(void* context, lua_State* state, long delta);
    void Dump() const;

    LuaAllocator* mAllocator = nullptr;
    long mThreshold = -1;
    std::unordered_map<std::string, AllocationEntry> mEntries;
    // Keys in creation order, for a dump that does not depend on hashing.
    std::vector<const std::string*> mOrder;
};

} // namespace kavex
