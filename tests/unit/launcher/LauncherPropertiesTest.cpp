// The `_Launcher` and `_LauncherButton` classes as scripts see them: every
// property's setter rules, driven from Lua as a table of cases.
#include <gtest/gtest.h>

#include "common/Log.h"
#include "launcher/api/KavexLauncher.h"
#include "script/LuaScriptManager.h"
#include "script/ScriptPrint.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::test {

// Installs the headless UI backend, resets the launcher state, and builds a script manager that
// has the launcher classes, the _launcher global and the print functions, creating the global
// after its classes are registered.
class LauncherPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessBackend::Install();
        ResetLauncherState();
        mScripts = new LuaScriptManager();
        RegisterLauncherClasses(*mScripts);
        CreateLauncherGlobal(*mScripts);
        RegisterPrintFunctions(*mScripts);
    }
    // A new manager is built for each test in SetUp.
    void TearDown() override { delete mScripts; }

    // Runs a chunk in a fresh launcher state and returns its result as text.
    std::string Eval(const char* source) {
        // Every instance acts on one shared state, so each chunk starts from a reset state and
        // cannot see an earlier case's setters.
        ResetLauncherState();
        // _RESULT_VARIABLE returns the chunk's return value; a script error is reported by the
        // expectation below, and Eval still returns.
        Variable result =
            mScripts->RunText(String::FromUtf8(source), u"case.lua", IScriptManager::_RESULT_VARIABLE);
        EXPECT_TRUE(mScripts->GetLastError().IsEmpty()) << source << ": " << mScripts->GetLastError().ToUtf8();
        return result.Type() == Variable::_TYPE_TEXT ? result.GetText().ToUtf8() : "<not text>";
    }

    LuaScriptManager* mScripts = nullptr;
};

TEST_F(LauncherPropertiesTest, SettersFollowTheirRules) {
    // Name rules: setting appName also fills fileName and resName; a fileName set after that keeps
    // resName. Setting fileName alone carries it into resName and leaves appName empty. 'nil' and
    // '' are ignored for all three names, so "aaa" stays, but the check is case-sensitive, so
    // 'Nil' is kept. The title takes any text.
    const char* cases[][2] = {
        {"return tostring(_launcher.typeid) .. _launcher.typestr .. _Launcher.typeid", "29_Launcher29"},
        {"local b = _LauncherButton.new(); return b.typeid .. b.typestr .. _LauncherButton.typeid",
         "30_LauncherButton30"},
        // The defaults.
        {"local l = _launcher; return table.concat({l.title, l.appName, l.width, l.height, l.appSize,"
         " l.appTimeout, tostring(l.resizable), tostring(l.maximAtStart), tostring(l.useCurrentPath),"
         " tostring(l.appAutoStart), tostring(l.enableScrollBar), l.borderColor, l.borderWidth, l.titleColor}, ',')",
         ",,1200,900,900,3000,true,false,false,false,false,16777215,0,0"},
        // The application name also names the file and the data files.
        {"_launcher.appName = 'game'; return _launcher.appName .. _launcher.fileName .. _launcher.resName",
         "gamegamegame"},
        {"_launcher.appName = 'game'; _launcher.fileName = 'file';"
         " return _launcher.appName .. ',' .. _launcher.fileName .. ',' .. _launcher.resName",
         "game,file,game"},
        {"_launcher.fileName = 'file'; return _launcher.appName .. ',' .. _launcher.fileName .. ','"
         " .. _launcher.resName", ",file,file"},
        {"_launcher.appName = 'a'; _launcher.appName = 'nil'; _launcher.appName = '';"
         " _launcher.fileName = 'nil'; _launcher.resName = ''; _launcher.resName = 'nil';"
         " return _launcher.appName .. _launcher.fileName .. _launcher.resName", "aaa"},
        {"_launcher.appName = 'Nil'; return _launcher.appName", "Nil"},
        // Any title, the empty one too.
        {"_launcher.title = 'x'; _launcher.title = ''; return '[' .. _launcher.title .. ']'", "[]"},
        {"_launcher.title = 'nil'; return _launcher.title", "nil"},
        {"_launcher.borderColor = 0x12345678; return tostring(_launcher.borderColor)", "3430008"},
        {"_launcher.resizable = false; return tostring(_launcher.resizable)", "false"},
        {"_launcher.maximAtStart = true; _launcher.resizable = false; _launcher.resizable = true;"
         " return tostring(_launcher.maximAtStart) .. tostring(_launcher.resizable)", "truetrue"},
        {"_launcher.titleFont = 'SimHei'; _launcher.titleColor = 0xFFEEDD; _launcher.borderWidth = 3;"
         " return _launcher.titleFont .. _launcher.titleColor .. _launcher.borderWidth", "SimHei167728293"},
        {"_launcher.passArgs = '-x'; _launcher.appTimeout = 10; _launcher.appSize = 5;"
         " return _launcher.passArgs .. _launcher.appTimeout .. _launcher.appSize", "-x105"},
        // Every instance acts on the one state.
        {"local other = _Launcher.new(); other.title = 'shared'; return _launcher.title", "shared"},
        // Values read from the system at each access.
        {"return tostring(type(_launcher.tick) == 'number' and _launcher.screenWidth > 0 and"
         " _launcher.screenHeight > 0)", "true"},
        // onClick keeps the function but never hands it back.
        {"local b = _LauncherButton.new(); b.onClick = function() end; return tostring(b.onClick)", "0"},
    };
    // Colours keep their low 24 bits: 0x12345678 reads back 0x345678 = 3430008. titleColor
    // 0xFFEEDD is 16772829, so the concatenation is "SimHei" .. "16772829" .. "3". onClick reads
    // back as 0.
    for (const auto& c : cases) {
        EXPECT_EQ(Eval(c[0]), c[1]) << c[0];
    }
}

