// The call profiler and the allocation tracer, switched on the way an
// operator does it: through the environment when the manager starts. Time is
// a manual clock that the native `wait` moves.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "ScriptFixture.h"
#include "platform/ManualClock.h"

namespace kavex::test {

namespace {

// Points at the running test's ManualClock; set in SetUp before any script can call wait.
ManualClock* gClock = nullptr;

// wait(ms): the script "works" for ms milliseconds.
int Wait(lua_State*) {
    IScriptManager& manager = *GetScriptManager();
    manager.BeginCall(nullptr);
    // Moves the manual clock forward and no real time passes, so costs are exact: wait(80) reports
    // 80.00 ms.
    gClock->AdvanceMilliseconds(static_cast<_dword>(manager.GetArgInt32(0)));
    return manager.EndCall();
}

// nested(source): runs a chunk from inside a native call and records the
// depth of the profiler's call stack before and after it.
_dword gDepthBefore = 0;
_dword gDepthAfter = 0;
int Nested(lua_State*) {
    // Reaches the manager through gLuaScriptManager to read its Profiler.
    auto& manager = *gLuaScriptManager;
    manager.BeginCall(nullptr);
    // Taken after BeginCall, within this native's own profiled call, so it is above zero.
    gDepthBefore = manager.Profiler().StackDepth();
    // An error in the nested chunk ends only this RunText; control returns here and the call ends
    // normally.
    manager.RunText(manager.GetArgString(0), u"nested.lua", IScriptManager::_RESULT_DISCARD);
    gDepthAfter = manager.Profiler().StackDepth();
    return manager.EndCall();
}

class ProfilerTest : public ScriptTest {
protected:
    void SetUp() override {
        gClock = &mClock;
        // The manager reads KAVEX_PROFILE when it starts, so the variable is set only around the
        // base SetUp; removing it at once keeps it away from managers made later.
        setenv("KAVEX_PROFILE", "1", 1);
        ScriptTest::SetUp();
        unsetenv("KAVEX_PROFILE");
        // Registered after the base SetUp, because Global needs the manager to exist.
        Global(u"wait", &Wait);
        Global(u"nested", &Nested);
    }

