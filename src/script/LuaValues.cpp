// Variable <-> Lua conversions, text of any value, globals and fields.
#include <lua.hpp>

#include <cstdio>

#include "common/Log.h"
#include "common/StringEncoding.h"
#include "script/LuaNumbers.h"
#include "script/LuaScriptManager.h"
#include "script/ScriptText.h"

namespace kavex {

namespace {

// Deepest table nesting converted into a Variable; deeper tables (and tables
// that contain themselves) stop there instead of exhausting the stack.
constexpr int _MAX_CONVERSION_DEPTH = 64;

// Formats an address the way Lua's tostring does for a table or function. For example, prefix
// "table" and address 0x1a2b give "table: 0x1a2b".
String AddressText(const char* prefix, const void* address) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s: 0x%lx", prefix, static_cast<unsigned long>(uintptr_t(address)));
    return String::FromUtf8(text);
}

// Turns a negative, top-relative index into an absolute one, so it still points at the same value
// after the caller pushes more. For example, with 5 values on the stack, -2 becomes 4.
int Absolute(lua_State* L, int index) { return index < 0 ? lua_gettop(L) + index + 1 : index; }

// Leaves the stack as it found it in every case. When the value has no metatable nothing is
// pushed, and the answer is false.
bool IsStringMetatable(lua_State* L, int index) {
    // Full userdata that shares the strings' metatable carries raw bytes.
    if (!lua_getmetatable(L, index)) {
        return false;
    }
    lua_pushstring(L, "");
    bool same = false;
    // The stack is now: value's metatable, "", strings' metatable. That makes -3 the value's
    // metatable when it is compared.
    if (lua_getmetatable(L, -1)) {
        same = lua_rawequal(L, -1, -3) != 0;
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return same;
}

} // namespace

// The __tostring function at the top, called with the object: a string
// result, or the empty text. The call is protected: this runs inside native
// calls, and an error escaping one would leave its call frame behind.
String LuaScriptManager::CallToString(lua_State* L, int object) {
    // Pushes the object as the single argument above the __tostring function that
    // luaL_getmetafield left on top, so ProtectedCall(L, 1) calls it with the object. On failure
    // the error is reported and the empty text is returned.
    lua_pushvalue(L, object);
    if (!ProtectedCall(L, 1)) {
        ReportError(L);
        return String();
    }
    String text;
    // Only a string result becomes text. A number, nil or any other result gives the empty text,
    // and the result is popped either way.
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* utf8 = lua_tolstring(L, -1, &length);
        text = ScriptTextFromUtf8(std::string_view(utf8, length));
    }
    lua_pop(L, 1);
    return text;
}

String LuaScriptManager::ValueToText(lua_State* L, int index) {
    // Made absolute because the string, number and table branches push values above it.
    index = Absolute(L, index);
    switch (lua_type(L, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: {
        // A copy is converted so that a number argument stays a number.
        lua_pushvalue(L, index);
        size_t length = 0;
        const char* utf8 = lua_tolstring(L, -1, &length);
        String text = ScriptTextFromUtf8(std::string_view(utf8, length));
        lua_pop(L, 1);
        return text;
    }
    case LUA_TNIL:
        return String(u"nil");
    case LUA_TBOOLEAN:
        return String(lua_toboolean(L, index) ? u"true" : u"false");
    case LUA_TTABLE:
        // luaL_getmetafield pushes the field only when it exists. A non-function field is popped,
        // and the table is then shown by its address.
        if (luaL_getmetafield(L, index, "__tostring")) {
            if (lua_isfunction(L, -1)) {
                return CallToString(L, index);
            }
            lua_pop(L, 1);
        }
        return AddressText("table", lua_topointer(L, index));
    case LUA_TFUNCTION:
        return AddressText("function", lua_topointer(L, index));
    // Light userdata, full userdata and threads give the empty text.
    default:
        return String();
    }
}

const char16_t* LuaScriptManager::ValueToLentText(lua_State* L, int index) {
    // Strings and numbers are lent straight from their UTF-8 bytes. Every other type is lent from
    // the text ValueToText builds.
    int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        lua_pushvalue(L, index);
        size_t length = 0;
        const char* utf8 = lua_tolstring(L, -1, &length);
        const char16_t* text = LendText(utf8, length);
        lua_pop(L, 1);
        return text;
    }
    return LendText(ValueToText(L, index));
}

