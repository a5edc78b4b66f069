// Classes, bound objects and their lifetimes.
#include <lua.hpp>

#include <cstdio>
#include <new>

#include "common/Log.h"
#include "script/LuaScriptManager.h"
#include "script/LuaTableExtensions.h"

namespace kavex {

namespace {

// How many companions a lookup walks: the table's own, then its companion's.
constexpr int _COMPANION_LEVELS = 2;

// Looks `key` up through the companion chain of the table at `table`, with
// the companion table at `companions`. Leaves the value on the stack and
// returns true when found; leaves the stack as it was otherwise.
bool CompanionLookup(lua_State* L, int table, int key, int companions) {
    int top = lua_gettop(L);
    lua_pushvalue(L, table);                           // t
    lua_rawget(L, companions);                         // c
    for (int level = 0; level < _COMPANION_LEVELS && lua_istable(L, -1); ++level) {
        lua_pushvalue(L, key);                         // c k
        lua_rawget(L, -2);                             // c v
        if (!lua_isnil(L, -1)) {
            lua_replace(L, top + 1);                   // v
            lua_settop(L, top + 1);
            return true;
        }
        lua_pop(L, 1);                                 // c
        lua_rawget(L, companions);                     // c'
    }
    lua_settop(L, top);
    return false;
}

// Address of a table's tag block, or null.
void* TagAddress(lua_State* L, int table, int tags) {
    lua_pushvalue(L, table);                           // t
    lua_rawget(L, tags);                               // tag
    void* tag = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return tag;
}

void PushAddressText(lua_State* L, const char* prefix, const void* address) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s: 0x%lx", prefix, static_cast<unsigned long>(uintptr_t(address)));
    lua_pushstring(L, text);
}

} // namespace

// --- Natives reached from scripts -------------------------------------------

// Inlined into the trampoline and the index handlers: it is on every call.
[[gnu::always_inline]] inline int LuaScriptManager::RunNative(lua_State* L, void* data, NativeFunction function,
                                                              ScriptObject* resolved, int top, int selfIndex,
                                                              int firstArg) {
    size_t depth = mCalls.size();
    mCalls.push_back(CallFrame{L, nullptr, resolved, top, selfIndex, firstArg});
    mPreparedData = data;
    mFramePrepared = true;
    int results = 0;
    if (!mProfiling) {
        results = function(L);
    } else {
        bool entered = EnterBoundNative(data, function);
        results = function(L);
        LeaveBoundNative(entered);
    }
    if (mCalls.size() > depth) {
        mCalls.resize(depth);
    }
    mFramePrepared = false;
    return results;
}

int LuaScriptManager::Trampoline(lua_State* L) {
    auto* entry = static_cast<const NativeEntry*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (gLuaScriptManager == nullptr || entry == nullptr || entry->function == nullptr) {
        return 0;
    }
    // The call may come from a coroutine: the frame names the thread that called.
    return gLuaScriptManager->RunNative(L, entry->data, entry->function, nullptr, -1, 1, 0);
}

// Only a bound object without a private member table has its class's
// metatable as its only companion, which the fast paths rely on.
bool LuaScriptManager::IsPlainObject(const TagBlock* tag) {
    return tag != nullptr && tag->marker == _BOUND_OBJECT_MARKER && (tag->flags & _TAG_OWN_TABLE) == 0 &&
           tag->classRecord != nullptr && gLuaScriptManager != nullptr;
}

[[gnu::always_inline]] inline int LuaScriptManager::RunAccessor(lua_State* L,
                                                                const LuaClassRecord::Accessor& accessor,
                                                                AccessorCall call) {
    if (accessor.function == nullptr || gLuaScriptManager == nullptr) {
        return 0;
    }
    // The accessor runs as if called, with the object already found and
    // its arguments where the handler has them.
    return gLuaScriptManager->RunNative(L, accessor.data, accessor.function, call.self, call.top, call.selfIndex,
                                        call.firstArg);
}

// The index handler of an object's own metatable (see AttachObjectMetatable).
// Upvalues: 1 companion table, 2 tag table, 3 the object's tag block, 4 the
// object's table. Stack: the object metatable, key. The engine comes here
// only for a key that is neither in the table nor among the class's members,
// which it found in the object metatable itself: what is left is a property.
int LuaScriptManager::ObjectIndex(lua_State* L) {
    auto* tag = static_cast<TagBlock*>(lua_touserdata(L, lua_upvalueindex(3)));
    if (tag->marker == _BOUND_OBJECT_MARKER && tag->classRecord != nullptr && gLuaScriptManager != nullptr) {
        // Only a string key has a registered name; any other key gives an
        // address no name has, or null.
        const LuaClassRecord::Accessor* found = tag->classRecord->getters.Find(lua_topointer(L, 2));
        if (found != nullptr && !found->shadowed) {
            // The getter sees the object's table as self, from the upvalue,
            // and no arguments.
            return RunAccessor(L, *found, AccessorCall{tag->object, 1, lua_upvalueindex(4), 2}) > 0 ? 1 : 0;
        }
    }
    // Every other case as for any instance, with the object's table first.
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(4));
    lua_replace(L, 1);
    return InstanceIndex(L);
}

