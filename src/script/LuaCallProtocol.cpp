// Native calls from scripts: frames, arguments, results and raised errors.
#include <lua.hpp>

#include "common/Log.h"
#include "common/Memory.h"
#include "common/StringEncoding.h"
#include "script/ScriptText.h"
#include "script/LuaNumbers.h"
#include "script/LuaScriptManager.h"
#include "script/LuaTableExtensions.h"

namespace kavex {


// --- Frames -----------------------------------------------------------------

void* LuaScriptManager::BeginCall(NativeFunction function) {
    // The prepared flag serves one BeginCall only: it is cleared here, so the next call that a
    // handler did not prepare takes the own-call path and pushes a frame of its own.
    if (mFramePrepared) {
        // Natives registered through the binding come in through the
        // trampoline or an index handler, which pushed the frame and hold
        // the data: the running closure may not be the native's own.
        mFramePrepared = false;
        return function != nullptr ? reinterpret_cast<void*>(function) : mPreparedData;
    }
    return BeginOwnCall(function);
}

// Kept apart so that the prepared call above stays a few instructions.
void* LuaScriptManager::BeginOwnCall(NativeFunction function) {
    // Anything else runs on the current state and carries its data in its
    // first upvalue.
    lua_State* L = mLuaState;
    // Only the thread is given and the frame's other fields keep their defaults. The frame stays
    // on mCalls until the call finishes and pops it.
    mCalls.push_back(CallFrame{L});
    if (function != nullptr) {
        return reinterpret_cast<void*>(function);
    }
    // With no function, the native's data is its first upvalue. lua_touserdata gives null when
    // that upvalue is not a userdata.
    return lua_touserdata(L, lua_upvalueindex(1));
}

// With peek false the object is also stored in frame.self, and EndCall then returns the object as
// the call's result. With peek true the object is only looked up, and how the call ends does not
// change.
ScriptObject* LuaScriptManager::GetSelf(bool peek) {
    if (!mCalls.empty()) {
        // An accessor's object came with its frame.
        CallFrame& frame = mCalls.back();
        if (ScriptObject* self = frame.resolved) {
            if (!peek) {
                frame.self = self;
            }
            return self;
        }
    }
    return FindSelf(peek);
}

ScriptObject* LuaScriptManager::FindSelf(bool peek) {
    if (mCalls.empty()) {
        return nullptr;
    }
    CallFrame& frame = mCalls.back();
    // A method: its object is argument 1, mostly the object of the call before.
    TagBlock* tag = FindTag(lua_topointer(frame.thread, 1));
    ScriptObject* self = tag != nullptr ? (tag->marker == _BOUND_OBJECT_MARKER ? tag->object : nullptr)
                                        : BoundObject(frame.thread, 1);
    if (!peek) {
        frame.self = self;
    }
    return self;
}

// Texts are lent in frame order, so the newest sit at the back. With two frames open, a depth of 2
// gives back what the inner frame borrowed and stops at the first text lent at depth 1, which the
// outer frame still reads.
void LuaScriptManager::GiveBackTexts(_dword depth) {
    while (!mLentTexts.empty() && mLentTexts.back().depth >= depth) {
        LentText lent = mLentTexts.back();
        mLentTexts.pop_back();
        if (lent.pooled) {
            mTextPool.push_back(lent.buffer);
        } else {
            HeapFree(lent.buffer);
        }
    }
}

lua_State* LuaScriptManager::FinishCallFully() {
    if (!mLentTexts.empty()) {
        GiveBackTexts(static_cast<_dword>(mCalls.size()));
    }
    if (mCalls.empty()) {
        return nullptr;
    }
    lua_State* thread = mCalls.back().thread;
    mCalls.pop_back();
    // The error is raised only after the frame is popped and its texts are given back, since
    // lua_error does not return to run anything after it.
    if (!mPendingError.IsEmpty()) {
        String text = std::move(mPendingError);
        mPendingError = String();
        lua_State* L = thread;
        // Raised from a frame that owns nothing: the text moves into Lua first.
        std::string utf8 = text.ToUtf8();
        text = String();
        // luaL_where at level 1 pushes the caller's position, such as "main.lua:12:", and the
        // concatenation puts it in front of the message.
        luaL_where(L, 1);
        lua_pushlstring(L, utf8.data(), utf8.size());
        std::string().swap(utf8);
        lua_concat(L, 2);
        lua_error(L);
    }
    return thread;
}

int LuaScriptManager::EndCall() {
    bool withSelf = !mCalls.empty() && mCalls.back().self != nullptr;
    int selfIndex = withSelf ? mCalls.back().selfIndex : 1;
    lua_State* L = FinishCall();
    if (L == nullptr) {
        return 0;
    }
    if (withSelf) {
        // Methods and setters without a value of their own return their
        // object, unless the handler that ran the setter said no one looks
        // at it (self index 0).
        if (selfIndex != 0) {
            lua_pushvalue(L, selfIndex);
        }
        mEndedWithSelf = true;
        return 1;
    }
    // A result pushed before the call ended is reported once, and the flag is cleared so the next
    // call starts without it.
    if (mPendingResult) {
        mPendingResult = false;
        return 1;
    }
    return 0;
}

// --- Arguments --------------------------------------------------------------

bool LuaScriptManager::ArgSlot(int index, lua_State*& L, int& slot) const {
    // Index 0 is the first argument, at FirstArgSlot(frame). A negative recorded top means the
    // live stack top is used instead.
    if (mCalls.empty() || index < 0) {
        return false;
    }
    const CallFrame& frame = mCalls.back();
    L = frame.thread;
    slot = index + FirstArgSlot(frame);
    // An index past the top gives false, and each reader then returns its zero value, an empty
    // text or null.
    return slot <= (frame.top >= 0 ? frame.top : lua_gettop(L));
}

int LuaScriptManager::GetArgCount() {
    if (mCalls.empty()) {
        return 0;
    }
    const CallFrame& frame = mCalls.back();
    int top = frame.top >= 0 ? frame.top : lua_gettop(frame.thread);
    // For example, a top of 3 with the first argument in slot 2 gives 2 arguments. A negative
    // count is clamped to 0.
    int count = top - FirstArgSlot(frame) + 1;
    return count > 0 ? count : 0;
}

bool LuaScriptManager::GetArgBool(int index) {
    lua_State* L;
    int slot;
    // Lua truth applies: only nil and false read as false, so a number 0 or an empty string reads
    // true. A missing argument reads false.
    return ArgSlot(index, L, slot) && lua_toboolean(L, slot) != 0;
}

// Each reader rounds to nearest with ties to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
// It then narrows the 64-bit result with static_cast. A value that lua_tonumber cannot convert
// reads as 0.
#define KX_ROUNDED_ARG(Name, Type)                                 \
    Type LuaScriptManager::Name(int index) {                       \
        lua_State* L;                                              \
        int slot;                                                  \
        if (!ArgSlot(index, L, slot)) {                            \
            return 0;                                              \
        }                                                          \
        return static_cast<Type>(RoundNumber(lua_tonumber(L, slot)));          \
    }

KX_ROUNDED_ARG(GetArgChar16, char16_t)
KX_ROUNDED_ARG(GetArgInt8, int8_t)
KX_ROUNDED_ARG(GetArgInt16, int16_t)
KX_ROUNDED_ARG(GetArgInt32, int32_t)
KX_ROUNDED_ARG(GetArgUInt8, uint8_t)
KX_ROUNDED_ARG(GetArgUInt16, uint16_t)
#undef KX_ROUNDED_ARG

int64_t LuaScriptManager::GetArgInt64(int index) {
    lua_State* L;
    int slot;
    // Unlike the narrower readers, this one truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    // NaN, or a value outside the int64 range, gives 0.
    return ArgSlot(index, L, slot) ? TruncateSigned(lua_tonumber(L, slot)) : 0;
}

uint32_t LuaScriptManager::GetArgUInt32(int index) {
    lua_State* L;
    int slot;
    // Negative numbers take the signed path and then narrow: -1.0 truncates to -1, becomes 2^64-1
    // as uint64_t and arrives as 4294967295.
    return ArgSlot(index, L, slot) ? static_cast<uint32_t>(TruncateUnsigned(lua_tonumber(L, slot))) : 0;
}

uint64_t LuaScriptManager::GetArgUInt64(int index) {
    lua_State* L;
    int slot;
    return ArgSlot(index, L, slot) ? TruncateUnsigned(lua_tonumber(L, slot)) : 0;
}

float LuaScriptManager::GetArgFloat(int index) { return static_cast<float>(GetArgDouble(index)); }

double LuaScriptManager::GetArgDouble(int index) {
    lua_State* L;
    int slot;
    return ArgSlot(index, L, slot) ? lua_tonumber(L, slot) : 0;
}

const char16_t* LuaScriptManager::GetArgString(int index) {
    lua_State* L;
    int slot;
    if (!ArgSlot(index, L, slot)) {
        // A missing argument gives a literal that is not lent, so nothing is recorded for
        // GiveBackTexts.
        return u"";
    }
    return ValueToLentText(L, slot);
}

ScriptObject* LuaScriptManager::GetArgObject(int index) {
    lua_State* L;
    int slot;
    return ArgSlot(index, L, slot) ? BoundObject(L, slot) : nullptr;
}

void LuaScriptManager::GetArgVariable(int index, Variable& target) {
    lua_State* L;
    int slot;
    if (ArgSlot(index, L, slot)) {
        ToVariable(L, slot, target);
    }
}

// --- Argument texts ---------------------------------------------------------

const char16_t* LuaScriptManager::LendText(const char* utf8, size_t length) {
    // The text is converted into a buffer of _ARG_TEXT_UNITS units, reused from mTextPool when one
    // is free, and recorded with the current frame depth. The pointer stays valid until
    // GiveBackTexts releases that depth.
    char16_t* buffer = nullptr;
    if (!mTextPool.empty()) {
        buffer = mTextPool.back();
        mTextPool.pop_back();
    } else {
        buffer = static_cast<char16_t*>(HeapAllocate(_ARG_TEXT_UNITS * sizeof(char16_t)));
        if (buffer == nullptr) {
            return u"";
        }
    }
    length = ScriptWholeCharacters(std::string_view(utf8, length)).size();
    // Utf8ToUtf16 takes an int32_t length, so longer inputs are clamped to 0x7FFFFFFF bytes.
    int32_t sourceLength = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(length);
    bool truncated = false;
    Utf8ToUtf16(utf8, sourceLength, buffer, _ARG_TEXT_UNITS, &truncated);
    bool pooled = true;
    if (truncated) {
        // Longer texts arrive whole, in a heap copy of their own.
        mTextPool.push_back(buffer);
        buffer = Utf8ToUtf16Allocate(utf8, sourceLength);
        pooled = false;
        if (buffer == nullptr) {
            return u"";
        }
    }
    // The depth is mCalls.size() at this moment, so a text lent by a native is given back when
    // that native's frame finishes.
    mLentTexts.push_back(LentText{buffer, static_cast<_dword>(mCalls.size()), pooled});
    return buffer;
}

const char16_t* LuaScriptManager::LendText(const String& text) {
    if (text.IsEmpty()) {
        return u"";
    }
    std::string utf8 = text.ToUtf8();
    return LendText(utf8.data(), utf8.size());
}

// --- Results ----------------------------------------------------------------

#define KX_INTEGER_RETURN(Name, Type)                              \
    int LuaScriptManager::Name(Type value) {                       \
        lua_State* L = FinishCall();                               \
        if (L == nullptr) {                                        \
            return 0;                                              \
        }                                                          \
        lua_pushinteger(L, static_cast<lua_Integer>(value));       \
        return 1;                                                  \
    }
// The 64-bit returns go out as lua_Number, a double, so magnitudes above 2^53 lose precision: 2^53
// + 1 arrives as 2^53.
#define KX_NUMBER_RETURN(Name, Type)                               \
    int LuaScriptManager::Name(Type value) {                       \
        lua_State* L = FinishCall();                               \
        if (L == nullptr) {                                        \
            return 0;                                              \
        }                                                          \
        lua_pushnumber(L, static_cast<lua_Number>(value));         \
        return 1;                                                  \
    }

KX_INTEGER_RETURN(ReturnChar16, char16_t)
KX_INTEGER_RETURN(ReturnInt8, int8_t)
KX_INTEGER_RETURN(ReturnInt16, int16_t)
KX_INTEGER_RETURN(ReturnInt32, int32_t)
KX_INTEGER_RETURN(ReturnUInt8, uint8_t)
KX_INTEGER_RETURN(ReturnUInt16, uint16_t)
KX_NUMBER_RETURN(ReturnInt64, int64_t)
KX_NUMBER_RETURN(ReturnUInt32, uint32_t)
KX_NUMBER_RETURN(ReturnUInt64, uint64_t)
KX_NUMBER_RETURN(ReturnFloat, float)
KX_NUMBER_RETURN(ReturnDouble, double)
#undef KX_INTEGER_RETURN
#undef KX_NUMBER_RETURN

int LuaScriptManager::ReturnBool(bool value) {
    lua_State* L = FinishCall();
    if (L == nullptr) {
        return 0;
    }
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int LuaScriptManager::ReturnString(const char16_t* value) {
    lua_State* L = FinishCall();
    if (L == nullptr) {
        return 0;
    }
    if (value == nullptr) {
        value = u"";
    }
    // The buffer is allocated on first use and kept for later calls. lua_pushlstring copies the
    // bytes, so Lua does not hold on to the buffer.
    if (mReturnText == nullptr) {
        mReturnText = static_cast<char*>(HeapAllocate(_RETURN_TEXT_BYTES));
    }
    // truncated starts true, so a failed allocation of mReturnText falls through to the one-off
    // conversion below.
    bool truncated = true;
    _dword length = 0;
    if (mReturnText != nullptr) {
        length = Utf16ToUtf8(value, _COUNT_TO_END, mReturnText, _RETURN_TEXT_BYTES, &truncated);
    }
    if (!truncated) {
        lua_pushlstring(L, mReturnText, length);
        return 1;
    }
    // A text too long for the buffer is converted into its own heap copy, which is freed once Lua
    // has its copy. If that conversion also fails, an empty string is returned.
    char* copy = Utf16ToUtf8Allocate(value, _COUNT_TO_END, &length);
    lua_pushlstring(L, copy != nullptr ? copy : "", copy != nullptr ? length : 0);
    HeapFree(copy);
    return 1;
}

int LuaScriptManager::ReturnObject(ScriptObject* object) {
    lua_State* L = FinishCall();
    if (L == nullptr) {
        return 0;
    }
    PushObjectTable(L, object);
    LeaveKeepTable(L, object);
    return 1;
}

int LuaScriptManager::ReturnVariable(const Variable& value) {
    lua_State* L = FinishCall();
    if (L == nullptr) {
        return 0;
    }
    PushVariable(L, value, nullptr);
    return 1;
}

} // namespace kavex