void LuaScriptManager::PushVariable(lua_State* L, const Variable& value, ScriptObject* owner) {
    // Normally pushes exactly one value. Nothing is pushed when the stack cannot grow by four
    // slots, and a function reference that is found nowhere with no owner stays nil.
    if (!lua_checkstack(L, 4)) {
        return;
    }
    if (value.IsArray()) {
        // An array becomes a sequence: child 0 goes to [1], child 1 to [2], and so on.
        lua_createtable(L, static_cast<int>(value.ChildCount()), 0);
        for (_dword i = 0; i < value.ChildCount(); ++i) {
            PushVariable(L, *value.Child(i), owner);
            lua_rawseti(L, -2, static_cast<int>(i) + 1);
        }
        return;
    }
    switch (value.Type()) {
    case Variable::_TYPE_BOOL:
        lua_pushboolean(L, value.GetBool() ? 1 : 0);
        return;
    case Variable::_TYPE_CHAR16:
    case Variable::_TYPE_INT8:
    case Variable::_TYPE_INT16:
    case Variable::_TYPE_INT32:
    case Variable::_TYPE_UINT8:
    case Variable::_TYPE_UINT16:
        // These narrow types fit lua_Integer. The 64-bit and unsigned 32-bit types below go
        // through lua_Number, a double, so magnitudes above 2^53 are rounded.
        lua_pushinteger(L, static_cast<lua_Integer>(value.GetInt64()));
        return;
    case Variable::_TYPE_INT64:
        lua_pushnumber(L, static_cast<lua_Number>(value.GetInt64()));
        return;
    case Variable::_TYPE_UINT32:
    case Variable::_TYPE_UINT64:
        lua_pushnumber(L, static_cast<lua_Number>(value.GetUInt64()));
        return;
    case Variable::_TYPE_FLOAT:
    case Variable::_TYPE_DOUBLE:
        lua_pushnumber(L, value.GetDouble());
        return;
    case Variable::_TYPE_BYTES:
        lua_pushlstring(L, reinterpret_cast<const char*>(value.BytesData()), value.BytesSize());
        return;
    case Variable::_TYPE_TEXT: {
        std::string utf8 = Utf16ToUtf8(std::u16string_view(value.TextData(), value.TextLength()));
        lua_pushlstring(L, utf8.data(), utf8.size());
        return;
    }
    case Variable::_TYPE_OBJECT: {
        // Only addresses found in the object table are bound objects; any
        // other address is never dereferenced.
        PushObjectTableOf(L, value.GetObject());
        // Only a found table takes the object out of the keep table. Once a script can reach the
        // table, script references hold it instead.
        if (lua_istable(L, -1)) {
            LeaveKeepTable(L, static_cast<ScriptObject*>(value.GetObject()));
        }
        return;
    }
    case Variable::_TYPE_FUNCTION: {
        ScriptKey reference = value.GetFunctionRef();
        // The reference is looked up in the registry first. If that gives nil and an owner is
        // given, it is looked up in the owner's table under a light-userdata key equal to the
        // reference number.
        lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(reference));
        if (lua_isnil(L, -1) && owner != nullptr) {
            lua_pop(L, 1);
            PushObjectTable(L, owner);
            if (lua_istable(L, -1)) {
                lua_pushlightuserdata(L, reinterpret_cast<void*>(reference));
                lua_rawget(L, -2);
                lua_remove(L, -2);
            }
            KX_ASSERT_TEXT(lua_type(L, -1) == LUA_TFUNCTION, u"lua_type( mLuaState, -1 ) == LUA_TFUNCTION");
        }
        return;
    }
    case Variable::_TYPE_MAP:
        // A child with a numeric key is stored under that number, so key 1 lands at [1]. Any other
        // child is stored under its UTF-8 name.
        lua_createtable(L, 0, static_cast<int>(value.ChildCount()));
        for (_dword i = 0; i < value.ChildCount(); ++i) {
            const Variable* child = value.Child(i);
            if (child->HasNumericKey()) {
                lua_pushnumber(L, child->NumericKey());
            } else {
                std::string name = child->Name().ToUtf8();
                lua_pushlstring(L, name.data(), name.size());
            }
            PushVariable(L, *child, owner);
            lua_rawset(L, -3);
        }
        return;
    default:
        lua_pushnil(L);
        return;
    }
}

