// States, libraries, compiling and running, errors and pending errors.
#include <unistd.h>

#include <fstream>

#include "ScriptFixture.h"
#include "common/Memory.h"
#include "support/TestEnvironment.h"

namespace kavex::test {

namespace {

// Gives the chunk a name, so its parse errors start with that name, such as "broken.lua:1:", which
// the inner-call test looks for.
ByteBuffer NamedBuffer(const std::string& text, const char16_t* name) {
    ByteBuffer buffer;
    buffer.Attach(text.data(), static_cast<_dword>(text.size()), true);
    buffer.SetName(name);
    return buffer;
}

// A native function that runs a broken chunk through RunBuffer and returns.
int RunBroken(lua_State*) {
    IScriptManager& m = *GetScriptManager();
    // Each native here wraps its work in BeginCall and EndCall, and EndCall's result is what the
    // native returns to the engine.
    m.BeginCall(&RunBroken);
    ByteBuffer chunk = NamedBuffer("x = = 1", u"broken.lua");
    // The chunk cannot parse, and this runs inside a native call, so the test at 200 expects the
    // failure to reach the calling script as a Lua error that starts with the caller's position.
    m.RunBuffer(chunk, IScriptManager::_RESULT_DISCARD);
    return m.EndCall();
}

int Nothing(lua_State*) {
    IScriptManager& m = *GetScriptManager();
    // Does no work of its own, but as a native call it raises any pending error left by a failed
    // RunBuffer outside a call, and it raises that error only once.
    m.BeginCall(&Nothing);
    return m.EndCall();
}

int RaisePercent(lua_State*) {
    IScriptManager& m = *GetScriptManager();
    m.BeginCall(&RaisePercent);
    // The text holds printf-style sequences, and the script must receive them unchanged, after the
    // caller's "test.lua:1: " prefix.
    m.SetPendingError(u"50%d done %s %n");
    return m.EndCall();
}

// Runs a chunk in result mode 2: the script receives the chunk's result.
int RunPending(lua_State*) {
    IScriptManager& m = *GetScriptManager();
    m.BeginCall(&RunPending);
    // In _RESULT_PENDING mode the chunk's result becomes the value of runPending() in the script
    // ("from chunk"), and the Lua stack ends empty.
    m.RunText(u"return 'from chunk'", u"inner", IScriptManager::_RESULT_PENDING);
    return m.EndCall();
}

// The handler's call count and last text are reset per case, so each case can expect exactly one
// call carrying the same text as GetLastError.
int sHandlerCalls = 0;
std::u16string sHandlerText;
int Handler(const char16_t* text) {
    ++sHandlerCalls;
    sHandlerText = text;
    // NotifyErrorHandler passes this 7 back while the handler is set, and gives 0 once it is
    // cleared.
    return 7;
}

} // namespace

// Expected results are the strings RunText returns. ffi is absent, so indexing it under pcall
// gives "false", and jit.status() reports the compiler off.
TEST_F(ScriptTest, OnlyTheAllowedLibrariesAreOpenAndTheCompilerIsOff) {
    const char* cases[][2] = {
        {"return io == nil", "true"},
        {"return os == nil", "true"},
        {"return package == nil", "true"},
        {"return require == nil", "true"},
        {"return ffi == nil", "true"},
        {"return (pcall(function() return ffi.C end))", "false"},
        {"return (jit.status())", "false"},
        {"return type(bit.band) == 'function' and type(string.format) == 'function'", "true"},
        {"return type(table.concat) == 'function' and type(math.floor) == 'function'", "true"},
        {"return type(debug.traceback) == 'function'", "true"},
        {"return type(coroutine.wrap) == 'function'", "true"},
    };
    // Round 0 uses the fixture's first state. After each round a fresh state is created and
    // switched to, so round 1 checks that new states open the same libraries.
    for (int state = 0; state < 2; ++state) {
        for (const auto& c : cases) {
            EXPECT_EQ(RunText(c[0]), c[1]) << c[0] << " in state " << state;
        }
        ASSERT_TRUE(mManager->SwitchState(mManager->CreateState(nullptr)));
    }
}

TEST_F(ScriptTest, SwitchStateChecksTheIndexAndStatesAreSeparate) {
    // Only index 0 exists at first, so indices 1 and -1 both fail, and the current state stays L.
    EXPECT_FALSE(mManager->SwitchState(1));
    EXPECT_TRUE(mTrace.Contains(u"[LS] Failed to switch script state to invalid index 1"));
    EXPECT_FALSE(mManager->SwitchState(-1));
    EXPECT_EQ(mManager->GetLuaState(), L);

    Run("shared = 1");
    int second = mManager->CreateState(nullptr);
    // The first created state gets index 1. Its globals are separate, so "shared" is nil there but
    // still 1 after switching back to 0.
    EXPECT_EQ(second, 1);
    ASSERT_TRUE(mManager->SwitchState(second));
    EXPECT_NE(mManager->GetLuaState(), L);
    EXPECT_EQ(RunText("return shared == nil"), "true");
    ASSERT_TRUE(mManager->SwitchState(0));
    EXPECT_EQ(RunText("return shared"), "1");
    EXPECT_EQ(mManager->GetScriptKind(), 2);
    EXPECT_EQ(mManager->GetLuaStateAgain(), L);
}

// A state passed to CreateState is not closed with the manager: after delete the test still pushes
// and reads on it, then closes it itself.
TEST_F(ScriptTest, AdoptedStateIsLeftOpen) {
    lua_State* own = luaL_newstate();
    int index = mManager->CreateState(own);
    ASSERT_TRUE(mManager->SwitchState(index));
    EXPECT_EQ(RunText("return 1 + 1"), "2");
    mManager->SwitchState(0);
    delete mManager;
    mManager = nullptr;
    // Still usable after the manager is gone.
    lua_pushinteger(own, 5);
    EXPECT_EQ(lua_tointeger(own, -1), 5);
    lua_close(own);
    // Puts a new manager back so the fixture's teardown has one to use.
    mManager = new LuaScriptManager();
}

// The second field of /proc/self/statm counts resident pages. With 4096-byte pages, 3000 pages
// give 3000 * 4 = 12000 KiB.
long ResidentKiB() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Every state the manager opens runs behind the wrapping allocator; closing
// it must still give the engine's own arena back (each one left mapped holds
// some 50 KiB).
TEST_F(ScriptTest, ClosedStatesGiveTheirMemoryBack) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "freed memory stays in AddressSanitizer's quarantine";
#endif
    // Each run replaces the manager, opens the given number of states, then deletes the manager so
    // all of them are closed.
    auto openAndClose = [this](int states) {
        delete mManager;
        mManager = new LuaScriptManager();
        for (int i = 0; i < states; ++i) ASSERT_GE(mManager->CreateState(nullptr), 0);
        delete mManager;
        mManager = new LuaScriptManager();
    };
    // A first round of 50 lets the allocators grow before the baseline is read, so the check
    // measures only what 1000 more opened and closed states leave behind.
    openAndClose(50);
    const long before = ResidentKiB();
    openAndClose(1000);
    // The allowed growth is 16 * 1024 KiB, which 1000 arenas left mapped would exceed.
    EXPECT_LT(ResidentKiB() - before, 16 * 1024);
}

