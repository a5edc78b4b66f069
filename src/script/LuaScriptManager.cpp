#include "script/LuaScriptManager.h"

#include <lua.hpp>

#include <cstring>

#include "common/Log.h"
#include "common/Memory.h"
#include "common/StringEncoding.h"
#include "script/ConfigFormat.h"
#include "script/LuaTableExtensions.h"
#include "script/ScriptSourceLoader.h"
#include "script/ScriptText.h"

namespace kavex {

namespace {

// Longest chunk name handed to the engine, in bytes.
constexpr size_t _CHUNK_NAME_BYTES = 1023;

std::string ChunkName(const String& name) {
    std::string chunk(1, '@');
    chunk.append(name.ToUtf8());
    if (chunk.size() > _CHUNK_NAME_BYTES) {
        chunk.resize(_CHUNK_NAME_BYTES);
    }
    return chunk;
}

} // namespace

LuaScriptManager* gLuaScriptManager = nullptr;

IScriptManager* gRegisteredScriptManager = nullptr;

LuaScriptManager::LuaScriptManager() {
    int index = CreateState(nullptr);
    SwitchState(index);
    KX_ASSERT_TEXT(gLuaScriptManager == nullptr, u"gLuaScriptManager == _null");
    gLuaScriptManager = this;
    gRegisteredScriptManager = this;
    // Native calls nest rarely deeper than a few levels; no growth on the hot path.
    mCalls.reserve(32);
    ReadDiagnosticSwitches();
}

LuaScriptManager::~LuaScriptManager() {
    for (char16_t* buffer : mTextPool) {
        HeapFree(buffer);
    }
    mTextPool.clear();
    for (const LentText& lent : mLentTexts) {
        HeapFree(lent.buffer);
    }
    mLentTexts.clear();
    HeapFree(mReturnText);
    mReturnText = nullptr;
    if (mProfiling) {
        DumpProfile();
        // Finalisers that run while the states close are not measured.
        EnableProfiler(false);
    }
    if (mAllocationTracer.IsTracing()) {
        mAllocationTracer.Stop();
    }
    // Closing a state releases all its memory; nothing may observe that.
    mAllocationTracer.Detach();
    mCalls.clear();
    for (auto& record : mStates) {
        if (record->owned) {
            // The engine releases its own allocator's arena only when that
            // allocator is the state's at close; behind the wrapper, every
            // closed state would leave its arena mapped.
            if (record->allocator) record->allocator->Uninstall();
            // Finalisers run inside lua_close; the destroyer asks this to
            // tell a closing state from an ordinary collection.
            mClosingState = record->state;
            lua_close(record->state);
            mClosingState = nullptr;
        }
    }
    mStates.clear();
    // The closed states' tables are gone; their addresses mean nothing now.
    mBoundTables = PointerMap<TagBlock*>();
    mLuaState = nullptr;
    mConfigTrees.clear();
    if (gLuaScriptManager == this) {
        gLuaScriptManager = nullptr;
        gRegisteredScriptManager = nullptr;
    }
}

int LuaScriptManager::CreateState(lua_State* state) {
    auto record = std::make_unique<StateRecord>();
    if (state == nullptr) {
        state = luaL_newstate();
        if (state == nullptr) {
            Failure(u"[LS] Can't open new lua state");
            return -1;
        }
        record->allocator = std::make_unique<LuaAllocator>();
        record->allocator->Install(state);
        record->allocator->SetReleaseObserver(&LuaScriptManager::ForgetTableAddress, this);
        // Exactly these libraries: scripts never reach io, os, package or ffi.
        static const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math,
                                                  luaopen_bit,  luaopen_debug, luaopen_jit};
        for (lua_CFunction open : libraries) {
            lua_pushcfunction(state, open);
            lua_call(state, 0, 0);
        }
        // Every chunk runs interpreted.
        lua_getglobal(state, "jit");                   // jit
        if (lua_istable(state, -1)) {
            lua_getfield(state, -1, "off");            // jit off
            if (lua_isfunction(state, -1)) {
                lua_call(state, 0, 0);                 // jit
            } else {
                lua_pop(state, 1);
            }
        }
        lua_pop(state, 1);                             //
        record->owned = true;
    }
    record->state = state;
    SetupStateTables(*record);
    if (mProfiling) {
        HookState(state);
    }
    mStates.push_back(std::move(record));
    return static_cast<int>(mStates.size()) - 1;
}

