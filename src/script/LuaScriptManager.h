// LuaScriptManager: the script host on LuaJIT (Lua 5.1 API).
//
// The implementation is spread over several sources by topic:
//   LuaScriptManager.cpp   states, compiling, running, errors, collection
//   LuaBinding.cpp         classes, bound objects and their lifetimes
//   LuaCallProtocol.cpp    native calls from scripts, arguments and results
//   LuaValues.cpp          Variable <-> Lua conversions, globals and fields
//   LuaScriptCalls.cpp     calls from native code into script functions
//   LuaDiagnostics.cpp     profiler and allocation tracer switches
//   LuaConfigChunks.cpp    configuration chunks in and out
// The table extensions the binding relies on are emulated on stock LuaJIT in
// LuaTableExtensions.h.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "script/IScriptManager.h"
#include "script/ConfigTree.h"
#include "script/LuaAllocationTracer.h"
#include "script/LuaAllocator.h"
#include "script/LuaProfiler.h"
#include "script/PointerMap.h"
#include "script/ScriptObject.h"

namespace kavex {

struct TagBlock;

// The native side of one registered class: the named accessors by the
// address of their interned name, and the string keys stored in the instance
// metatable. The index handlers answer the common property access from here
// without walking the tables; the tables stay the reference for every other case.
struct LuaClassRecord {
    struct Accessor {
        void* data = nullptr;
        NativeFunction function = nullptr;
        // A member of the same name exists and is found first.
        bool shadowed = false;
    };
    // Keyed by the name's string object (lua_topointer of the key), so the
    // index handlers find an accessor with one engine call for the key.
    PointerMap<Accessor> getters;
    PointerMap<Accessor> setters;
    // String keys stored in the instance metatable. Only grows; a stale
    // entry only sends a lookup down the full path.
    std::unordered_set<const void*> members;
    // Registry reference of a weak-keyed table holding every object
    // metatable of the class (see AttachObjectMetatable), so members added
    // through the class table reach existing objects.
    int objectMetatables = 0;

    void AddMember(const void* key) {
        members.insert(key);
        if (Accessor* found = getters.Find(key)) {
            found->shadowed = true;
        }
    }
};

class LuaScriptManager final : public IScriptManager {
public:
    // Units of one pooled argument text buffer, terminator included.
    static constexpr _dword _ARG_TEXT_UNITS = 1024;
    // Bytes of the buffer that ReturnString converts into.
    static constexpr _dword _RETURN_TEXT_BYTES = 1024;

    LuaScriptManager();
    ~LuaScriptManager() override;
    LuaScriptManager(const LuaScriptManager&) = delete;
    LuaScriptManager& operator=(const LuaScriptManager&) = delete;

    void SetErrorHandler(ScriptErrorHandler handler) override { mErrorHandler = handler; }
    int CreateState(lua_State* state) override;
    bool SwitchState(int index) override;
    int GetScriptKind() const override { return _SCRIPT_KIND_LUA; }
    lua_State* GetLuaState() const override { return mLuaState; }
    void ReservedOperation1() override {}
    void ReservedOperation2() override {}
    lua_State* GetLuaStateAgain() const override { return mLuaState; }

    ScriptKey CompileText(const String& text) override;
    ScriptKey CompileBuffer(const ByteBuffer& bytes) override;
    ScriptKey CompileFile(const String& path) override;
    Variable RunText(const String& text, const String& chunkName, int resultMode) override;
    Variable RunBuffer(const ByteBuffer& bytes, int resultMode) override;
    Variable RunFile(const String& path, int resultMode) override;

    void SetValue(ScriptObject* object, const char* name, const Variable& value) override;
    void SetValue(ScriptObject* object, const char16_t* name, const Variable& value) override;
    Variable GetValue(ScriptObject* object, const char* name) override;
    Variable GetValue(ScriptObject* object, const char16_t* name) override;