// The assignment handler of an object's own metatable. Upvalues: 1 companion
// table, 2 tag table, 3 the object's tag block. Stack: T key value.
int LuaScriptManager::ObjectNewIndex(lua_State* L) {
    auto* tag = static_cast<TagBlock*>(lua_touserdata(L, lua_upvalueindex(3)));
    if (tag->marker == _BOUND_OBJECT_MARKER && tag->classRecord != nullptr && gLuaScriptManager != nullptr) {
        const LuaClassRecord::Accessor* found = tag->classRecord->setters.Find(lua_topointer(L, 2));
        if (found != nullptr) {
            // The common write: a named setter, which sees (T, value); the
            // engine calls this with exactly (T, key, value), and the key
            // stays where it is in case the value goes to the table. A
            // setter that ends with its object consumed the value; that
            // result is never looked at, so it is not even pushed (self
            // index 0).
            LuaScriptManager& manager = *gLuaScriptManager;
            manager.mEndedWithSelf = false;
            int results = RunAccessor(L, *found, AccessorCall{tag->object, 3, 0, 3});
            if (manager.mEndedWithSelf || (results > 0 && !lua_isnil(L, -1))) {
                return 0;                              // consumed by the setter
            }
            lua_settop(L, 3);
            lua_rawset(L, 1);
            return 0;
        }
    }
    return InstanceNewIndex(L);
}

// Upvalues: 1 companion table, 2 tag table. Stack: T key.
int LuaScriptManager::InstanceIndex(lua_State* L) {
    // The engine calls this with exactly (T, key); the tag lookup needs no
    // other check, since only tables have tags.
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(2));                // T k tag
    auto* tag = static_cast<TagBlock*>(lua_touserdata(L, -1));
    if (IsPlainObject(tag) && lua_type(L, 2) == LUA_TSTRING) {
        LuaClassRecord* record = tag->classRecord;
        const LuaClassRecord::Accessor* found = record->getters.Find(lua_topointer(L, 2));
        if (found != nullptr && !found->shadowed) {
            // The common read: a named getter of a bound object. It sees
            // (T) as its arguments; the scratch above stays unseen.
            return RunAccessor(L, *found, AccessorCall{tag->object, 1, 1, 2}) > 0 ? 1 : 0;
        }
        // The other common read, a method: the object's only companion is
        // its class's metatable, so one raw lookup there finds it, with the
        // tag already in hand.
        if (lua_getmetatable(L, 1)) {                  // T k tag MT
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);                         // T k tag MT v
            if (!lua_isnil(L, -1)) {
                return 1;
            }
        }
        lua_settop(L, 3);                              // T k tag
    }
    if (!lua_istable(L, 1)) {
        return 0;
    }
    lua_settop(L, 2);                                  // T k
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(2));                // T k tag
    ScriptObject* self = nullptr;
    if (tag != nullptr && tag->marker == _BOUND_OBJECT_MARKER && (tag->flags & _TAG_OWN_TABLE) == 0) {
        // The usual object: its companion is its metatable, which has no
        // companion of its own, so one lookup covers the chain.
        self = tag->object;
        lua_getmetatable(L, 1);                        // T k tag MT
        lua_replace(L, 3);                             // T k MT
        lua_pushvalue(L, 2);
        lua_rawget(L, 3);                              // T k MT v
        if (!lua_isnil(L, 4)) {
            return 1;
        }
        lua_settop(L, 3);                              // T k MT
    } else {
        lua_settop(L, 2);                              // T k
        if (CompanionLookup(L, 1, 2, lua_upvalueindex(1))) {
            return 1;                                  // T k v
        }
        if (!lua_getmetatable(L, 1)) {                 // T k MT
            return 0;
        }
    }
    bool named = false;
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_pushlightuserdata(L, GetterKey(lua_tostring(L, 2))); // T k MT lud
        lua_rawget(L, 3);                              // T k MT getter
        named = !lua_isnil(L, -1);
        if (!named) {
            lua_pop(L, 1);                             // T k MT
        }
    }
    if (!named) {
        void* metatableTag = TagAddress(L, 3, lua_upvalueindex(2));
        if (metatableTag == nullptr) {
            return 0;
        }
        lua_pushlightuserdata(L, GetterKey(metatableTag)); // T k MT lud
        lua_rawget(L, 3);                              // T k MT getter
    }
    if (lua_tocfunction(L, -1) == &LuaScriptManager::Trampoline && gLuaScriptManager != nullptr) {
        // A bound native getter runs right here instead of through another
        // call into the engine. It sees the stack it would see when called:
        // (T) or (T, key).
        lua_getupvalue(L, -1, 1);                      // T k MT getter entry
        auto* entry = static_cast<const NativeEntry*>(lua_touserdata(L, -1));
        if (entry == nullptr || entry->function == nullptr) {
            return 0;
        }
        void* data = entry->data;
        NativeFunction function = entry->function;
        lua_settop(L, named ? 1 : 2);
        return RunAccessor(L, LuaClassRecord::Accessor{data, function}, AccessorCall{self, -1, 1, 2}) > 0 ? 1 : 0;
    }
    if (!lua_isfunction(L, -1)) {
        return 0;
    }
    lua_pushvalue(L, 1);                               // T k MT getter T
    if (named) {
        lua_call(L, 1, 1);                             // T k MT v
    } else {
        lua_pushvalue(L, 2);                           // T k MT getter T k
        lua_call(L, 2, 1);                             // T k MT v
    }
    return 1;
}