void LuaScriptManager::SetupStateTables(StateRecord& record) {
    lua_State* L = record.state;
    record.objectTable = NewRegistryTable(L, "v");
    record.keepTable = NewRegistryTable(L, nullptr);
    record.tagTable = NewRegistryTable(L, "k");
    record.companionTable = NewRegistryTable(L, "k");
    record.nativeRefTable = NewRegistryTable(L, nullptr);

    lua_newtable(L);                                   // mt
    lua_newtable(L);                                   // mt {}
    lua_pushvalue(L, -1);                              // mt {} {}
    lua_rawgeti(L, LUA_REGISTRYINDEX, record.companionTable); // mt {} {} companions
    lua_pushcclosure(L, &LuaScriptManager::ClassIndex, 2);    // mt {} index
    lua_setfield(L, -3, "__index");                    // mt {}
    lua_pop(L, 1);                                     // mt
    lua_rawgeti(L, LUA_REGISTRYINDEX, record.companionTable); // mt companions
    lua_rawgeti(L, LUA_REGISTRYINDEX, record.tagTable);       // mt companions tags
    lua_pushcclosure(L, &LuaScriptManager::ClassNewIndex, 2); // mt newindex
    lua_setfield(L, -2, "__newindex");                 // mt
    record.classMetatable = luaL_ref(L, LUA_REGISTRYINDEX);   //

    lua_newtable(L);                                   // tagmt
    lua_pushcfunction(L, &LuaScriptManager::ObjectDestroyer); // tagmt gc
    lua_setfield(L, -2, "__gc");                       // tagmt
    record.tagMetatable = luaL_ref(L, LUA_REGISTRYINDEX);     //

    lua_pushcfunction(L, &LuaScriptManager::TracebackHandler);
    record.tracebackHandler = luaL_ref(L, LUA_REGISTRYINDEX);
}

bool LuaScriptManager::SwitchState(int index) {
    if (index < 0 || index >= static_cast<int>(mStates.size())) {
        Trace(u"[LS] Failed to switch script state to invalid index %d", index);
        return false;
    }
    mCurrent = index;
    mLuaState = mStates[index]->state;
    mTagTableRef = mStates[index]->tagTable;
    return true;
}

LuaScriptManager::StateRecord* LuaScriptManager::FindRecord(lua_State* state) {
    for (auto& record : mStates) {
        if (record->state == state) {
            return record.get();
        }
    }
    return nullptr;
}

int LuaScriptManager::NewRegistryTable(lua_State* L, const char* mode) {
    lua_newtable(L);                      // t
    if (mode != nullptr) {
        lua_newtable(L);                  // t mt
        lua_pushstring(L, mode);          // t mt mode
        lua_setfield(L, -2, "__mode");    // t mt
        lua_setmetatable(L, -2);          // t
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaAllocator* LuaScriptManager::CurrentAllocator() const { return Current().allocator.get(); }

void LuaScriptManager::PushRegistry(lua_State* L, int reference) const {
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
}

// --- Errors ----------------------------------------------------------------

int LuaScriptManager::TracebackHandler(lua_State* L) {
    if (!lua_isstring(L, 1)) {                         // msg (not text)
        return 1;
    }
    lua_getglobal(L, "debug");                         // msg debug
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");                  // msg debug traceback
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);                               // msg debug traceback msg
    lua_pushinteger(L, 2);                             // msg debug traceback msg 2
    lua_call(L, 2, 1);                                 // msg debug text
    return 1;
}

void LuaScriptManager::ReportError(lua_State* L) {
    if (lua_isstring(L, -1)) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        mLastError = ScriptTextFromUtf8(std::string_view(text, length));
        if (mErrorHandler != nullptr) {
            mErrorHandler(mLastError.Text());
        }
    } else {
        mLastError = String();
    }
    lua_pop(L, 1);
    // The message is the script's own text: it is an argument, never the format.
    Failure(u"%ls", mLastError.Text());
}

int LuaScriptManager::NotifyErrorHandler(const char16_t* text) {
    if (mErrorHandler == nullptr) {
        return 0;
    }
    return mErrorHandler(text != nullptr ? text : u"");
}

bool LuaScriptManager::ProtectedCall(lua_State* L, int argumentCount) {
    // Calls a script error leaves open in the profiler end at this boundary.
    bool marked = mProfiling;
    if (marked) {
        mProfiler.PushMarker();
    }
    int base = lua_gettop(L) - argumentCount;          // ... f args
    PushRegistry(L, Current().tracebackHandler);       // ... f args h
    lua_insert(L, base);                               // ... h f args
    size_t depth = mCalls.size();
    int status = lua_pcall(L, argumentCount, 1, base); // ... h result
    lua_remove(L, base);                               // ... result
    // A native call that was left by an error never ended: drop its frames
    // and give back what it borrowed.
    while (mCalls.size() > depth) {
        GiveBackTexts(static_cast<_dword>(mCalls.size()));
        mCalls.pop_back();
    }
    if (marked && mProfiling) {
        mProfiler.CloseToMarker();
    }
    if (status != 0) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return false;
    }
    return true;
}

