// IScriptManager: the one door through which native code and scripts meet.
//
// Exactly one manager exists per process; it registers itself when it is
// constructed and is reached through GetScriptManager(). Text crossing this
// interface is UTF-16 on the native side and UTF-8 inside the script engine.
// Every operation works on the current state and runs on the main thread.
//
// The order of the operations is fixed: native modules built against the
// engine call through this table.
#pragma once

#include "common/String.h"
#include "common/Types.h"
#include "common/Variable.h"

struct lua_State;

namespace kavex {

class ByteBuffer;
class ConfigTree;
class ScriptObject;

// A native function as the script engine calls it; it follows the call
// protocol (BeginCall ... Return… / EndCall) and returns its result count.
using NativeFunction = int (*)(lua_State* state);

// Receives the text of every script error; the result is handed back by
// NotifyErrorHandler.
using ScriptErrorHandler = int (*)(const char16_t* text);

// A light-userdata key of a stored function, or a registry reference.
using ScriptKey = intptr_t;

class IScriptManager {
public:
    // Identifies the Lua engine in GetScriptKind.
    static constexpr int _SCRIPT_KIND_LUA = 2;

    // Result modes of the Run operations.
    static constexpr int _RESULT_DISCARD = 0;
    static constexpr int _RESULT_VARIABLE = 1;
    static constexpr int _RESULT_PENDING = 2;

    virtual ~IScriptManager() = default;

    virtual void SetErrorHandler(ScriptErrorHandler handler) = 0;
    // Adopts `state` (left open at the end) or creates one when null; returns its index.
    virtual int CreateState(lua_State* state) = 0;
    virtual bool SwitchState(int index) = 0;
    virtual int GetScriptKind() const = 0;
    virtual lua_State* GetLuaState() const = 0;
    // Kept for the layout of the table; they do nothing.
    virtual void ReservedOperation1() = 0;
    virtual void ReservedOperation2() = 0;
    // The same as GetLuaState.
    virtual lua_State* GetLuaStateAgain() const = 0;

    // Compiling: a registry reference to the compiled chunk, 0 on failure.
    virtual ScriptKey CompileText(const String& text) = 0;
    virtual ScriptKey CompileBuffer(const ByteBuffer& bytes) = 0;
    virtual ScriptKey CompileFile(const String& path) = 0;
    // Running: see the result modes; an empty Variable on failure.
    virtual Variable RunText(const String& text, const String& chunkName, int resultMode) = 0;
    virtual Variable RunBuffer(const ByteBuffer& bytes, int resultMode) = 0;
    virtual Variable RunFile(const String& path, int resultMode) = 0;

    // Globals (object null) and fields of an object's table.
    virtual void SetValue(ScriptObject* object, const char* name, const Variable& value) = 0;
    virtual void SetValue(ScriptObject* object, const char16_t* name, const Variable& value) = 0;
    virtual Variable GetValue(ScriptObject* object, const char* name) = 0;
    virtual Variable GetValue(ScriptObject* object, const char16_t* name) = 0;

    // Class binding.
    virtual void BeginClass(const char16_t* name, NativeFunction constructor) = 0;
    virtual void EndClass() = 0;
    virtual void RegisterFunction(const char16_t* name, void* data, NativeFunction function, bool onClassTable) = 0;
    virtual void RegisterProperty(const char16_t* name, void* getterData, NativeFunction getter, void* setterData,
                                  NativeFunction setter) = 0;
    virtual void RegisterReadOnlyProperty(const char16_t* name, void* getterData, NativeFunction getter) = 0;
    virtual void RegisterConstant(const char16_t* name, const Variable& value, bool onClassTable) = 0;
    virtual void CreateGlobalObject(const char16_t* globalName, const char16_t* className) = 0;
    virtual void BindObject(const char16_t* className, ScriptObject* object, bool ownTable) = 0;
    virtual void ReleaseBinding(ScriptObject* object) = 0;
    virtual void AttachChild(ScriptObject* parent, ScriptObject* child) = 0;
    virtual void PinObject(ScriptObject* object) = 0;
    virtual void DetachChild(ScriptObject* parent, ScriptObject* child) = 0;
    virtual void UnpinObject(ScriptObject* object) = 0;
    virtual void AddNativeRef(ScriptObject* object) = 0;
    virtual void ReleaseNativeRef(ScriptObject* object) = 0;