// Upvalues: 1 companion table, 2 tag table. Stack: T key value.
int LuaScriptManager::InstanceNewIndex(lua_State* L) {
    if (!lua_istable(L, 1)) {
        return 0;
    }
    lua_settop(L, 3);                                  // T k v
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(2));                // T k v tag
    auto* tag = static_cast<TagBlock*>(lua_touserdata(L, 4));
    lua_pop(L, 1);                                     // T k v
    // Only an object with a private member table keeps plain values aside.
    bool ownTable = tag != nullptr && (tag->flags & _TAG_OWN_TABLE) != 0;
    if (IsPlainObject(tag) && lua_type(L, 2) == LUA_TSTRING) {
        const LuaClassRecord::Accessor* found = tag->classRecord->setters.Find(lua_topointer(L, 2));
        if (found != nullptr) {
            // The common write: a named setter of a bound object, called
            // with (T, value); the key stays in its slot.
            if (RunAccessor(L, *found, AccessorCall{tag->object, 3, 1, 3}) > 0 && !lua_isnil(L, -1)) {
                return 0;
            }
            lua_settop(L, 3);
            lua_rawset(L, 1);
            return 0;
        }
    }
    if (lua_getmetatable(L, 1)) {                      // T k v MT
        bool named = false;
        if (lua_type(L, 2) == LUA_TSTRING) {
            lua_pushlightuserdata(L, SetterKey(lua_tostring(L, 2)));
            lua_rawget(L, 4);                          // T k v MT setter
            named = !lua_isnil(L, -1);
            if (!named) {
                lua_pop(L, 1);
            }
        }
        if (!named) {
            void* tag = TagAddress(L, 4, lua_upvalueindex(2));
            lua_pushlightuserdata(L, SetterKey(tag));
            lua_rawget(L, 4);                          // T k v MT setter
            if (tag == nullptr) {
                lua_pop(L, 1);
                lua_pushnil(L);
            }
        }
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);                       // ... setter T
            if (named) {
                lua_pushvalue(L, 3);                   // ... setter T v
                lua_call(L, 2, 1);                     // ... r
            } else {
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);                   // ... setter T k v
                lua_call(L, 3, 1);                     // ... r
            }
            if (!lua_isnil(L, -1)) {
                return 0;                              // consumed by the setter
            }
        }
        lua_settop(L, 4);                              // T k v MT
    } else {
        lua_pushnil(L);                                // T k v nil
    }
    // A private member table (the object's companion) takes plain values.
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(1));                // T k v MT c
    int target = 1;
    if (ownTable && lua_istable(L, 5)) {
        target = 5;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, target);
    return 0;
}

int LuaScriptManager::InstanceToString(lua_State* L) {
    if (lua_getmetatable(L, 1)) {                      // o MT
        lua_pushstring(L, "tostring");
        lua_rawget(L, -2);                             // o MT f
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_call(L, 1, 1);                         // o MT s
            return 1;
        }
        lua_pop(L, 2);                                 // o
    }
    ScriptObject* object = gLuaScriptManager != nullptr ? gLuaScriptManager->BoundObject(L, 1) : nullptr;
    PushAddressText(L, "table", object);
    return 1;
}