void LuaScriptManager::CollectGarbage() {
    lua_State* L = Thread();
    // Two cycles: a bound object's finaliser block is released one cycle
    // after its table (see LuaTableExtensions.h).
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
}

// --- Compiling and running -------------------------------------------------

bool LuaScriptManager::LoadChunk(lua_State* L, const char* bytes, size_t size, const char* chunkName) {
    return luaL_loadbuffer(L, bytes, size, chunkName) == 0;
}

ScriptKey LuaScriptManager::CompileBytes(const char* bytes, size_t size) {
    lua_State* L = Thread();
    // The chunk is compiled from a terminated copy as the engine's string
    // loader would see it.
    std::string copy(bytes, size);
    if (luaL_loadstring(L, copy.c_str()) != 0) {
        ReportError(L);
        return 0;
    }
    KX_ASSERT_TEXT(lua_type(L, -1) == LUA_TFUNCTION, u"lua_type( mLuaState, -1 ) == LUA_TFUNCTION");
    mLastError = String();
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

ScriptKey LuaScriptManager::CompileText(const String& text) {
    std::string utf8 = Utf16ToUtf8(text.View());
    return CompileBytes(utf8.data(), utf8.size());
}

ScriptKey LuaScriptManager::CompileBuffer(const ByteBuffer& bytes) {
    std::string converted;
    const char* data = reinterpret_cast<const char*>(bytes.Data());
    std::string_view source = ScriptSourceAsUtf8(std::string_view(data != nullptr ? data : "", bytes.Size()), converted);
    return CompileBytes(source.data(), source.size());
}

ScriptKey LuaScriptManager::CompileFile(const String& path) {
    ByteBuffer buffer;
    if (!ReadScriptSource(path, buffer)) {
        return 0;
    }
    return CompileBuffer(buffer);
}

Variable LuaScriptManager::FinishRun(lua_State* L, bool loaded, int resultMode, bool raiseInCaller) {
    Variable result;
    if (loaded && ProtectedCall(L, 0)) {               // result
        mLastError = String();
        if (resultMode == _RESULT_PENDING) {
            // Left on the stack: the native call in progress returns it.
            mPendingResult = true;
            return result;
        }
        if (resultMode == _RESULT_VARIABLE) {
            ToVariable(L, -1, result);
        }
        lua_pop(L, 1);
        return result;
    }
    ReportError(L);
    if (raiseInCaller) {
        // Inside a native call the calling script receives the error too;
        // outside one, the next native call to end raises it.
        SetPendingError(mLastError.Text());
    }
    return result;
}

Variable LuaScriptManager::RunBytes(const char* bytes, size_t size, const String& name, int resultMode,
                                    bool raiseInCaller) {
    lua_State* L = Thread();
    std::string chunkName = ChunkName(name);
    bool loaded = LoadChunk(L, bytes, size, chunkName.c_str());
    return FinishRun(L, loaded, resultMode, raiseInCaller);
}

Variable LuaScriptManager::RunText(const String& text, const String& chunkName, int resultMode) {
    std::string utf8 = Utf16ToUtf8(text.View());
    return RunBytes(utf8.data(), utf8.size(), chunkName, resultMode, false);
}

Variable LuaScriptManager::RunBuffer(const ByteBuffer& bytes, int resultMode) {
    const char* data = reinterpret_cast<const char*>(bytes.Data());
    if (IsConfigChunk(bytes.Data(), bytes.Size())) {
        // Configuration chunks are data for the configuration module, not
        // Lua source; they are never handed to the compiler.
        RunConfigChunks(bytes, true);
        return Variable();
    }
    std::string converted;
    std::string_view source = ScriptSourceAsUtf8(std::string_view(data != nullptr ? data : "", bytes.Size()), converted);
    return RunBytes(source.data(), source.size(), bytes.Name(), resultMode, true);
}

Variable LuaScriptManager::RunFile(const String& path, int resultMode) {
    ByteBuffer buffer;
    if (!ReadScriptSource(path, buffer)) {
        return Variable();
    }
    return RunBuffer(buffer, resultMode);
}

} // namespace kavex