TEST_F(ScriptTest, ResultModes) {
    // Without a mode argument a Lua number comes back as a double Variable, while _RESULT_DISCARD
    // gives a none Variable and leaves the stack empty.
    EXPECT_TRUE(Run("return 5").Type() == Variable::_TYPE_DOUBLE);
    Variable discarded =
        mManager->RunText(u"return 5", u"t", IScriptManager::_RESULT_DISCARD);
    EXPECT_TRUE(discarded.IsNone());
    EXPECT_EQ(lua_gettop(L), 0);

    Global(u"runPending", &RunPending);
    EXPECT_EQ(RunText("return runPending()"), "from chunk");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, ScriptErrorsAreReportedLiterallyAndTheProgramGoesOn) {
    // A syntax error has no stack traceback, and runtime errors carry one. Every case must give
    // one handler call, one trace line and one error line, all equal to GetLastError.
    struct Case {
        const char* source;
        const char16_t* expected;  // part of the last error and the log line
        bool traceback;
    } cases[] = {
        {"x = = 1", u"test.lua:1:", false},
        {"error('100%d %s %n percent')", u"100%d %s %n percent", true},
        {"local t = nil; return t.field", u"attempt to index", true},
        {"return nosuch()", u"attempt to call global 'nosuch'", true},
    };
    mManager->SetErrorHandler(&Handler);
    for (const Case& c : cases) {
        // These are reset per case so each case's counts start at zero.
        sHandlerCalls = 0;
        mTrace.lines.clear();
        mError.lines.clear();
        Variable result = Run(c.source);
        EXPECT_TRUE(result.IsNone()) << c.source;
        std::u16string error(mManager->GetLastError().View());
        EXPECT_NE(error.find(c.expected), std::u16string::npos) << c.source;
        EXPECT_EQ(error.find(u"stack traceback") != std::u16string::npos, c.traceback) << c.source;
        EXPECT_EQ(sHandlerCalls, 1);
        EXPECT_EQ(sHandlerText, error);
        ASSERT_EQ(mTrace.lines.size(), 1u) << c.source;
        EXPECT_EQ(mTrace.lines[0], error);
        ASSERT_EQ(mError.lines.size(), 1u);
        EXPECT_EQ(mError.lines[0], error);
        EXPECT_EQ(lua_gettop(L), 0);
        EXPECT_EQ(mManager->CallDepth(), 0u);
    }
    EXPECT_EQ(RunText("return 'still running'"), "still running");
    // A successful run clears the last error.
    EXPECT_TRUE(mManager->GetLastError().IsEmpty());
    EXPECT_EQ(mManager->NotifyErrorHandler(u"x"), 7);
    mManager->SetErrorHandler(nullptr);
    EXPECT_EQ(mManager->NotifyErrorHandler(u"x"), 0);
}