// Upvalues: 1 the empty index table, 2 companion table. Stack: C key.
int LuaScriptManager::ClassIndex(lua_State* L) {
    lua_settop(L, 2);
    if (lua_istable(L, 1) && CompanionLookup(L, 1, 2, lua_upvalueindex(2))) {
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

// Upvalues: 1 companion table, 2 tag table. Stack: C key value.
int LuaScriptManager::ClassNewIndex(lua_State* L) {
    lua_settop(L, 3);
    if (!lua_istable(L, 1)) {
        return 0;
    }
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(1));                // C k v M
    if (!lua_istable(L, 4)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_rawset(L, 1);
        return 0;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, 4);                                  // M[k] = v
    // Instances look members up in the instance metatable, so existing and
    // future objects see the new member too.
    lua_pushlightuserdata(L, MemberMetatableKey());
    lua_rawget(L, 4);                                  // C k v M MT
    if (lua_istable(L, 5)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_rawset(L, 5);
        auto* tag = static_cast<TagBlock*>(TagAddress(L, 5, lua_upvalueindex(2)));
        LuaClassRecord* record = tag != nullptr ? tag->classRecord : nullptr;
        if (record != nullptr && lua_type(L, 2) == LUA_TSTRING) {
            // The new member now shadows an accessor of the same name.
            record->AddMember(lua_topointer(L, 2));
        }
        if (record != nullptr && record->objectMetatables != 0) {
            // Every object metatable holds the members too.
            lua_rawgeti(L, LUA_REGISTRYINDEX, record->objectMetatables); // C k v M MT objects
            lua_pushnil(L);
            while (lua_next(L, 6) != 0) {              // ... objects mt true
                lua_pop(L, 1);
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);
                lua_rawset(L, -3);                     // ... objects mt
            }
        }
    }
    return 0;
}

// __gc of a bound object's tag block: the table is gone.
int LuaScriptManager::ObjectDestroyer(lua_State* L) {
    auto* tag = static_cast<TagBlock*>(lua_touserdata(L, 1));
    if (tag == nullptr || tag->marker != _BOUND_OBJECT_MARKER || tag->object == nullptr) {
        return 0;
    }
    ScriptObject* object = tag->object;
    if (gLuaScriptManager != nullptr) {
        gLuaScriptManager->ForgetTag(tag);
    }
    tag->marker = 0;
    tag->object = nullptr;
    ScriptBinding* binding = object->mBinding;
    if (binding == nullptr || binding->mTag != tag) {
        return 0;
    }
    binding->mTag = nullptr;
    if (binding->mKept || binding->mNativeRefs > 0) {
        // Only a closing state gets here: a native owner still holds the
        // object, so just the script side goes away.
        binding->mState = nullptr;
        binding->mPins.clear();
        return 0;
    }
    binding->mPins.clear();
    delete object;
    return 0;
}

// --- Helpers ----------------------------------------------------------------

LuaScriptManager::NativeEntry* LuaScriptManager::EntryFor(void* data, NativeFunction function) {
    std::unique_ptr<NativeEntry>& entry = mNativeEntries[{data, reinterpret_cast<void*>(function)}];
    if (!entry) {
        entry = std::make_unique<NativeEntry>(NativeEntry{data, function});
    }
    return entry.get();
}

void LuaScriptManager::PushClosure(lua_State* L, void* data, NativeFunction function) {
    // Data and function come as one entry, which the manager keeps for its
    // whole life (closures live no longer than its states).
    lua_pushlightuserdata(L, EntryFor(data, function));
    lua_pushcclosure(L, &LuaScriptManager::Trampoline, 1);
}

void LuaScriptManager::ForgetTag(TagBlock* tag) {
    if (tag->table != nullptr && FindTag(tag->table) == tag) {
        EraseTable(tag->table);
    }
    tag->table = nullptr;
}

void LuaScriptManager::ForgetTableAddress(void* context, void* block) {
    auto* manager = static_cast<LuaScriptManager*>(context);
    if (manager->mBoundTables.Count() != 0) {
        if (TagBlock* tag = manager->FindTag(block)) {
            tag->table = nullptr;
            manager->EraseTable(block);
        }
    }
}

LuaScriptManager::StateRecord* LuaScriptManager::RecordOf(ScriptObject* object) {
    if (object == nullptr || object->mBinding == nullptr) {
        return nullptr;
    }
    ScriptBinding* binding = object->mBinding;
    if (binding->mState == nullptr || binding->mTag == nullptr || binding->mState == mClosingState) {
        return nullptr;
    }
    return FindRecord(binding->mState);
}

lua_State* LuaScriptManager::ObjectThread(ScriptObject* object) {
    StateRecord* record = RecordOf(object);
    if (record == nullptr) {
        return nullptr;
    }
    return record->state == mLuaState ? Thread() : record->state;
}