    void BeginClass(const char16_t* name, NativeFunction constructor) override;
    void EndClass() override;
    void RegisterFunction(const char16_t* name, void* data, NativeFunction function, bool onClassTable) override;
    void RegisterProperty(const char16_t* name, void* getterData, NativeFunction getter, void* setterData,
                          NativeFunction setter) override;
    void RegisterReadOnlyProperty(const char16_t* name, void* getterData, NativeFunction getter) override;
    void RegisterConstant(const char16_t* name, const Variable& value, bool onClassTable) override;
    void CreateGlobalObject(const char16_t* globalName, const char16_t* className) override;
    void BindObject(const char16_t* className, ScriptObject* object, bool ownTable) override;
    void ReleaseBinding(ScriptObject* object) override;
    void AttachChild(ScriptObject* parent, ScriptObject* child) override;
    void PinObject(ScriptObject* object) override;
    void DetachChild(ScriptObject* parent, ScriptObject* child) override;
    void UnpinObject(ScriptObject* object) override;
    void AddNativeRef(ScriptObject* object) override;
    void ReleaseNativeRef(ScriptObject* object) override;

    ScriptObject* GetSelf(bool peek) override;
    void* BeginCall(NativeFunction function) override;
    int ReservedConstant() const override { return 0; }
    ScriptKey MakeFunction(void* data, NativeFunction function) override;
    ScriptKey StoreFunctionArg(ScriptObject* object, ScriptKey key, int index) override;
    ScriptKey RefFunctionArg(int index) override;
    void ClearStoredFunction(ScriptObject* object, ScriptKey& key) override;
    void ReleaseRef(ScriptKey& reference) override;
    ScriptKey StoreRef(ScriptObject* object, ScriptKey key, ScriptKey& reference) override;
    int GetArgCount() override;
    bool GetArgBool(int index) override;
    char16_t GetArgChar16(int index) override;
    int8_t GetArgInt8(int index) override;
    int16_t GetArgInt16(int index) override;
    int32_t GetArgInt32(int index) override;
    int64_t GetArgInt64(int index) override;
    uint8_t GetArgUInt8(int index) override;
    uint16_t GetArgUInt16(int index) override;
    uint32_t GetArgUInt32(int index) override;
    uint64_t GetArgUInt64(int index) override;
    float GetArgFloat(int index) override;
    double GetArgDouble(int index) override;
    const char16_t* GetArgString(int index) override;
    ScriptObject* GetArgObject(int index) override;
    void GetArgVariable(int index, Variable& target) override;
    int ReturnVariable(const Variable& value) override;
    int EndCall() override;
    int ReturnBool(bool value) override;
    int ReturnChar16(char16_t value) override;
    int ReturnInt8(int8_t value) override;
    int ReturnInt16(int16_t value) override;
    int ReturnInt32(int32_t value) override;
    int ReturnInt64(int64_t value) override;
    int ReturnUInt8(uint8_t value) override;
    int ReturnUInt16(uint16_t value) override;
    int ReturnUInt32(uint32_t value) override;
    int ReturnUInt64(uint64_t value) override;
    int ReturnFloat(float value) override;
    int ReturnDouble(double value) override;
    int ReturnString(const char16_t* value) override;
    int ReturnObject(ScriptObject* object) override;
    void SetPendingError(const char16_t* text) override { mPendingError = text != nullptr ? text : u""; }
    void CallFunction(ScriptObject* object, ScriptKey key, const Variable* arguments, _dword count,
                      Variable* result) override;
    void CallFunction(ScriptObject* object, ScriptKey key, const Variable& argument, Variable* result) override;
    void CallFunction(ScriptObject* object, ScriptKey key, Variable* result) override;

    void EnableProfiler(bool enable) override;
    void DumpProfile() override;
    void SetProfileThreshold(long milliseconds) override { mProfiler.SetThreshold(milliseconds); }
    long GetProfileThreshold() const override { return mProfiler.Threshold(); }
    bool IsProfiling() const override { return mProfiling; }
    void ProfileEnter(void* function) override;
    void ProfileLeave() override;
    void TraceAllocations(long threshold) override;

