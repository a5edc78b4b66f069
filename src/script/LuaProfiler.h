// LuaProfiler: the call profiler of the script host.
//
// Script functions are measured through the engine's debug hook (call and
// return events); native functions through ProfileEnter/ProfileLeave around
// every bound native the engine calls. Each function has one entry, keyed by
// its address (for natives: the native data they were registered with),
// holding its calls and counter ticks since the last dump. Calls slower than
// the threshold are reported as they end; DumpProfile lists the totals.
// Everything is written to the Trace channel.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "common/String.h"
#include "common/Types.h"

struct lua_State;
struct lua_Debug;

namespace kavex {

struct ProfileEntry {
    String mName;
    bool mCFunc = false;
    // Script source file; empty for natives.
    String mSource;
    // Line where the function is defined; -1 for natives.
    int mLine = -1;
    // Completed calls and counter ticks since the last dump.
    _dword mCalls = 0;
    _qword mTotal = 0;
};

class LuaProfiler {
public:
    // Lines each ordering of the dump lists at most.
    static constexpr _dword _DUMP_LINES = 100;

    // The debug hook of the engine (call and return events).
    static void Hook(lua_State* state, lua_Debug* record);

    // Creates the entry of a native function unless one exists for the key.
    void AddNative(const void* key, const String& name);
    // Opens a native call; false (with the assertion report) when the key
    // has no native entry, and nothing is pushed then.
    bool EnterNative(const void* key);
    // Closes the innermost open native call.
    void LeaveNative();

    // Boundary of a protected call: PushMarker before it, CloseToMarker after,
    // which ends every call still open above the marker and drops it.
    void PushMarker();
    void CloseToMarker();

    // Writes the dump and resets the totals.
    void Dump();
    // Forgets open calls (the profiler was switched off); entries stay.
    void ClearStack() { mProfStack.clear(); }

    void SetThreshold(long milliseconds) { mThreshold = milliseconds; }
    long Threshold() const { return mThreshold; }
    _dword StackDepth() const { return static_cast<_dword>(mProfStack.size()); }
    const ProfileEntry* FindEntry(const void* key) const;

private:
    // One call in progress. A marker has no entry. Script calls remember the
    // thread and the stack slot of their frame, so that a return event closes
    // the call it belongs to even when the engine skipped events in between
    // (tail calls replace a frame without a return; an error caught by a
    // script's pcall unwinds frames without one; a coroutine that yields
    // leaves its frames open).
    struct Frame {
        ProfileEntry* entry = nullptr;
        // The counter at entry. Kept per call rather than per entry: a
        // recursive call would otherwise overwrite the start of the call
        // that is still open below it.
        _qword start = 0;
        lua_State* thread = nullptr;
        int slot = -1;
    };

    void ScriptCall(lua_State* state, lua_Debug* record);
    void ScriptReturn(lua_State* state, lua_Debug* record);
    // Closes the frames from the top down to `index` (inclusive).
    void CloseDownTo(size_t index);
    void Close(const Frame& frame, _qword now);
    void ReportSlowCall(const ProfileEntry& entry, double milliseconds) const;

    std::unordered_map<const void*, std::unique_ptr<ProfileEntry>> mEntries;
    // Entries in creation order, for a dump that does not depend on hashing.
    std::vector<ProfileEntry*> mOrder;
    std::vector<Frame> mProfStack;
    long mThreshold = -1;
};

} // namespace kavex
