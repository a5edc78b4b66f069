// ScriptObject: base of every native class that scripts can see.
//
// A bound object owns its binding record (created by BindObject, freed by
// ReleaseBinding); the record says how the object's script table is held.
// The concrete class binds itself in its constructor; the base destructor
// releases the binding, so a native object destroyed while a script still
// holds its table stops being visible to that script.
#pragma once

#include <deque>

#include "common/Types.h"

struct lua_State;

namespace kavex {

struct ScriptBinding {
    // The main thread of the state the table lives in; null once that state is closed.
    lua_State* mState = nullptr;
    // The table's tag block (see LuaTableExtensions.h); null once the
    // collector or ReleaseBinding cut the link.
    void* mTag = nullptr;
    // The keep table holds the table (the object was never handed to a script).
    bool mKept = true;
    // The object has a private member table between its table and the class.
    bool mOwnTable = false;
    // While above 0 the collector cannot take the object.
    _dword mNativeRefs = 0;
    // Registry references taken by PinObject, oldest first.
    std::deque<int> mPins;
};

class ScriptObject {
public:
    // Values of the call state.
    static constexpr int _CALL_IDLE = 0;
    static constexpr int _CALL_RUNNING = 2;

    ScriptObject() = default;
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;
    virtual ~ScriptObject();

    ScriptBinding* Binding() const { return mBinding; }
    int CallState() const { return mCallState; }
    void SetCallState(int state) { mCallState = state; }

private:
    friend class LuaScriptManager;
    ScriptBinding* mBinding = nullptr;
    int mCallState = _CALL_IDLE;
};

} // namespace kavex