ScriptObject* LuaScriptManager::BoundObject(lua_State* L, int index) {
    // By address first: a table's address names it for as long as the
    // table lives, and no other value yields the address of a live table
    // (a light userdata could only if native code made one of it).
    if (TagBlock* tag = FindTag(lua_topointer(L, index))) {
        return tag->marker == _BOUND_OBJECT_MARKER ? tag->object : nullptr;
    }
    if (!mAdoptedBindings || lua_type(L, index) != LUA_TTABLE) {
        return nullptr;
    }
    if (index < 0) {
        index = lua_gettop(L) + index + 1;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, mTagTableRef);   // tags
    lua_pushvalue(L, index);                           // tags t
    lua_rawget(L, -2);                                 // tags tag
    auto* tag = static_cast<const TagBlock*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return tag != nullptr && tag->marker == _BOUND_OBJECT_MARKER ? tag->object : nullptr;
}

void LuaScriptManager::PushObjectTableOf(lua_State* L, void* object) {
    PushRegistry(L, Current().objectTable);            // objects
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);                                 // objects T
    lua_remove(L, -2);                                 // T
}

void LuaScriptManager::PushObjectTable(lua_State* L, ScriptObject* object) {
    StateRecord* record = RecordOf(object);
    if (record == nullptr) {
        lua_pushnil(L);
        return;
    }
    PushRegistry(L, record->objectTable);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void LuaScriptManager::SetObjectEntry(lua_State* L, int table, ScriptObject* object, int valueIndex) {
    if (valueIndex < 0) {
        valueIndex = lua_gettop(L) + valueIndex + 1;
    }
    PushRegistry(L, table);
    lua_pushlightuserdata(L, object);
    if (valueIndex == 0) {
        lua_pushnil(L);
    } else {
        lua_pushvalue(L, valueIndex);
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaScriptManager::LeaveKeepTable(lua_State* L, ScriptObject* object) {
    StateRecord* record = RecordOf(object);
    if (record == nullptr || !object->mBinding->mKept) {
        return;
    }
    SetObjectEntry(L, record->keepTable, object, 0);
    object->mBinding->mKept = false;
}

void LuaScriptManager::StoreInClassOrGlobal(lua_State* L, const char* name, bool onClassTable) {
    // Stack: value.
    if (onClassTable) {
        KX_ASSERT_TEXT(!mClassName.empty(), u"mClassName != _null");
        if (mClassName.empty()) {
            lua_pop(L, 1);
            return;
        }
        PushRegistry(L, mClassTableRef);               // v C
    } else if (!mClassName.empty()) {
        lua_pushvalue(L, mClassMetatableIndex);        // v MT
    } else {
        lua_setglobal(L, name);
        return;
    }
    KX_ASSERT_TEXT(lua_type(L, -1) == LUA_TTABLE, u"lua_type( mLuaState, -1 ) == LUA_TTABLE");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return;
    }
    lua_pushstring(L, name);                           // v t name
    if (!onClassTable && mClassRecord != nullptr) {
        mClassRecord->AddMember(lua_topointer(L, -1));
    }
    lua_pushvalue(L, -3);                              // v t name v
    lua_rawset(L, -3);                                 // v t
    lua_pop(L, 2);
}

// --- Classes ----------------------------------------------------------------

void LuaScriptManager::BeginClass(const char16_t* name, NativeFunction constructor) {
    KX_ASSERT_TEXT(mClassName.empty(), u"mClassName == _null");
    if (!mClassName.empty() || name == nullptr) {
        return;
    }
    lua_State* L = Thread();
    const StateRecord& record = Current();
    mClassName = String(name).ToUtf8();
    mStates[mCurrent]->classes.push_back(std::make_unique<LuaClassRecord>());
    mClassRecord = mStates[mCurrent]->classes.back().get();

    lua_newtable(L);                                   // C
    int classTable = lua_gettop(L);
    PushClosure(L, reinterpret_cast<void*>(constructor), constructor);
    lua_setfield(L, classTable, "new");                // C
    AddNativeProfile(reinterpret_cast<void*>(constructor), constructor, ClassMemberName(u"new"));
    lua_pushvalue(L, classTable);
    lua_setglobal(L, mClassName.c_str());

    luaL_newmetatable(L, mClassName.c_str());          // C MT
    int metatable = lua_gettop(L);
    PushRegistry(L, record.companionTable);
    PushRegistry(L, record.tagTable);
    lua_pushcclosure(L, &LuaScriptManager::InstanceIndex, 2);
    lua_setfield(L, metatable, "__index");
    PushRegistry(L, record.companionTable);
    PushRegistry(L, record.tagTable);
    lua_pushcclosure(L, &LuaScriptManager::InstanceNewIndex, 2);
    lua_setfield(L, metatable, "__newindex");
    lua_pushcfunction(L, &LuaScriptManager::InstanceToString);
    lua_setfield(L, metatable, "__tostring");
    lua_pushvalue(L, classTable);
    lua_setfield(L, metatable, "__metatable");

    // The metatable's own tag block gives the keys of the catch-all accessors.
    PushRegistry(L, record.tagTable);                  // C MT tags
    lua_pushvalue(L, metatable);
    auto* metatableTag = new (lua_newuserdata(L, sizeof(TagBlock))) TagBlock();
    metatableTag->classRecord = mClassRecord;
    lua_rawset(L, -3);
    lua_pop(L, 1);                                     // C MT
    mClassRecord->objectMetatables = NewRegistryTable(L, "k");

    PushRegistry(L, record.classMetatable);
    lua_setmetatable(L, classTable);
    PushRegistry(L, record.companionTable);            // C MT companions
    lua_pushvalue(L, classTable);
    lua_newtable(L);                                   // C MT companions C M
    lua_pushlightuserdata(L, MemberMetatableKey());
    lua_pushvalue(L, metatable);
    lua_rawset(L, -3);                                 // M[1] = MT
    lua_rawset(L, -3);                                 // companions[C] = M
    lua_pop(L, 1);                                     // C MT

    lua_pushvalue(L, classTable);
    mClassTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_remove(L, classTable);                         // MT stays until EndClass
    mClassMetatableIndex = lua_gettop(L);
}

void LuaScriptManager::EndClass() {
    KX_ASSERT_TEXT(!mClassName.empty(), u"mClassName != _null");
    if (mClassName.empty()) {
        return;
    }
    lua_State* L = Thread();
    if (mClassMetatableIndex <= lua_gettop(L)) {
        lua_remove(L, mClassMetatableIndex);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, mClassTableRef);
    mClassTableRef = 0;
    mClassMetatableIndex = 0;
    mClassName.clear();
    mClassRecord = nullptr;
}

void LuaScriptManager::RegisterFunction(const char16_t* name, void* data, NativeFunction function,
                                        bool onClassTable) {
    if (name == nullptr) {
        return;
    }
    lua_State* L = Thread();
    std::string utf8 = String(name).ToUtf8();
    PushClosure(L, data, function);
    StoreInClassOrGlobal(L, utf8.c_str(), onClassTable);
    AddNativeProfile(data, function, ClassMemberName(name));
}

const void* LuaScriptManager::PropertyKey(lua_State* L, const char16_t* name, const void** recordKey) {
    *recordKey = nullptr;
    if (name == nullptr || name[0] == 0) {
        PushRegistry(L, Current().tagTable);
        void* tag = TagAddress(L, mClassMetatableIndex, lua_gettop(L));
        lua_pop(L, 1);
        return tag;
    }
    // Interned and anchored for good, so the addresses never change.
    std::string utf8 = String(name).ToUtf8();
    lua_pushlstring(L, utf8.data(), utf8.size());
    const void* address = lua_tostring(L, -1);
    *recordKey = lua_topointer(L, -1);
    luaL_ref(L, LUA_REGISTRYINDEX);
    return address;
}

void LuaScriptManager::RegisterProperty(const char16_t* name, void* getterData, NativeFunction getter,
                                        void* setterData, NativeFunction setter) {
    KX_ASSERT_TEXT(!mClassName.empty(), u"mClassName != _null");
    if (mClassName.empty()) {
        return;
    }
    lua_State* L = Thread();
    const void* recordKey = nullptr;
    const void* key = PropertyKey(L, name, &recordKey);
    if (key == nullptr) {
        return;
    }
    bool named = name != nullptr && name[0] != 0;
    if (named && recordKey != nullptr && getter != nullptr) {
        mClassRecord->getters[recordKey] =
            LuaClassRecord::Accessor{getterData, getter, mClassRecord->members.count(recordKey) != 0};
    }
    if (named && recordKey != nullptr && setter != nullptr) {
        mClassRecord->setters[recordKey] = LuaClassRecord::Accessor{setterData, setter};
    }
    if (getter != nullptr) {
        lua_pushlightuserdata(L, GetterKey(key));
        PushClosure(L, getterData, getter);
        lua_rawset(L, mClassMetatableIndex);
        AddNativeProfile(getterData, getter, AccessorName(name, u"get"));
    }
    if (setter != nullptr) {
        lua_pushlightuserdata(L, SetterKey(key));
        PushClosure(L, setterData, setter);
        lua_rawset(L, mClassMetatableIndex);
        AddNativeProfile(setterData, setter, AccessorName(name, u"set"));
    }
}

void LuaScriptManager::RegisterReadOnlyProperty(const char16_t* name, void* getterData, NativeFunction getter) {
    RegisterProperty(name, getterData, getter, nullptr, nullptr);
}

void LuaScriptManager::RegisterConstant(const char16_t* name, const Variable& value, bool onClassTable) {
    if (name == nullptr) {
        return;
    }
    lua_State* L = Thread();
    std::string utf8 = String(name).ToUtf8();
    PushVariable(L, value, nullptr);
    StoreInClassOrGlobal(L, utf8.c_str(), onClassTable);
}

void LuaScriptManager::CreateGlobalObject(const char16_t* globalName, const char16_t* className) {
    if (globalName == nullptr || className == nullptr) {
        return;
    }
    lua_State* L = Thread();
    std::string global = String(globalName).ToUtf8();
    lua_getglobal(L, String(className).ToUtf8().c_str()); // C
    KX_ASSERT_TEXT(lua_type(L, -1) == LUA_TTABLE, u"lua_type( mLuaState, -1 ) == LUA_TTABLE");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "new");                        // C new
    lua_remove(L, -2);                                 // new
    // Protected: a constructor that raises must not take the process down
    // when no script is running to catch it.
    if (!ProtectedCall(L, 0)) {                        // err
        ReportError(L);
        return;
    }
    lua_setglobal(L, global.c_str());
}

// --- Objects ----------------------------------------------------------------

void LuaScriptManager::BindObject(const char16_t* className, ScriptObject* object, bool ownTable) {
    if (object == nullptr || object->mBinding != nullptr || className == nullptr) {
        return;
    }
    lua_State* L = Thread();
    const StateRecord& record = Current();
    luaL_getmetatable(L, String(className).ToUtf8().c_str()); // MT
    KX_ASSERT_TEXT(lua_type(L, -1) == LUA_TTABLE, u"lua_type( mLuaState, -1 ) == LUA_TTABLE");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    int metatable = lua_gettop(L);
    auto* binding = new ScriptBinding();
    binding->mState = record.state;
    binding->mOwnTable = ownTable;
    object->mBinding = binding;

    lua_newtable(L);                                   // MT T
    int table = lua_gettop(L);
    lua_pushvalue(L, metatable);
    lua_setmetatable(L, table);

    PushRegistry(L, record.companionTable);            // MT T companions
    lua_pushvalue(L, table);
    if (ownTable) {
        lua_newtable(L);                               // ... companions T P
        lua_pushvalue(L, -1);
        lua_pushvalue(L, metatable);
        lua_rawset(L, -5);                             // companions[P] = MT
    } else {
        lua_pushvalue(L, metatable);
    }
    lua_rawset(L, -3);                                 // companions[T] = P or MT
    lua_pop(L, 1);                                     // MT T

    SetObjectEntry(L, record.objectTable, object, table);
    SetObjectEntry(L, record.keepTable, object, table);

    PushRegistry(L, record.tagTable);                  // MT T tags
    lua_pushvalue(L, table);
    auto* tag = new (lua_newuserdata(L, sizeof(TagBlock))) TagBlock();
    tag->marker = _BOUND_OBJECT_MARKER;
    tag->flags = ownTable ? _TAG_OWN_TABLE : 0;
    tag->object = object;
    auto* metatableTag = static_cast<TagBlock*>(TagAddress(L, metatable, lua_gettop(L) - 2));
    tag->classRecord = metatableTag != nullptr ? metatableTag->classRecord : nullptr;
    PushRegistry(L, record.tagMetatable);
    lua_setmetatable(L, -2);
    lua_rawset(L, -3);                                 // tags[T] = tag
    binding->mTag = tag;
    lua_pop(L, 1);                                     // MT T
    if (!ownTable) {
        AttachObjectMetatable(L, table, metatable, record.tagTable);
    }
    if (record.allocator) {
        tag->table = lua_topointer(L, table);
        mBoundTables[tag->table] = tag;
    } else {
        mAdoptedBindings = true;
    }
    lua_pop(L, 2);
}

// An object without a private member table gets a metatable of its own: a
// copy of its class's instance metatable that is also its own __index, so
// the engine itself finds methods, constants and class members there, with
// no call. Its metatable's __index, reached for whatever is left, runs the
// property getters; its __newindex the setters. Both handlers carry the
// object's tag block, and the getter the object's table, since the engine
// hands the getter the object metatable. The copy is listed with the class,
// and members later added through the class table are stored into it too.
// The class table stays the one *getmetatable* yields (__metatable).
void LuaScriptManager::AttachObjectMetatable(lua_State* L, int table, int metatable, int tags) {
    const StateRecord& record = Current();
    lua_newtable(L);                                   // MTo
    int own = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, metatable) != 0) {              // MTo k v
        lua_pushvalue(L, -2);
        lua_insert(L, -2);                             // MTo k k v
        lua_rawset(L, own);                            // MTo k
    }
    lua_pushliteral(L, "__index");
    lua_pushvalue(L, own);
    lua_rawset(L, own);                                // MTo.__index = MTo
    PushRegistry(L, tags);
    lua_pushvalue(L, table);
    lua_rawget(L, -2);                                 // MTo tags tag
    lua_remove(L, -2);                                 // MTo tag
    int tag = lua_gettop(L);

    lua_pushliteral(L, "__newindex");
    PushRegistry(L, record.companionTable);
    PushRegistry(L, tags);
    lua_pushvalue(L, tag);
    lua_pushcclosure(L, &LuaScriptManager::ObjectNewIndex, 3);
    lua_rawset(L, own);

    lua_newtable(L);                                   // MTo tag MMo
    lua_pushliteral(L, "__index");
    PushRegistry(L, record.companionTable);
    PushRegistry(L, tags);
    lua_pushvalue(L, tag);
    lua_pushvalue(L, table);
    lua_pushcclosure(L, &LuaScriptManager::ObjectIndex, 4);
    lua_rawset(L, -3);
    lua_setmetatable(L, own);                          // MTo tag

    // The copy answers to the class's tag block like the class metatable,
    // so the general handlers find the catch-all accessors in it.
    PushRegistry(L, tags);                             // MTo tag tags
    lua_pushvalue(L, own);
    lua_pushvalue(L, metatable);
    lua_rawget(L, -3);                                 // MTo tag tags MTo classTag
    auto* classTag = static_cast<TagBlock*>(lua_touserdata(L, -1));
    lua_rawset(L, -3);
    lua_pop(L, 2);                                     // MTo

    if (classTag != nullptr && classTag->classRecord != nullptr && classTag->classRecord->objectMetatables != 0) {
        PushRegistry(L, classTag->classRecord->objectMetatables);
        lua_pushvalue(L, own);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_setmetatable(L, table);
}