    // The Trace lines from `first` on, up to the next line that is `last`.
    std::vector<std::u16string> LinesBetween(const std::u16string& first, const std::u16string& last) const {
        std::vector<std::u16string> found;
        bool inside = false;
        for (const auto& line : mTrace.lines) {
            if (line == first) {
                inside = true;
                continue;
            }
            if (inside && line == last) {
                break;
            }
            if (inside) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Failed internal checks are written to the error channel; any such line fails these tests.
    bool AssertionReported() const { return mError.Contains(u"Assertion Failed"); }

    ManualClock mClock;
    // Declared after mClock, so it is built after the clock it takes and destroyed before it.
    ScopedClock mScoped{mClock};
};

} // namespace

TEST_F(ProfilerTest, SlowCallsAreReportedAsTheyEnd) {
    EXPECT_TRUE(mManager->IsProfiling());
    // 50 ms: slow's 80 ms call crosses it and quick's 20 ms call does not.
    mManager->SetProfileThreshold(50);
    RunText("function slow() wait(80) end\n"
            "function quick() wait(20) end\n"
            "slow() quick()");
    // A slow call is logged as it ends: the threshold line, a blank line, the call, then another
    // blank line.
    const std::u16string report = u"  [Lua], slow, (test.lua:1), cost 80.00 ms";
    auto at = std::find(mTrace.lines.begin(), mTrace.lines.end(), report);
    ASSERT_NE(at, mTrace.lines.end());
    ASSERT_GE(at - mTrace.lines.begin(), 2);
    EXPECT_EQ(*(at - 2), u"[LS] Cost too much time, threshold is 50 ms");
    EXPECT_EQ(*(at - 1), u"");
    ASSERT_NE(at + 1, mTrace.lines.end());
    EXPECT_EQ(*(at + 1), u"");
    // The native inside is slow too; it has no source.
    EXPECT_TRUE(mTrace.Contains(u"  [C], wait, (), cost 80.00 ms"));
    EXPECT_FALSE(mTrace.Contains(u"quick"));
    EXPECT_FALSE(mTrace.Contains(u"cost 20.00 ms"));
    EXPECT_FALSE(AssertionReported());
}

TEST_F(ProfilerTest, ThresholdBelowOneIsOff) {
    // Zero switches the report off, so even a 5000 ms call logs nothing.
    mManager->SetProfileThreshold(0);
    RunText("function slow() wait(5000) end slow()");
    EXPECT_FALSE(mTrace.Contains(u"Cost too much time"));
}

TEST_F(ProfilerTest, DumpListsTotalsInBothOrdersThenStartsOver) {
    RunText("function often() wait(10) end\n"
            "function rare() wait(25) end\n"
            "often() often() often() rare()");
    mTrace.lines.clear();
    mManager->DumpProfile();
    // wait totals 10+10+10+25 = 55 ms over 4 calls, avg 13.75; often 3 × 10 = 30, avg 10; rare 25.
    // By total: 55, 30, 25; by average: 25, 13.75, 10.
    std::vector<std::u16string> expected = {
        u"[LS] Dump lua profile Begin",
        u"",
        u"[LS] Order by total call cost (ms)",
        u"  [C], wait, (), called 4 time(s), total call cost 55.00 ms, avg 13.75 ms",
        u"  [Lua], often, (test.lua:1), called 3 time(s), total call cost 30.00 ms, avg 10.00 ms",
        u"  [Lua], rare, (test.lua:2), called 1 time(s), total call cost 25.00 ms, avg 25.00 ms",
        u"",
        u"[LS] Order by avg call cost (ms)",
        u"  [Lua], rare, (test.lua:2), called 1 time(s), avg call cost 25.00 ms",
        u"  [C], wait, (Unknown), called 4 time(s), avg call cost 13.75 ms",
        u"  [Lua], often, (test.lua:1), called 3 time(s), avg call cost 10.00 ms",
        u"",
        u"[LS] Dump lua profile finished",
    };
    EXPECT_EQ(mTrace.lines, expected);

    // The totals were reset: a second dump right away lists nothing.
    mTrace.lines.clear();
    mManager->DumpProfile();
    std::vector<std::u16string> empty = {
        u"[LS] Dump lua profile Begin", u"", u"[LS] Order by total call cost (ms)", u"",
        u"[LS] Order by avg call cost (ms)", u"", u"[LS] Dump lua profile finished",
    };
    EXPECT_EQ(mTrace.lines, empty);
}

TEST_F(ProfilerTest, DumpListsAtMostOneHundredLinesPerOrder) {
    std::string source;
    // Each fN waits N ms, so f150 costs most at 150 ms and wait totals 1+…+150 = 11325 ms.
    for (int index = 1; index <= 150; ++index) {
        source += "function f" + std::to_string(index) + "() wait(" + std::to_string(index) + ") end\n";
    }
    for (int index = 1; index <= 150; ++index) {
        source += "f" + std::to_string(index) + "()\n";
    }
    RunText(source.c_str());
    mTrace.lines.clear();
    mManager->DumpProfile();
    // 150 script functions and the native they all call.
    auto byTotal = LinesBetween(u"[LS] Order by total call cost (ms)", u"");
    // 151 entries: 100 lines, then one line counting the 51 left out.
    ASSERT_EQ(byTotal.size(), 101u);
    EXPECT_EQ(byTotal.back(), u"  51 more ...");
    EXPECT_EQ(byTotal.front().substr(0, 14), u"  [C], wait, (");
    // f150 is second by total behind wait, but first by average because wait averages 11325 / 150
    // = 75.5 ms.
    EXPECT_EQ(byTotal[1], u"  [Lua], f150, (test.lua:150), called 1 time(s), total call cost 150.00 ms, avg 150.00 ms");
    auto byAverage = LinesBetween(u"[LS] Order by avg call cost (ms)", u"");
    ASSERT_EQ(byAverage.size(), 101u);
    EXPECT_EQ(byAverage.front(), u"  [Lua], f150, (test.lua:150), called 1 time(s), avg call cost 150.00 ms");
    EXPECT_EQ(byAverage.back(), u"  51 more ...");
}

TEST_F(ProfilerTest, NativeEntriesCarryTheirRegisteredNames) {
    // Wraps Wait with the same data pointer that `wait` already has; the registry reference
    // becomes global `made`.
    ScriptKey made = mManager->MakeFunction(reinterpret_cast<void*>(&Wait), &Wait);
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(made));
    lua_setglobal(L, "made");
    RunText("local w = _TestWidget.new()\n"
            "w:add(2)\n"
            "w.onClick = function() end\n"
            "local f = w.onClick\n"
            "print('x')\n");
    mTrace.lines.clear();
    mManager->DumpProfile();
    // Constructor, method and property entries carry the class name, with setters and getters
    // marked (set) and (get); the script calls each one once.
    for (const char16_t* name : {u"_TestWidget.new", u"_TestWidget.add", u"_TestWidget.onClick(set)",
                                 u"_TestWidget.onClick(get)", u"print"}) {
        std::u16string line = std::u16string(u"  [C], ") + name + u", (), called 1 time(s)";
        EXPECT_TRUE(mTrace.Contains(line)) << String(name).ToUtf8();
    }
    // `made` shares its data with `wait`, which was registered first.
    EXPECT_EQ(mManager->Profiler().FindEntry(reinterpret_cast<void*>(&Wait))->mName, String(u"wait"));
    // Drops the registry reference that MakeFunction returned.
    mManager->ReleaseRef(made);
    EXPECT_FALSE(AssertionReported());
}

TEST_F(ProfilerTest, CallsLeftOpenByErrorsAndSkippedEventsAreClosed) {
    struct Case {
        const char* name;
        const char* source;
    };
    // Each source leaves calls open differently: errors unwinding script frames, a native's
    // pending error, a pcall, tail calls, a suspended coroutine, and an error in a handler run by
    // a native.
    const Case cases[] = {
        {"error in nested script calls", "local function inner() error('x') end function outer() inner() end outer()"},
        {"error raised by a native's pending text", "local w = _TestWidget.new() local function f() return w.broken end f()"},
        {"error caught by a script's pcall", "local function g() wait(1) error('x') end local function f() pcall(g) wait(1) end f()"},
        {"tail calls", "local function b() return 1 end local function a() return b() end a() a()"},
        {"coroutine that yields", "local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co)"},
        {"error inside a native's callback", "local w = _TestWidget.new() w.onClick = function() error('cb') end w:click()"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Run(test.source);
        // After each run, the profiler stack and the manager's call depth must both be back at
        // zero.
        EXPECT_EQ(mManager->Profiler().StackDepth(), 0u);
        EXPECT_EQ(mManager->CallDepth(), 0u);
    }
    EXPECT_FALSE(AssertionReported());
}

TEST_F(ProfilerTest, ErrorInsideANestedRunLeavesTheStackAsItWas) {
    // deep calls nested, which runs a chunk whose g raises inside that native call.
    Run("local function deep() nested('local function g() error(\"inner\") end g()') end deep()");
    EXPECT_GT(gDepthBefore, 0u);
    // The error closes only the calls the nested chunk opened; the native's own entry stays.
    EXPECT_EQ(gDepthAfter, gDepthBefore);
    EXPECT_EQ(mManager->Profiler().StackDepth(), 0u);
    EXPECT_FALSE(AssertionReported());
}

TEST_F(ProfilerTest, RecursiveCallsAreTimedEach) {
    // Each call is timed from its own entry to its own exit, inner calls included, so nested times
    // add up.
    RunText("local function down(n) wait(1) if n > 0 then down(n - 1) end end\n"
            "function top() down(2) end top()");
    mTrace.lines.clear();
    mManager->DumpProfile();
    // Three nested calls of 3, 2 and 1 ms.
    EXPECT_TRUE(mTrace.Contains(u"  [Lua], down, (test.lua:1), called 3 time(s), total call cost 6.00 ms"));
}

TEST_F(ProfilerTest, TheProfileIsDumpedWhenTheManagerEnds) {
    RunText("function once() end once()");
    // Deleting the manager dumps the profile; the pointer is nulled so TearDown's delete does
    // nothing.
    delete mManager;
    mManager = nullptr;
    EXPECT_TRUE(mTrace.Contains(u"  [Lua], once, (test.lua:1), called 1 time(s)"));
}

TEST_F(ProfilerTest, ProfileEnterOfAnUnregisteredNativeIsReported) {
    static int unregistered = 0;
    // An address never registered as a native: the failed check goes to the error channel and
    // nothing is pushed.
    mManager->ProfileEnter(&unregistered);
    EXPECT_TRUE(mError.Contains(u"p != _null && p->mCFunc"));
    EXPECT_EQ(mManager->Profiler().StackDepth(), 0u);
}

// --- Allocation tracer ---------------------------------------------------------

TEST_F(ProfilerTest, AllocationsAreChargedToTheRunningLineAndReleasesCountDown) {
    // Starts tracing with threshold 1; bytes are charged to a key of file, line and function, e.g.
    // test.lua:1:grow.
    mManager->TraceAllocations(1);
    RunText("function grow() big = string.rep('x', 20000) .. 'y' end\n"
            "function drop() big = nil collectgarbage() collectgarbage() end\n"
            "grow()");
    const AllocationEntry* grown = mManager->AllocationTracer().Find("test.lua:1:grow");
    ASSERT_NE(grown, nullptr);
    // string.rep allocates at least 20000 bytes while grow runs.
    EXPECT_GE(grown->mNetBytes, 20000);
    RunText("drop()");
    const AllocationEntry* dropped = mManager->AllocationTracer().Find("test.lua:2:drop");
    // The two collections free the string while drop runs, so the frees are charged to drop and
    // its net is negative.
    ASSERT_NE(dropped, nullptr);
    EXPECT_LE(dropped->mNetBytes, -20000);

    mTrace.lines.clear();
    // Copied now because stopping the trace clears the entries, as the last check shows.
    int64_t growNet = grown->mNetBytes;
    _dword growEvents = grown->mEvents;
    // Tracing level 0 stops the trace and dumps the totals to the trace channel.
    mManager->TraceAllocations(0);
    ASSERT_GE(mTrace.lines.size(), 3u);
    EXPECT_EQ(mTrace.lines[0], u"[LS] Dump Lua Alloc Begin");
    EXPECT_EQ(mTrace.lines[1], u"[LS] Order by total alloc size (byte)");
    EXPECT_EQ(mTrace.lines.back(), u"[LS] Dump Lua Alloc End");
    // Each line holds the key, two tabs, the net bytes, the event count, and the integer average
    // of net bytes per event.
    std::string line = "test.lua:1:grow\t\t" + std::to_string(growNet) + "\t" + std::to_string(growEvents) + "\t" +
                       std::to_string(growNet / growEvents);
    EXPECT_TRUE(mTrace.Contains(String::FromUtf8(line).Text()));
    // Below the threshold of 1 byte: not listed.
    EXPECT_FALSE(mTrace.Contains(u"test.lua:2:drop"));
    // Listed by net bytes, largest first.
    for (size_t index = 3; index + 1 < mTrace.lines.size(); ++index) {
        // Parses the net bytes that follow the double tab.
        auto net = [](const std::u16string& text) {
            size_t tab = text.find(u"\t\t");
            return std::stoll(String(text.substr(tab + 2)).ToUtf8());
        };
        EXPECT_GE(net(mTrace.lines[index - 1]), net(mTrace.lines[index]));
    }
    EXPECT_EQ(mManager->AllocationTracer().Find("test.lua:1:grow"), nullptr);
}

TEST_F(ProfilerTest, TracingFromTheEnvironmentIsDumpedWhenTheManagerEnds) {
    // Rebuilds the manager so KAVEX_TRACE_ALLOC is read as it starts.
    delete mManager;
    setenv("KAVEX_TRACE_ALLOC", "1", 1);
    mManager = new LuaScriptManager();
    unsetenv("KAVEX_TRACE_ALLOC");
    EXPECT_TRUE(mManager->AllocationTracer().IsTracing());
    // Top-level code is charged to the key ending in `main chunk`.
    RunText("keep = {} for i = 1, 10 do keep[i] = {} end");
    // Deleting a manager while it traces dumps the allocation totals.
    delete mManager;
    mManager = nullptr;
    EXPECT_TRUE(mTrace.Contains(u"[LS] Dump Lua Alloc Begin"));
    EXPECT_TRUE(mTrace.Contains(u"test.lua:1:main chunk\t\t"));
}

} // namespace kavex::test
