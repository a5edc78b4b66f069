// The diagnostic operations of the interface: the call profiler and the
// allocation tracer, and the switches that turn them on for one run.
//
// Both instruments are off unless asked for. An operator can profile a
// program without rebuilding it through these environment variables, read
// once when the manager starts (before any class is registered, so that every
// native function gets its profile entry):
//
//   KAVEX_PROFILE=1          profile every script function and every bound
//                            native; the totals are dumped to the Trace
//                            channel when the manager ends.
//   KAVEX_PROFILE_SLOW_MS=n  report each single call slower than n
//                            milliseconds as it ends; turns profiling on.
//   KAVEX_TRACE_ALLOC=n      charge every script allocation to the script line
//                            that made it; the lines holding at least n net
//                            bytes are dumped when the manager ends.
//
// Without file logging (mc.cfg "mclog") the Trace channel is standard error.
#include <lua.hpp>

#include <cstdlib>

#include "common/Log.h"
#include "common/StringFormatter.h"
#include "platform/Environment.h"
#include "script/LuaScriptManager.h"

namespace kavex {

namespace {

// The variable as a decimal number; false when it is missing or not a number.
bool SwitchNumber(const char16_t* name, long& value) {
    String text;
    if (!Environment::GetText(name, text)) {
        return false;
    }
    std::string utf8 = text.ToUtf8();
    char* end = nullptr;
    long number = std::strtol(utf8.c_str(), &end, 10);
    if (end == utf8.c_str()) {
        return false;
    }
    value = number;
    return true;
}

} // namespace

void LuaScriptManager::ReadDiagnosticSwitches() {
    long value = 0;
    if (SwitchNumber(u"KAVEX_PROFILE", value) && value != 0) {
        EnableProfiler(true);
    }
    if (SwitchNumber(u"KAVEX_PROFILE_SLOW_MS", value) && value >= 1) {
        SetProfileThreshold(value);
        EnableProfiler(true);
    }
    if (SwitchNumber(u"KAVEX_TRACE_ALLOC", value) && value > 0) {
        TraceAllocations(value);
    }
}

// --- Profiler ----------------------------------------------------------------

void LuaScriptManager::HookState(lua_State* state) {
    if (mProfiling) {
        lua_sethook(state, &LuaProfiler::Hook, LUA_MASKCALL | LUA_MASKRET, 0);
    } else {
        lua_sethook(state, nullptr, 0, 0);
    }
}

void LuaScriptManager::EnableProfiler(bool enable) {
    if (enable == mProfiling) {
        return;
    }
    mProfiling = enable;
    for (auto& record : mStates) {
        HookState(record->state);
    }
    if (!enable) {
        // The calls in progress will not be closed by a profiler that is off.
        mProfiler.ClearStack();
    }
}

void LuaScriptManager::DumpProfile() {
    if (mProfiling) {
        mProfiler.Dump();
    }
}

void LuaScriptManager::ProfileEnter(void* function) {
    if (mProfiling) {
        mProfiler.EnterNative(function);
    }
}

void LuaScriptManager::ProfileLeave() {
    if (mProfiling) {
        mProfiler.LeaveNative();
    }
}

// Every bound native is profiled by the trampoline that calls it, so the
// natives themselves need not call ProfileEnter and ProfileLeave. Natives
// registered without data (constructors) are keyed by the function.
bool LuaScriptManager::EnterBoundNative(void* data, NativeFunction function) {
    if (!mProfiling) {
        return false;
    }
    return mProfiler.EnterNative(data != nullptr ? data : reinterpret_cast<void*>(function));
}

void LuaScriptManager::LeaveBoundNative(bool entered) {
    // A native entered before the profiler was switched on has nothing to close.
    if (entered && mProfiling) {
        mProfiler.LeaveNative();
    }
}

void LuaScriptManager::AddNativeProfile(void* data, NativeFunction function, const String& name) {
    if (mProfiling) {
        mProfiler.AddNative(data != nullptr ? data : reinterpret_cast<void*>(function), name);
    }
}

String LuaScriptManager::ClassMemberName(const char16_t* name) const {
    if (mClassName.empty()) {
        return String(name);
    }
    String className = String::FromUtf8(mClassName);
    return StringFormatter::Format(u"%ls.%ls", className.Text(), name);
}

String LuaScriptManager::AccessorName(const char16_t* property, const char16_t* kind) const {
    String className = String::FromUtf8(mClassName);
    return StringFormatter::Format(u"%ls.%ls(%ls)", className.Text(), property != nullptr ? property : u"", kind);
}

// --- Allocation tracer ---------------------------------------------------------

void LuaScriptManager::TraceAllocations(long threshold) {
    if (threshold > 0) {
        // The tracer observes the wrapping allocator of the current state; an
        // adopted state has none and is not traced.
        mAllocationTracer.Start(CurrentAllocator(), threshold);
    } else {
        mAllocationTracer.Stop();
    }
}

} // namespace kavex