    int NotifyErrorHandler(const char16_t* text) override;
    String GetLastError() const override { return mLastError; }
    void CollectGarbage() override;
    bool SaveConfig(const ConfigTree* tree, const char16_t* globalName, const String& path) override;

    // The wrapping allocator of the current state (null for an adopted state);
    // the allocation tracer installs its observer here.
    LuaAllocator* CurrentAllocator() const;

    // The number of native calls in progress (for diagnostics and tests).
    _dword CallDepth() const { return static_cast<_dword>(mCalls.size()); }

    LuaProfiler& Profiler() { return mProfiler; }
    const LuaAllocationTracer& AllocationTracer() const { return mAllocationTracer; }
    // Trees loaded from configuration chunks, oldest first.
    const std::vector<std::unique_ptr<ConfigTree>>& ConfigTrees() const { return mConfigTrees; }

private:
    struct StateRecord {
        lua_State* state = nullptr;
        int objectTable = 0;     // weak values: light userdata object -> script table
        int keepTable = 0;       // strong: objects not yet handed to a script
        int classMetatable = 0;  // shared by every class table
        int tagTable = 0;        // weak keys: table -> tag block (native tag)
        int companionTable = 0;  // weak keys: table -> companion table
        int nativeRefTable = 0;  // strong: objects with native references
        int tagMetatable = 0;    // finaliser of object tag blocks
        int tracebackHandler = 0;
        bool owned = false;
        std::unique_ptr<LuaAllocator> allocator;
        std::vector<std::unique_ptr<LuaClassRecord>> classes;
    };

    struct CallFrame {
        lua_State* thread = nullptr;
        ScriptObject* self = nullptr;
        // Argument 1's bound object as the index handler found it, or null.
        ScriptObject* resolved = nullptr;
        // The last argument's stack index when the handler left scratch
        // values above the arguments; -1: the stack top.
        int top = -1;
        // Where self's table is: stack slot 1, or an upvalue of the handler
        // that runs an accessor for an object it was not given as argument 1;
        // 0: the handler drops a result that is the object, so EndCall
        // pushes nothing for it.
        int selfIndex = 1;
        // The first argument's slot when an index handler runs an accessor
        // on a stack of its own; 0: right after self (or at 1 without self).
        int firstArg = 0;
    };

    // What a binding closure carries in its one upvalue: the native data and
    // the function, so the call costs one look at the closure.
    struct NativeEntry {
        void* data = nullptr;
        NativeFunction function = nullptr;
    };

    // How an index handler runs an accessor (see RunAccessor).
    struct AccessorCall {
        ScriptObject* self = nullptr;
        int top = -1;
        int selfIndex = 1;
        int firstArg = 0;
    };

    struct LentText {
        char16_t* buffer = nullptr;
        _dword depth = 0;
        bool pooled = false;
    };

    // Natives called by the engine.
    static int Trampoline(lua_State* state);
    static int TracebackHandler(lua_State* state);
    static int InstanceIndex(lua_State* state);
    static int InstanceNewIndex(lua_State* state);
    static int InstanceToString(lua_State* state);
    static int ObjectIndex(lua_State* state);
    static int ObjectNewIndex(lua_State* state);
    static void ForgetTableAddress(void* context, void* block);
    static int ClassIndex(lua_State* state);
    static int ClassNewIndex(lua_State* state);
    static int ObjectDestroyer(lua_State* state);
    static bool IsPlainObject(const TagBlock* tag);
    static int RunAccessor(lua_State* state, const LuaClassRecord::Accessor& accessor, AccessorCall call);
    // Runs a bound native with its frame prepared (see BeginCall); a native
    // that never began its call has the frame taken back afterwards.
    // The frame's fields come one by one: a frame built by the caller and
    // copied whole would be read back before its stores have settled.
    int RunNative(lua_State* state, void* data, NativeFunction function, ScriptObject* resolved, int top,
                  int selfIndex, int firstArg);

