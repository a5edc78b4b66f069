/*
 * Charges each size change reported by a Lua state's wrapping allocator to a
 * "source:line:function" key for the innermost script function then running. Start hooks Observe
 * into the allocator, and Observe adds to the per-key entries and records the order keys first
 * appear in. Stop unhooks, dumps the entries at or above the threshold, then empties the map and
 * the order list together.
 */
#include "script/LuaAllocationTracer.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

#include "common/Log.h"
#include "common/String.h"
#include "script/LuaAllocator.h"

namespace kavex {

namespace {

// Native frames between an allocation and the script line that asked for it
// (a library function, a bound native and its helpers) are few; a deeper walk
// would only cost time on every allocation.
constexpr int _MAX_NATIVE_LEVELS = 8;

// The key of the innermost script function running on `L`, or false when no
// script function runs.
bool RunningLineKey(lua_State* L, std::string& key) {
    lua_Debug record;
    // Level 0 is the function running now and each higher level is its caller; the walk gives up
    // after eight levels even if a script frame lies deeper.
    for (int level = 0; level < _MAX_NATIVE_LEVELS; ++level) {
        if (lua_getstack(L, level, &record) == 0) {
            return false;
        }
        if (lua_getinfo(L, "Sln", &record) == 0) {
            return false;
        }
        // Native frames carry no script line, so the walk steps past them to their caller.
        if (record.what != nullptr && std::strcmp(record.what, "C") == 0) {
            continue;
        }
        const char* source = record.source != nullptr ? record.source : "";
        // A leading '@' marks the source as a file name; dropping it makes keys read like
        // "ui.lua:42:update".
        if (source[0] == '@') {
            ++source;
        }
        // Unnamed functions get the words the engine's traceback uses for them.
        const char* name = record.name;
        if (name == nullptr) {
            name = record.what != nullptr && std::strcmp(record.what, "main") == 0 ? "main chunk" : "?";
        }
        key.assign(source);
        key.push_back(':');
        key.append(std::to_string(record.currentline));
        key.push_back(':');
        key.append(name);
        return true;
    }
    return false;
}

} // namespace

void LuaAllocationTracer::Start(LuaAllocator* allocator, long threshold) {
    // Restarting on the same allocator only changes the threshold and keeps the entries; a
    // different allocator is first unhooked from the old one.
    if (allocator != mAllocator) {
        Detach();
        mAllocator = allocator;
        if (mAllocator != nullptr) {
            mAllocator->SetObserver(&LuaAllocationTracer::Observe, this);
        }
    }
    mThreshold = threshold;
}

void LuaAllocationTracer::Detach() {
    if (mAllocator != nullptr) {
        mAllocator->SetObserver(nullptr, nullptr);
        mAllocator = nullptr;
    }
}

void LuaAllocationTracer::Stop() {
    Detach();
    Dump();
    mEntries.clear();
    mOrder.clear();
    // Reset only after Dump, which still filters by the old threshold.
    mThreshold = -1;
}

const AllocationEntry* LuaAllocationTracer::Find(const std::string& key) const {
    auto found = mEntries.find(key);
    return found != mEntries.end() ? &found->second : nullptr;
}

void LuaAllocationTracer::Observe(void* context, lua_State* state, long delta) {
    auto* tracer = static_cast<LuaAllocationTracer*>(context);
    std::string key;
    if (state == nullptr || !RunningLineKey(state, key)) {
        return;
    }
    // The map's keys keep their addresses when it rehashes, so mOrder may point at them until Stop
    // clears both.
    auto [found, created] = tracer->mEntries.try_emplace(std::move(key));
    if (created) {
        tracer->mOrder.push_back(&found->first);
    }
    found->second.mNetBytes += delta;
    found->second.mEvents += 1;
}

void LuaAllocationTracer::Dump() const {
    std::vector<std::pair<const std::string*, const AllocationEntry*>> listed;
    for (const std::string* key : mOrder) {
        const AllocationEntry& entry = mEntries.at(*key);
        if (entry.mNetBytes >= mThreshold) {
            listed.emplace_back(key, &entry);
        }
    }
    // Largest net bytes first; the stable sort leaves ties in first-seen order.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return a.second->mNetBytes > b.second->mNetBytes; });
    Trace(u"[LS] Dump Lua Alloc Begin");
    Trace(u"[LS] Order by total alloc size (byte)");
    for (const auto& [key, entry] : listed) {
        String text = String::FromUtf8(*key);
        long long net = entry->mNetBytes;
        long long events = entry->mEvents;
        // The last column is the average per event, e.g. 300 net bytes over 4 events prints 75.
        Trace(u"%ls\t\t%lld\t%lld\t%lld", text.Text(), net, events, events > 0 ? net / events : 0);
    }
    Trace(u"[LS] Dump Lua Alloc End");
}

} // namespace kavex