void LuaScriptManager::ReleaseBinding(ScriptObject* object) {
    if (object == nullptr || object->mBinding == nullptr) {
        return;
    }
    ScriptBinding* binding = object->mBinding;
    StateRecord* record = RecordOf(object);
    if (record != nullptr) {
        // Destroyed natively while a script may still hold the table: the
        // table stops being a bound object and the destroyer never sees the
        // freed address.
        lua_State* L = ObjectThread(object);
        auto* tag = static_cast<TagBlock*>(binding->mTag);
        ForgetTag(tag);
        tag->marker = 0;
        tag->object = nullptr;
        SetObjectEntry(L, record->objectTable, object, 0);
        SetObjectEntry(L, record->keepTable, object, 0);
        SetObjectEntry(L, record->nativeRefTable, object, 0);
        for (int pin : binding->mPins) {
            luaL_unref(L, LUA_REGISTRYINDEX, pin);
        }
    }
    delete binding;
    object->mBinding = nullptr;
}

void LuaScriptManager::AttachChild(ScriptObject* parent, ScriptObject* child) {
    lua_State* L = ObjectThread(parent);
    if (L == nullptr || ObjectThread(child) == nullptr) {
        return;
    }
    PushObjectTable(L, parent);                        // P
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, child);
        PushObjectTable(L, child);
        lua_rawset(L, -3);
        LeaveKeepTable(L, child);
    }
    lua_pop(L, 1);
}

