// Script functions held by native code and calls into them.
#include <lua.hpp>

#include "common/Log.h"
#include "script/LuaScriptManager.h"

namespace kavex {

// Pushes a closure carrying data and function, gives it a profile entry named "__call", and
// returns a registry reference to it. Thread() is the innermost native call's thread, or the
// current state outside any call. CallFunction with a null object resolves this key in the
// registry, and ReleaseRef frees it.
ScriptKey LuaScriptManager::MakeFunction(void* data, NativeFunction function) {
    lua_State* L = Thread();
    PushClosure(L, data, function);
    AddNativeProfile(data, function, String(u"__call"));
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Returns 0 when the argument is missing or not a function, or when the object has no table.
// Otherwise the function is stored in the object's table under the caller's key, and a later store
// with the same key replaces it.
ScriptKey LuaScriptManager::StoreFunctionArg(ScriptObject* object, ScriptKey key, int index) {
    lua_State* L;
    int slot;
    if (!ArgSlot(index, L, slot) || !lua_isfunction(L, slot)) {
        return 0;
    }
    PushObjectTable(L, object);                        // T
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(key));
    lua_pushvalue(L, slot);
    // The raw set bypasses the class's __newindex handlers, so the light-userdata key never
    // reaches property setters.
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return key;
}

ScriptKey LuaScriptManager::RefFunctionArg(int index) {
    lua_State* L;
    int slot;
    if (!ArgSlot(index, L, slot) || !lua_isfunction(L, slot)) {
        return 0;
    }
    lua_pushvalue(L, slot);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// The key is zeroed even when the object is unbound or its state is closing; nothing in Lua is
// touched then.
void LuaScriptManager::ClearStoredFunction(ScriptObject* object, ScriptKey& key) {
    if (key != 0) {
        if (lua_State* L = ObjectThread(object)) {
            PushObjectTable(L, object);
            if (lua_istable(L, -1)) {
                lua_pushlightuserdata(L, reinterpret_cast<void*>(key));
                lua_pushnil(L);
                lua_rawset(L, -3);
            }
            // PushObjectTable always leaves one value, table or not, so this pop serves both
            // branches.
            lua_pop(L, 1);
        }
    }
    key = 0;
}

void LuaScriptManager::ReleaseRef(ScriptKey& reference) {
    // After the manager has lost its state, the reference is only zeroed.
    if (reference != 0 && mLuaState != nullptr) {
        luaL_unref(Thread(), LUA_REGISTRYINDEX, static_cast<int>(reference));
    }
    reference = 0;
}

// Moves a registry reference into the object's table under key, then releases it. On failure the
// reference is kept and 0 is returned.
ScriptKey LuaScriptManager::StoreRef(ScriptObject* object, ScriptKey key, ScriptKey& reference) {
    lua_State* L = ObjectThread(object);
    if (L == nullptr || reference == 0) {
        return 0;
    }
    PushObjectTable(L, object);                        // T
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(key));
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(reference));
    lua_rawset(L, -3);
    lua_pop(L, 1);
    ReleaseRef(reference);
    return key;
}

// With an object, key is the light-userdata key in its table (StoreFunctionArg, StoreRef); without
// one, it is a registry reference. On every early return, result stays untouched and no error is
// recorded.
void LuaScriptManager::CallFunction(ScriptObject* object, ScriptKey key, const Variable* arguments, _dword count,
                                    Variable* result) {
    if (key == 0) {
        return;
    }
    lua_State* L = Thread();
    if (object != nullptr) {
        PushObjectTable(L, object);                    // T
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        lua_pushlightuserdata(L, reinterpret_cast<void*>(key));
        lua_rawget(L, -2);                             // T f
        lua_remove(L, -2);                             // f
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(key)); // f
    }
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (!lua_checkstack(L, static_cast<int>(count) + 4)) {
        lua_pop(L, 1);
        return;
    }
    for (_dword i = 0; i < count; ++i) {
        PushVariable(L, arguments[i], object);
    }
    // ProtectedCall leaves exactly one value: the result, or the error message that ReportError
    // pops into mLastError.
    if (!ProtectedCall(L, static_cast<int>(count))) {  // r | err
        ReportError(L);
        return;
    }
    mLastError = String();
    if (result != nullptr) {
        ToVariable(L, -1, *result);
    }
    lua_pop(L, 1);
}

void LuaScriptManager::CallFunction(ScriptObject* object, ScriptKey key, const Variable& argument,
                                    Variable* result) {
    CallFunction(object, key, &argument, 1, result);
}

void LuaScriptManager::CallFunction(ScriptObject* object, ScriptKey key, Variable* result) {
    CallFunction(object, key, nullptr, 0, result);
}

} // namespace kavex