    // Diagnostics (LuaDiagnostics.cpp).
    void ReadDiagnosticSwitches();
    void HookState(lua_State* state);
    // Opens and closes the profile of a bound native the engine calls.
    bool EnterBoundNative(void* data, NativeFunction function);
    void LeaveBoundNative(bool entered);
    void AddNativeProfile(void* data, NativeFunction function, const String& name);
    // Profile names: "Class.name" (the bare name outside a class) and
    // "Class.property(get)" / "(set)".
    String ClassMemberName(const char16_t* name) const;
    String AccessorName(const char16_t* property, const char16_t* kind) const;

    // Configuration chunks (LuaConfigChunks.cpp).
    void RunConfigChunks(const ByteBuffer& bytes, bool raiseInCaller);
    void RegisterConfigTree(std::unique_ptr<ConfigTree> tree, const String& source, bool raiseInCaller);

    // Core (LuaScriptManager.cpp).
    lua_State* Thread() const { return mCalls.empty() ? mLuaState : mCalls.back().thread; }
    const StateRecord& Current() const { return *mStates[mCurrent]; }
    StateRecord* FindRecord(lua_State* state);
    void SetupStateTables(StateRecord& record);
    bool LoadChunk(lua_State* L, const char* bytes, size_t size, const char* chunkName);
    bool ProtectedCall(lua_State* L, int argumentCount);
    void ReportError(lua_State* L);
    Variable FinishRun(lua_State* L, bool loaded, int resultMode, bool raiseInCaller);
    Variable RunBytes(const char* bytes, size_t size, const String& name, int resultMode, bool raiseInCaller);
    ScriptKey CompileBytes(const char* bytes, size_t size);
    void PushRegistry(lua_State* L, int reference) const;

    // Binding (LuaBinding.cpp).
    void PushClosure(lua_State* L, void* data, NativeFunction function);
    NativeEntry* EntryFor(void* data, NativeFunction function);
    // Gives a bound object of the current state its own metatable (see LuaBinding.cpp).
    void AttachObjectMetatable(lua_State* L, int table, int metatable, int tag);
    // The tag block of a bound table found by its address, or null.
    TagBlock* FindTag(const void* table) {
        // Scripts mostly work on one object at a time.
        if (table == mLastTable && table != nullptr) {
            return mLastTag;
        }
        TagBlock** found = mBoundTables.Find(table);
        if (found == nullptr) {
            return nullptr;
        }
        mLastTable = table;
        mLastTag = *found;
        return *found;
    }
    void EraseTable(const void* table) {
        mBoundTables.Erase(table);
        if (table == mLastTable) {
            mLastTable = nullptr;
            mLastTag = nullptr;
        }
    }
    void ForgetTag(TagBlock* tag);
    // The thread to work on for a bound object, or null when the object is
    // unbound or its state is gone or closing.
    lua_State* ObjectThread(ScriptObject* object);
    StateRecord* RecordOf(ScriptObject* object);
    void PushObjectTable(lua_State* L, ScriptObject* object);
    void PushObjectTableOf(lua_State* L, void* object);
    void LeaveKeepTable(lua_State* L, ScriptObject* object);
    void SetObjectEntry(lua_State* L, int table, ScriptObject* object, int valueIndex);
    void StoreInClassOrGlobal(lua_State* L, const char* name, bool onClassTable);
    // The metatable key of a property (see LuaTableExtensions.h) and, for a
    // named one, the class record's key: the name's string object.
    const void* PropertyKey(lua_State* L, const char16_t* name, const void** recordKey);
    // A new table in the registry, weak as `mode` says (null: strong);
    // returns its reference.
    static int NewRegistryTable(lua_State* L, const char* mode);

