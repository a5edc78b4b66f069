// Cost of the class binding seen from Lua: a property read, a property write
// and a method call on a bound object, each against a plain lua_CFunction
// doing the same native work on the same object, measured in the same run.
// The counter "ratio" of each binding benchmark is its time per iteration
// divided by that of its plain reference.
//
// The BM_Syntax rows measure what the engine itself charges for the syntax,
// with no binding at all: the same three operations on a table whose
// metatable has a native __index / __newindex that does nothing but the
// work, and a method found through an __index table. They are the floor any
// binding on this interpreter sits on.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <ctime>
#include <map>
#include <string>

#include "common/Log.h"
#include "script/LuaScriptManager.h"

namespace kavex {
namespace {

constexpr int _LOOP_COUNT = 1000;

class Counter : public ScriptObject {
public:
    Counter() { GetScriptManager()->BindObject(u"_BenchCounter", this, false); }
    int mValue = 1;
};

IScriptManager& M() { return *GetScriptManager(); }

int CounterGet(lua_State*) {
    if (M().BeginCall(nullptr) == nullptr) {
        M().SetPendingError(u"Internal Error : function empty");
        return M().EndCall();
    }
    auto* self = static_cast<Counter*>(M().GetSelf(false));
    if (self == nullptr) {
        return M().EndCall();
    }
    return M().ReturnInt32(self->mValue);
}

int CounterSet(lua_State*) {
    if (M().BeginCall(nullptr) == nullptr) {
        M().SetPendingError(u"Internal Error : function empty");
        return M().EndCall();
    }
    auto* self = static_cast<Counter*>(M().GetSelf(false));
    if (self == nullptr) {
        return M().EndCall();
    }
    self->mValue = M().GetArgInt32(0);
    return M().EndCall();
}

int CounterNew(lua_State*) {
    M().BeginCall(&CounterNew);
    return M().ReturnObject(new Counter());
}

// The references: the same work with the object in an upvalue.
int PlainGet(lua_State* L) {
    auto* counter = static_cast<Counter*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushinteger(L, counter->mValue);
    return 1;
}

int PlainSet(lua_State* L) {
    auto* counter = static_cast<Counter*>(lua_touserdata(L, lua_upvalueindex(1)));
    counter->mValue = static_cast<int>(lua_tointeger(L, 1));
    return 0;
}

// The syntax floor: the work alone, behind the engine's metamethods (the
// plain getter serves as __index as it is).
int SyntaxNewIndex(lua_State* L) {
    auto* counter = static_cast<Counter*>(lua_touserdata(L, lua_upvalueindex(1)));
    counter->mValue = static_cast<int>(lua_tointeger(L, 3));
    return 0;
}

struct Fixture {
    LuaScriptManager* manager = nullptr;
    lua_State* L = nullptr;
    std::map<std::string, int> chunks;
    std::map<std::string, double> seconds;

    Fixture() {
        SetLogEnabled(false);
        manager = new LuaScriptManager();
        L = manager->GetLuaState();
        auto data = [](NativeFunction f) { return reinterpret_cast<void*>(f); };
        manager->BeginClass(u"_BenchCounter", &CounterNew);
        manager->RegisterProperty(u"value", data(&CounterGet), &CounterGet, data(&CounterSet), &CounterSet);
        manager->RegisterFunction(u"get", data(&CounterGet), &CounterGet, false);
        manager->EndClass();
        manager->RunText(u"counter = _BenchCounter.new()", u"bench", 0);
        // The object behind the global, for the plain functions.
        Variable object = manager->GetValue(nullptr, "counter");
        void* native = object.GetObject();
        lua_pushlightuserdata(L, native);
        lua_pushcclosure(L, &PlainGet, 1);
        lua_setglobal(L, "plainGet");
        lua_pushlightuserdata(L, native);
        lua_pushcclosure(L, &PlainSet, 1);
        lua_setglobal(L, "plainSet");

        // Two plain tables: one answers reads and writes natively, the
        // other finds `get` (the plain getter) through an __index table.
        lua_newtable(L);                               // t
        lua_newtable(L);                               // t mt
        lua_pushlightuserdata(L, native);
        lua_pushcclosure(L, &PlainGet, 1);
        lua_setfield(L, -2, "__index");
        lua_pushlightuserdata(L, native);
        lua_pushcclosure(L, &SyntaxNewIndex, 1);
        lua_setfield(L, -2, "__newindex");
        lua_setmetatable(L, -2);                       // t
        lua_setglobal(L, "syntaxObject");
        lua_newtable(L);                               // t
        lua_newtable(L);                               // t mt
        lua_newtable(L);                               // t mt methods
        lua_pushlightuserdata(L, native);
        lua_pushcclosure(L, &PlainGet, 1);
        lua_setfield(L, -2, "get");
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);                       // t
        lua_setglobal(L, "syntaxMethods");