void LuaScriptManager::ToVariable(lua_State* L, int index, Variable& target, int depth) {
    // Absolute because the bytes, text and table branches push values and iterate with lua_next.
    index = Absolute(L, index);
    _dword type = target.Type();
    // A target that already holds an array, function, map or nil is left unchanged. Any other
    // preset type forces the conversion to that type, and type none lets the Lua type decide.
    if (target.IsArray() || type == Variable::_TYPE_FUNCTION || type == Variable::_TYPE_MAP ||
        type == Variable::_TYPE_NIL) {
        return;
    }
    switch (type) {
    case Variable::_TYPE_NONE:
        break;
    case Variable::_TYPE_BOOL:
        target.SetBool(lua_toboolean(L, index) != 0);
        return;
    case Variable::_TYPE_CHAR16:
        // Rounded through RoundNumber before the narrowing cast. A value that is not a number
        // reads as 0 through lua_tonumber.
        target.SetChar16(static_cast<char16_t>(RoundNumber(lua_tonumber(L, index))));
        return;
    case Variable::_TYPE_INT8:
        target.SetInt8(static_cast<int8_t>(RoundNumber(lua_tonumber(L, index))));
        return;
    case Variable::_TYPE_INT16:
        target.SetInt16(static_cast<int16_t>(RoundNumber(lua_tonumber(L, index))));
        return;
    case Variable::_TYPE_INT32:
        target.SetInt32(static_cast<int32_t>(RoundNumber(lua_tonumber(L, index))));
        return;
    case Variable::_TYPE_UINT8:
        target.SetUInt8(static_cast<uint8_t>(RoundNumber(lua_tonumber(L, index))));
        return;
    case Variable::_TYPE_UINT16:
        target.SetUInt16(static_cast<uint16_t>(RoundNumber(lua_tonumber(L, index))));
        return;
    case Variable::_TYPE_INT64:
    case Variable::_TYPE_UINT32:
    case Variable::_TYPE_UINT64: {
        // Unlike the narrow types above, the 64-bit and uint32 targets are truncated rather than
        // rounded.
        double number = lua_tonumber(L, index);
        if (type == Variable::_TYPE_INT64) {
            target.SetInt64(TruncateSigned(number));
        } else if (type == Variable::_TYPE_UINT32) {
            target.SetUInt32(static_cast<uint32_t>(TruncateUnsigned(number)));
        } else {
            target.SetUInt64(TruncateUnsigned(number));
        }
        return;
    }
    case Variable::_TYPE_FLOAT:
        target.SetFloat(static_cast<float>(lua_tonumber(L, index)));
        return;
    case Variable::_TYPE_DOUBLE:
        target.SetDouble(lua_tonumber(L, index));
        return;
    case Variable::_TYPE_BYTES: {
        size_t length = 0;
        // Converted on a copy because lua_tolstring changes a number in place. A value that is
        // neither string nor number gives null bytes and length 0.
        lua_pushvalue(L, index);
        const char* bytes = lua_tolstring(L, -1, &length);
        target.SetBytes(bytes, bytes != nullptr ? static_cast<_dword>(length) : 0);
        lua_pop(L, 1);
        return;
    }
    case Variable::_TYPE_TEXT:
        target.SetText(ValueToText(L, index));
        return;
    case Variable::_TYPE_OBJECT:
        target.SetObject(BoundObject(L, index));
        return;
    default:
        return;
    }

    // Type none: decided by the Lua type.
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        target.SetBool(lua_toboolean(L, index) != 0);
        return;
    case LUA_TNUMBER:
        target.SetDouble(lua_tonumber(L, index));
        return;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* utf8 = lua_tolstring(L, index, &length);
        target.SetText(ScriptTextFromUtf8(std::string_view(utf8, length)));
        return;
    }
    case LUA_TLIGHTUSERDATA:
        // A light userdata is stored as an object address.
        target.SetObject(lua_touserdata(L, index));
        return;
    case LUA_TFUNCTION:
        // The registry reference keeps the function alive for as long as the reference is held.
        lua_pushvalue(L, index);
        target.SetFunctionRef(luaL_ref(L, LUA_REGISTRYINDEX));
        return;
    case LUA_TUSERDATA:
        // Only full userdata that shares the strings' metatable becomes bytes. Any other userdata
        // leaves the target with type none.
        if (IsStringMetatable(L, index)) {
            target.SetBytes(lua_touserdata(L, index), static_cast<_dword>(lua_objlen(L, index)));
        }
        return;
    case LUA_TTABLE:
        break;
    default:
        return;
    }

    // A bound object's table becomes an object value and is never walked as data.
    if (ScriptObject* object = BoundObject(L, index)) {
        target.SetObject(object);
        return;
    }
    // The depth limit also ends tables that contain themselves: each nested level adds 1 until 64
    // is reached.
    if (depth >= _MAX_CONVERSION_DEPTH || !lua_checkstack(L, 4)) {
        return;
    }
    // Counts keys only until the count passes the border length. For example, {10,20,30} gives
    // length 3 and count 3, so it is an array. {10,20,x=1} gives length 2, the third key makes the
    // count 3, and it becomes a map. An empty table has length 0 and becomes an empty map.
    size_t length = lua_objlen(L, index);
    size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);
        if (++count > length) {
            // Breaking leaves lua_next's key on the stack, so it is popped here.
            lua_pop(L, 1);
            break;
        }
    }
    if (length >= 1 && count <= length) {
        target.MakeArray(Variable::_TYPE_NONE, static_cast<_dword>(length));
        for (size_t i = 0; i < length; ++i) {
            lua_rawgeti(L, index, static_cast<int>(i) + 1);
            ToVariable(L, -1, *target.Child(static_cast<_dword>(i)), depth + 1);
            lua_pop(L, 1);
        }
        return;
    }
    target.MakeMap();
    lua_pushnil(L);                                    // k
    while (lua_next(L, index) != 0) {                  // k v
        // ValueToText works on a copy of the key. Converting the key in place with lua_tolstring
        // would break the lua_next walk.
        Variable* child = target.AppendChild(ValueToText(L, -2));
        // A number key is kept both as text and as the number, so PushVariable restores it as a
        // number.
        if (lua_type(L, -2) == LUA_TNUMBER) {
            child->SetNumericKey(lua_tonumber(L, -2));
        }
        ToVariable(L, -1, *child, depth + 1);
        lua_pop(L, 1);                                 // k
    }
}