void LuaScriptManager::DetachChild(ScriptObject* parent, ScriptObject* child) {
    lua_State* L = ObjectThread(parent);
    if (L == nullptr || child == nullptr) {
        return;
    }
    PushObjectTable(L, parent);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, child);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    LeaveKeepTable(L, child);
}

void LuaScriptManager::PinObject(ScriptObject* object) {
    lua_State* L = ObjectThread(object);
    if (L == nullptr) {
        return;
    }
    PushObjectTable(L, object);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    object->mBinding->mPins.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
}

void LuaScriptManager::UnpinObject(ScriptObject* object) {
    lua_State* L = ObjectThread(object);
    if (L == nullptr || object->mBinding->mPins.empty()) {
        return;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, object->mBinding->mPins.front());
    object->mBinding->mPins.pop_front();
}

void LuaScriptManager::AddNativeRef(ScriptObject* object) {
    if (object == nullptr || object->mBinding == nullptr) {
        return;
    }
    ScriptBinding* binding = object->mBinding;
    if (++binding->mNativeRefs == 1) {
        // Held strongly while native code holds it, so no collection can take it.
        if (lua_State* L = ObjectThread(object)) {
            PushObjectTable(L, object);
            SetObjectEntry(L, RecordOf(object)->nativeRefTable, object, -1);
            lua_pop(L, 1);
        }
    }
}

void LuaScriptManager::ReleaseNativeRef(ScriptObject* object) {
    if (object == nullptr || object->mBinding == nullptr || object->mBinding->mNativeRefs == 0) {
        return;
    }
    if (--object->mBinding->mNativeRefs == 0) {
        if (lua_State* L = ObjectThread(object)) {
            SetObjectEntry(L, RecordOf(object)->nativeRefTable, object, 0);
        }
    }
}

} // namespace kavex