    // Call protocol.
    virtual ScriptObject* GetSelf(bool peek) = 0;
    virtual void* BeginCall(NativeFunction function) = 0;
    virtual int ReservedConstant() const = 0;
    virtual ScriptKey MakeFunction(void* data, NativeFunction function) = 0;
    virtual ScriptKey StoreFunctionArg(ScriptObject* object, ScriptKey key, int index) = 0;
    virtual ScriptKey RefFunctionArg(int index) = 0;
    virtual void ClearStoredFunction(ScriptObject* object, ScriptKey& key) = 0;
    virtual void ReleaseRef(ScriptKey& reference) = 0;
    virtual ScriptKey StoreRef(ScriptObject* object, ScriptKey key, ScriptKey& reference) = 0;
    virtual int GetArgCount() = 0;
    virtual bool GetArgBool(int index) = 0;
    virtual char16_t GetArgChar16(int index) = 0;
    virtual int8_t GetArgInt8(int index) = 0;
    virtual int16_t GetArgInt16(int index) = 0;
    virtual int32_t GetArgInt32(int index) = 0;
    virtual int64_t GetArgInt64(int index) = 0;
    virtual uint8_t GetArgUInt8(int index) = 0;
    virtual uint16_t GetArgUInt16(int index) = 0;
    virtual uint32_t GetArgUInt32(int index) = 0;
    virtual uint64_t GetArgUInt64(int index) = 0;
    virtual float GetArgFloat(int index) = 0;
    virtual double GetArgDouble(int index) = 0;
    // Valid until the native call that obtained it ends.
    virtual const char16_t* GetArgString(int index) = 0;
    virtual ScriptObject* GetArgObject(int index) = 0;
    virtual void GetArgVariable(int index, Variable& target) = 0;
    virtual int ReturnVariable(const Variable& value) = 0;
    virtual int EndCall() = 0;
    virtual int ReturnBool(bool value) = 0;
    virtual int ReturnChar16(char16_t value) = 0;
    virtual int ReturnInt8(int8_t value) = 0;
    virtual int ReturnInt16(int16_t value) = 0;
    virtual int ReturnInt32(int32_t value) = 0;
    virtual int ReturnInt64(int64_t value) = 0;
    virtual int ReturnUInt8(uint8_t value) = 0;
    virtual int ReturnUInt16(uint16_t value) = 0;
    virtual int ReturnUInt32(uint32_t value) = 0;
    virtual int ReturnUInt64(uint64_t value) = 0;
    virtual int ReturnFloat(float value) = 0;
    virtual int ReturnDouble(double value) = 0;
    virtual int ReturnString(const char16_t* value) = 0;
    virtual int ReturnObject(ScriptObject* object) = 0;
    virtual void SetPendingError(const char16_t* text) = 0;
    virtual void CallFunction(ScriptObject* object, ScriptKey key, const Variable* arguments, _dword count,
                              Variable* result) = 0;
    virtual void CallFunction(ScriptObject* object, ScriptKey key, const Variable& argument, Variable* result) = 0;
    virtual void CallFunction(ScriptObject* object, ScriptKey key, Variable* result) = 0;

    // Profiling.
    virtual void EnableProfiler(bool enable) = 0;
    virtual void DumpProfile() = 0;
    virtual void SetProfileThreshold(long milliseconds) = 0;
    virtual long GetProfileThreshold() const = 0;
    virtual bool IsProfiling() const = 0;
    // Open and close the profile of a native call, keyed by the native data
    // it was registered with. Every bound native a script calls is already
    // measured by the manager; these are for natives reached another way.
    virtual void ProfileEnter(void* function) = 0;
    virtual void ProfileLeave() = 0;
    virtual void TraceAllocations(long threshold) = 0;

    virtual int NotifyErrorHandler(const char16_t* text) = 0;
    virtual String GetLastError() const = 0;
    virtual void CollectGarbage() = 0;
    // Writes a configuration tree (loaded from configuration chunks) back as chunks.
    virtual bool SaveConfig(const ConfigTree* tree, const char16_t* globalName, const String& path) = 0;
};

// The process-wide script manager, or null. Every native call of a script
// starts here, so the registration is read inline.
extern IScriptManager* gRegisteredScriptManager;
inline IScriptManager* GetScriptManager() { return gRegisteredScriptManager; }

} // namespace kavex