// --- Globals and fields -----------------------------------------------------

void LuaScriptManager::SetValue(ScriptObject* object, const char* name, const Variable& value) {
    // A null name sets nothing.
    if (name == nullptr) {
        return;
    }
    lua_State* L = Thread();
    if (object != nullptr) {
        PushObjectTable(L, object);                    // T
        // An object without a table is skipped silently.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return;
        }
    } else {
        lua_pushvalue(L, LUA_GLOBALSINDEX);            // G
    }
    lua_pushstring(L, name);
    PushVariable(L, value, object);
    // The stack is now table, name, value. rawset bypasses __newindex, so property setters do not
    // run.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaScriptManager::SetValue(ScriptObject* object, const char16_t* name, const Variable& value) {
    if (name != nullptr) {
        // The UTF-16 name is converted to UTF-8, then handled by the char overload.
        SetValue(object, String(name).ToUtf8().c_str(), value);
    }
}

namespace {

// Stack: t name. An ordinary read (getters run), inside a protected call.
int ReadField(lua_State* L) {
    // A gettable that runs __index can raise an error, which is why GetValue calls this through
    // ProtectedCall.
    lua_gettable(L, 1);
    return 1;
}

} // namespace

Variable LuaScriptManager::GetValue(ScriptObject* object, const char* name) {
    Variable result;
    if (name == nullptr) {
        return result;
    }
    lua_State* L = Thread();
    // The reader is pushed first, so the table and name pushed after it become its two arguments.
    lua_pushcfunction(L, &ReadField);                  // f
    if (object != nullptr) {
        PushObjectTable(L, object);                    // f T
        if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            return result;
        }
    } else {
        lua_pushvalue(L, LUA_GLOBALSINDEX);            // f G
    }
    lua_pushstring(L, name);                           // f t name
    // On failure the error is reported and the result keeps type none.
    if (!ProtectedCall(L, 2)) {                        // v | err
        ReportError(L);
        return result;
    }
    // The result has type none, so the value's Lua type decides what it becomes.
    ToVariable(L, -1, result);
    lua_pop(L, 1);
    return result;
}

Variable LuaScriptManager::GetValue(ScriptObject* object, const char16_t* name) {
    if (name == nullptr) {
        return Variable();
    }
    return GetValue(object, String(name).ToUtf8().c_str());
}

} // namespace kavex