    // Calls (LuaCallProtocol.cpp).
    // Ends the current call (see LuaCallProtocol.cpp); the common end, with
    // no lent text and no pending error, right here.
    // Returns the thread of the call, or null when no call was in progress.
    lua_State* FinishCall() {
        mEndedWithSelf = false;
        if (mLentTexts.empty() && !mCalls.empty() && mPendingError.IsEmpty()) {
            lua_State* thread = mCalls.back().thread;
            mCalls.pop_back();
            return thread;
        }
        return FinishCallFully();
    }
    [[gnu::noinline]] lua_State* FinishCallFully();
    // The slow halves of BeginCall and GetSelf: a call that pushes its own
    // frame, and a method's object found from argument 1.
    [[gnu::noinline]] void* BeginOwnCall(NativeFunction function);
    [[gnu::noinline]] ScriptObject* FindSelf(bool peek);
    void GiveBackTexts(_dword depth);
    const char16_t* LendText(const char* utf8, size_t length);
    const char16_t* LendText(const String& text);
    bool ArgSlot(int index, lua_State*& L, int& slot) const;
    // The stack slot of argument 0: right after self when the call has one.
    static int FirstArgSlot(const CallFrame& frame) {
        return frame.firstArg > 0 ? frame.firstArg : (frame.self != nullptr ? 2 : 1);
    }

public:
    // Helpers shared by the sources and the binding natives; not part of the interface.
    ScriptObject* BoundObject(lua_State* L, int index);
    void PushVariable(lua_State* L, const Variable& value, ScriptObject* owner);
    void ToVariable(lua_State* L, int index, Variable& target, int depth = 0);
    String ValueToText(lua_State* L, int index);
    String CallToString(lua_State* L, int object);
    const char16_t* ValueToLentText(lua_State* L, int index);

private:
    std::vector<std::unique_ptr<StateRecord>> mStates;
    int mCurrent = 0;
    lua_State* mLuaState = nullptr;
    lua_State* mClosingState = nullptr;
    // The trampoline and the index handlers push the frame of the native
    // they run before it runs; its BeginCall then only takes the data.
    bool mFramePrepared = false;
    void* mPreparedData = nullptr;
    // The last EndCall pushed its object as the result (a setter that
    // consumed its value), so the handler needs no look at the stack.
    bool mEndedWithSelf = false;
    // Registry reference of the current state's tag table (GetSelf is hot).
    int mTagTableRef = 0;
    // Tables of bound objects of owned states by address. Every entry leaves
    // when its table's memory is released (the allocator tells), so an
    // address found here is that table and no other.
    PointerMap<TagBlock*> mBoundTables;
    // The entry FindTag found last.
    const void* mLastTable = nullptr;
    TagBlock* mLastTag = nullptr;
    // A state the manager did not create has bound objects: its allocator
    // cannot tell when a table goes, so its tables are not in mBoundTables.
    bool mAdoptedBindings = false;
    // The closures' native entries, one per (data, function) pair.
    std::map<std::pair<void*, void*>, std::unique_ptr<NativeEntry>> mNativeEntries;

    std::vector<CallFrame> mCalls;
    std::vector<char16_t*> mTextPool;
    std::vector<LentText> mLentTexts;
    char* mReturnText = nullptr;

    std::string mClassName;
    LuaClassRecord* mClassRecord = nullptr;
    int mClassTableRef = 0;
    int mClassMetatableIndex = 0;

    String mLastError;
    String mPendingError;
    ScriptErrorHandler mErrorHandler = nullptr;
    bool mPendingResult = false;

    bool mProfiling = false;
    LuaProfiler mProfiler;
    LuaAllocationTracer mAllocationTracer;
    std::vector<std::unique_ptr<ConfigTree>> mConfigTrees;
};

// The registered manager as its own type, for the natives the engine calls.
extern LuaScriptManager* gLuaScriptManager;

} // namespace kavex