TEST_F(LauncherPropertiesTest, StateSeesWhatScriptsSet) {
    // _RESULT_DISCARD runs the chunk only for its effect on the state.
    mScripts->RunText(u"_launcher.resizable = false; _launcher.maximAtStart = true; _launcher.useCurrentPath = true;"
                      u" _launcher.width = 640; _launcher.borderColor = -1",
                      u"set.lua", IScriptManager::_RESULT_DISCARD);
    LauncherState& state = GetLauncherState();
    EXPECT_EQ(state.mWindowFlags, 0x71u | 0x80u | 0x100u);
    EXPECT_TRUE(state.mUseCurrentPath);
    EXPECT_EQ(state.mWidth, 640);
    // A borderColor of -1 keeps its low 24 bits, 0xFFFFFF.
    EXPECT_EQ(state.mMainWindow.mBorderColor, 0xFFFFFFu);
    // The default texts the player sees.
    EXPECT_EQ(state.mPromptCaption.ToUtf8(), "提示");
    EXPECT_EQ(state.mImMenuCaption.ToUtf8(), "VIP专线");
}

TEST_F(LauncherPropertiesTest, ButtonClickCallsTheStoredFunctionAndReplacesIt) {
    // The second assignment replaces the first function, so each click appends 'b' and two clicks
    // give "bb".
    mScripts->RunText(u"clicks = ''; button = _LauncherButton.new();"
                      u" button.onClick = function() clicks = clicks .. 'a' end;"
                      u" button.onClick = function() clicks = clicks .. 'b' end",
                      u"button.lua", IScriptManager::_RESULT_DISCARD);
    // A null first argument reads the global "button"; dynamic_cast confirms the script object is
    // a KavexLauncherButton before Click is called.
    Variable button = mScripts->GetValue(nullptr, "button");
    auto* native = dynamic_cast<KavexLauncherButton*>(static_cast<ScriptObject*>(button.GetObject()));
    ASSERT_NE(native, nullptr);
    native->Click();
    native->Click();
    EXPECT_EQ(mScripts->GetValue(nullptr, "clicks").GetText().ToUtf8(), "bb");
}

} // namespace kavex::test