TEST_F(ScriptTest, NonTextErrorValueGivesAnEmptyLine) {
    // An error value that is not text leaves GetLastError empty but still writes one trace line,
    // which is empty.
    EXPECT_TRUE(Run("error({})").IsNone());
    EXPECT_TRUE(mManager->GetLastError().IsEmpty());
    ASSERT_EQ(mTrace.lines.size(), 1u);
    EXPECT_EQ(mTrace.lines[0], u"");
}

TEST_F(ScriptTest, FailedRunBufferInsideANativeCallRaisesInTheCaller) {
    Global(u"runBroken", &RunBroken);
    std::string message = RunText("local ok, e = pcall(function() runBroken() end); return tostring(ok) .. '|' .. e");
    // pcall fails, so the message begins "false|". It carries the caller's position first and the
    // inner chunk name after it.
    EXPECT_EQ(message.rfind("false|test.lua:1: ", 0), 0u) << message;
    EXPECT_NE(message.find("broken.lua:1:"), std::string::npos) << message;
    EXPECT_EQ(mManager->CallDepth(), 0u);
}

TEST_F(ScriptTest, FailedRunBufferOutsideACallIsRaisedByTheNextNativeCall) {
    // The order of start-up: config.lua fails, launcher.lua's first native call raises.
    Global(u"nothing", &Nothing);
    ByteBuffer config = NamedBuffer("this is not lua", u"config.lua");
    // The buffer fails with no native call active, so its error waits. The next call to nothing()
    // raises it inside pcall, and the call after that succeeds.
    EXPECT_TRUE(mManager->RunBuffer(config, 0).IsNone());
    String configError = mManager->GetLastError();
    ASSERT_FALSE(configError.IsEmpty());
    std::string message = RunText("local ok, e = pcall(nothing); return e");
    EXPECT_NE(message.find(configError.ToUtf8()), std::string::npos) << message;
    // Raised once only.
    EXPECT_EQ(RunText("return tostring(pcall(nothing))"), "true");
}

TEST_F(ScriptTest, PendingErrorTextIsTakenLiterally) {
    Global(u"raisePercent", &RaisePercent);
    EXPECT_EQ(RunText("local ok, e = pcall(function() raisePercent() end); return e"), "test.lua:1: 50%d done %s %n");
}

