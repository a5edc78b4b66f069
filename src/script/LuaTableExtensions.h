// The table extensions of the binding, emulated on stock LuaJIT.
//
// The binding needs four things from a table that Lua 5.1 does not give:
//
//   native tag       A tag block per table: word 0 a marker, then the native
//                    object. Kept in the weak-keyed tag table (table -> full
//                    userdata holding the block). The block's address is
//                    stable (LuaJIT never moves objects), so it also serves as
//                    a per-table key. A table is a bound object when its
//                    block's marker is _BOUND_OBJECT_MARKER.
//   companion table  A table consulted after the table itself and before the
//                    metatable's __index. Kept in the weak-keyed companion
//                    table; the binding's __index handlers walk the chain
//                    (companion, then the companion's companion) first.
//   clear hook       Replaced by a finaliser: the tag block of a bound object
//                    carries the object destroyer as __gc. The block is
//                    reachable only through its table's entry in the tag
//                    table and through the handlers of the object's own
//                    metatable, which only the table reaches, so it is
//                    finalised once the table is gone. A weak-keyed entry
//                    keeps its value marked while the key is being collected,
//                    so a block held by that entry alone (an object with a
//                    private member table) dies one cycle after its table;
//                    CollectGarbage therefore runs two cycles.
//
// A bound object without a private member table has a metatable of its own,
// a copy of its class's instance metatable that is its own __index: the
// engine finds methods and members there without calling anything, which is
// what the companion lookup does in an engine that has companions. Only what
// is left reaches a native handler (see LuaScriptManager::AttachObjectMetatable).
//   allocation hook  LuaAllocator (a wrapping allocator).
//
// Objects that must survive a collection (kept, native references) are held
// strongly by the keep and native reference tables instead of by a hook that
// vetoes the removal.
#pragma once

#include "common/Types.h"

namespace kavex {

class ScriptObject;

constexpr _dword _BOUND_OBJECT_MARKER = 0x00545053; // bytes 53 50 54 00

// Bits of TagBlock::flags.
constexpr _dword _TAG_OWN_TABLE = 1; // the object has a private member table

struct LuaClassRecord;

struct TagBlock {
    _dword marker = 0;
    _dword flags = 0;
    ScriptObject* object = nullptr;
    // The class of a bound object, and of an instance metatable (whose marker is 0).
    LuaClassRecord* classRecord = nullptr;
    // The address of the bound object's table while it is listed by address.
    const void* table = nullptr;
};

// Light-userdata keys in an instance metatable: a property's getter lives
// under the address of its interned name, its setter one byte further. Lua
// strings are aligned, so an odd address is never another name; the catch-all
// accessors use the address of the metatable's own tag block the same way.
inline void* GetterKey(const void* address) { return const_cast<void*>(address); }
inline void* SetterKey(const void* address) {
    return static_cast<char*>(const_cast<void*>(address)) + 1;
}

// Key of the instance metatable inside a class's member table.
inline void* MemberMetatableKey() { return reinterpret_cast<void*>(uintptr_t(1)); }

} // namespace kavex
