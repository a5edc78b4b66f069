// The diagnostic operations of the interface: call profiler, allocation
// tracer and configuration trees. The instruments themselves belong to the
// profiler and configuration modules; until those are attached, these keep
// their settings and report nothing.
#include <lua.hpp>

#include "common/Log.h"
#include "script/LuaScriptManager.h"

namespace kavex {

void LuaScriptManager::EnableProfiler(bool enable) { mProfiling = enable; }

void LuaScriptManager::DumpProfile() {}

void LuaScriptManager::ProfileEnter(void* function) { (void)function; }

void LuaScriptManager::ProfileLeave() {}

void LuaScriptManager::TraceAllocations(long threshold) {
    // The tracer observes the wrapping allocator of the current state.
    mAllocationThreshold = threshold > 0 ? threshold : -1;
}

bool LuaScriptManager::SaveConfig(const ConfigTree* tree, const char16_t* globalName, const String& path) {
    (void)globalName;
    (void)path;
    if (tree == nullptr) {
        Trace(u"[LS] Convert config needs a conf object");
    }
    return false;
}

} // namespace kavex