        const char* sources[][2] = {
            {"syntaxRead", "local c, s = syntaxObject, 0 for i = 1, %d do s = s + c.value end return s"},
            {"syntaxWrite", "local c = syntaxObject for i = 1, %d do c.value = i end"},
            {"syntaxCall", "local c, s = syntaxMethods, 0 for i = 1, %d do s = s + c:get() end return s"},
            {"read", "local c, s = counter, 0 for i = 1, %d do s = s + c.value end return s"},
            {"plainRead", "local c, f, s = counter, plainGet, 0 for i = 1, %d do s = s + f(c) end return s"},
            {"write", "local c = counter for i = 1, %d do c.value = i end"},
            {"plainWrite", "local c, f = counter, plainSet for i = 1, %d do f(c, i) end"},
            {"call", "local c, s = counter, 0 for i = 1, %d do s = s + c:get() end return s"},
            {"plainCall", "local c, f, s = counter, plainGet, 0 for i = 1, %d do s = s + f(c) end return s"},
        };
        for (const auto& source : sources) {
            char text[256];
            std::snprintf(text, sizeof(text), source[1], _LOOP_COUNT);
            luaL_loadstring(L, text);
            chunks[source[0]] = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }

    void RunChunk(const std::string& name) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunks[name]);
        lua_call(L, 0, 0);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Process CPU time: the machine may be shared, and waiting is not cost.
double Now() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void Measure(benchmark::State& state, const std::string& name, const std::string& reference) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        fixture.RunChunk(name);
    }
    state.SetItemsProcessed(state.iterations() * _LOOP_COUNT);
    // The reference runs right here, for as many rounds, so both numbers come
    // from the same conditions.
    auto start = Now();
    fixture.RunChunk(name);
    auto middle = Now();
    for (int round = 0; round < 200; ++round) {
        fixture.RunChunk(reference);
    }
    auto referenceEnd = Now();
    for (int round = 0; round < 199; ++round) {
        fixture.RunChunk(name);
    }
    auto end = Now();
    double measured = (middle - start) + (end - referenceEnd);
    double referenceTime = referenceEnd - middle;
    state.counters["ratio"] = referenceTime > 0 ? measured / referenceTime : 0;
}

void BM_PropertyRead(benchmark::State& state) { Measure(state, "read", "plainRead"); }
void BM_PropertyWrite(benchmark::State& state) { Measure(state, "write", "plainWrite"); }
void BM_MethodCall(benchmark::State& state) { Measure(state, "call", "plainCall"); }
void BM_PlainRead(benchmark::State& state) { Measure(state, "plainRead", "plainRead"); }

void BM_SyntaxRead(benchmark::State& state) { Measure(state, "syntaxRead", "plainRead"); }
void BM_SyntaxWrite(benchmark::State& state) { Measure(state, "syntaxWrite", "plainWrite"); }
void BM_SyntaxCall(benchmark::State& state) { Measure(state, "syntaxCall", "plainCall"); }

BENCHMARK(BM_PropertyRead);
BENCHMARK(BM_PropertyWrite);
BENCHMARK(BM_MethodCall);
BENCHMARK(BM_PlainRead);
BENCHMARK(BM_SyntaxRead);
BENCHMARK(BM_SyntaxWrite);
BENCHMARK(BM_SyntaxCall);

} // namespace
} // namespace kavex

BENCHMARK_MAIN();