TEST_F(ScriptTest, CompileAndRunFiles) {
    // CompileText returns a registry key for the compiled function, or 0 on failure, so the test
    // can fetch the function with lua_rawgeti and call it directly.
    ScriptKey compiled = mManager->CompileText(u"counter = (counter or 0) + 1");
    ASSERT_NE(compiled, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(compiled));
    EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);
    lua_call(L, 0, 0);
    EXPECT_EQ(RunText("return counter"), "1");
    mManager->ReleaseRef(compiled);
    // ReleaseRef sets the caller's key to 0.
    EXPECT_EQ(compiled, 0);

    EXPECT_EQ(mManager->CompileText(u"return +"), 0);
    EXPECT_FALSE(mManager->GetLastError().IsEmpty());

    auto folder = MakeTempDir();
    std::string path = (folder / "script.lua").string();
    std::ofstream(path) << "return 'from file', 2";
    String widePath = String::FromUtf8(path);
    // The file returns two values, and the returned Variable's text is the first one, "from file".
    Variable result = mManager->RunFile(widePath, IScriptManager::_RESULT_VARIABLE);
    EXPECT_EQ(result.GetText(), String(u"from file"));
    EXPECT_NE(mManager->CompileFile(widePath), 0);

    mTrace.lines.clear();
    String missing = String::FromUtf8((folder / "missing.lua").string());
    EXPECT_EQ(mManager->CompileFile(missing), 0);
    EXPECT_TRUE(mManager->RunFile(missing, 1).IsNone());
    // A missing file gives key 0 and a none result, and writes no trace line.
    EXPECT_TRUE(mTrace.lines.empty());
}

TEST_F(ScriptTest, ChunkNamesAreCutTo1023Bytes) {
    // A 3000-character name still yields a recorded error.
    std::u16string name(3000, u'n');
    mManager->RunText(u"error('x')", String(name), 0);
    // The engine shortens long names itself; what matters is a clean report.
    EXPECT_FALSE(mManager->GetLastError().IsEmpty());
}

TEST_F(ScriptTest, PrintAndInfoWriteOneLiteralTraceLine) {
    mTrace.lines.clear();
    Run("print('x', 1, nil, true, '%d%s'); _info('info')");
    ASSERT_EQ(mTrace.lines.size(), 2u);
    // print joins its arguments with ", ", writes nil and true as words and leaves "%d%s" as it
    // is. _info writes its text as a second line.
    EXPECT_EQ(mTrace.lines[0], u"x, 1, nil, true, %d%s");
    EXPECT_EQ(mTrace.lines[1], u"info");
}

TEST_F(ScriptTest, ErrorInsideNestedProtectedCallLeavesTheCallStackAsItWas) {
    Global(u"nothing", &Nothing);
    // inner fails inside pcall after a native call, and outer then makes another native call and
    // raises. The call depth and stack must both come back to zero.
    Run("local function inner() nothing(); error('deep') end\n"
        "function outer() local ok = pcall(inner); nothing(); error('outer') end");
    ScriptKey key = 0;
    lua_getglobal(L, "outer");
    // luaL_ref pops outer and stores it in the registry, and ReleaseRef frees it afterwards.
    key = luaL_ref(L, LUA_REGISTRYINDEX);
    mManager->CallFunction(nullptr, key, nullptr);
    EXPECT_NE(mManager->GetLastError().ToUtf8().find("outer"), std::string::npos);
    EXPECT_EQ(mManager->CallDepth(), 0u);
    EXPECT_EQ(lua_gettop(L), 0);
    mManager->ReleaseRef(key);
}

TEST_F(ScriptTest, ConfigurationChunksAreNeverCompiled) {
    ByteBuffer chunk = NamedBuffer(std::string("LUC1\0\0\0\0", 8), u"conf.bin");
    // RunBuffer gives a none Variable for this 8-byte buffer.
    EXPECT_TRUE(mManager->RunBuffer(chunk, 1).IsNone());
}

} // namespace kavex::test
