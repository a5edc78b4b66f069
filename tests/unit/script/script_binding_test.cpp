// Classes, bound objects, lookups and lifetimes.
#include <cstdio>

#include "ScriptFixture.h"

namespace kavex::test {

namespace {

std::string AddressText(const void* address) {
    char text[64];
    std::snprintf(text, sizeof(text), "table: 0x%lx", static_cast<unsigned long>(uintptr_t(address)));
    return text;
}

} // namespace

TEST_F(ScriptTest, ScriptsSeeMethodsPropertiesAndConstants) {
    const char* cases[][2] = {
        {"local w = _TestWidget.new(); w:add(5); w:add(2); return w:get()", "7"},
        {"local w = _TestWidget.new(); w.value = 12; return w.value", "12"},
        {"local w = _TestWidget.new(); return w:add(1) == w", "true"},
        {"local w = _TestWidget.new(); return (w.value == 0) and rawget(w, 'value') == nil", "true"},
        {"return _TestWidget.typeid + _TestWidget.new().typeid", "60"},
        {"return _TestWidget.new().typestr", "_TestWidget"},
        {"return getmetatable(_TestWidget.new()) == _TestWidget", "true"},
        {"return _TestWidget.new().answer", "99"},
        {"return _TestWidget.new().nothing == nil", "true"},
        {"local w = _TestWidget.new(); w.answer = 1; return w.answer", "1"},
        // A setter that returns nothing lets the value be stored; the getter is not asked again.
        {"local w = _TestWidget.new(); w.loose = 5; return rawget(w, 'loose') .. ',' .. w.loose", "5,5"},
        // Own keys win over everything else.
        {"local w = _TestWidget.new(); rawset(w, 'get', 3); return w.get", "3"},
        // Catch-all accessors receive the key.
        {"local b = _TestBag.new(); b.alpha = 'one'; b[7] = 'seven'; return b.alpha .. b[7]", "oneseven"},
        {"local b = _TestBag.new(); return b.missing == nil and rawget(b, 'alpha') == nil", "true"},
        // An error raised by a getter points at the script line that read it.
        {"local w = _TestWidget.new(); local ok, e = pcall(function() return w.broken end); return e",
         "test.lua:1: broken %d getter"},
        // Methods run in coroutines too.
        {"local w = _TestWidget.new(); local co = coroutine.wrap(function() w:add(4); coroutine.yield(w:get()) end);"
         " return co()", "4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunText(c[0]), c[1]) << c[0];
        EXPECT_EQ(mManager->CallDepth(), 0u);
    }
}

TEST_F(ScriptTest, ObjectsLookLikeOneClassAndEmptyTables) {
    const char* cases[][2] = {
        // Every object shares its class's methods; using them leaves the table empty.
        {"local a, b = _TestWidget.new(), _TestWidget.new(); return a.add == b.add and a.get == b.get", "true"},
        {"local w = _TestWidget.new(); w:add(1); w.value = 2; local v = w.value; return next(w) == nil", "true"},
        {"local w = _TestWidget.new(); return getmetatable(w) == getmetatable(_TestWidget.new())", "true"},
        // A method taken from one object works on another.
        {"local a, b = _TestWidget.new(), _TestWidget.new(); a.add(b, 6); return a:get() .. b:get()", "06"},
        // Numbers, booleans and tables as keys are never taken for properties.
        {"local w = _TestWidget.new(); return w[1] == nil and w[true] == nil and w[{}] == nil", "true"},
        {"local w = _TestWidget.new(); w[1] = 'one'; return rawget(w, 1)", "one"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunText(c[0]), c[1]) << c[0];
    }
}

// Objects are found by the address of their table: once a table is gone,
// tables that come after it, likely at the same address, are plain.
TEST_F(ScriptTest, TablesMadeAfterAnObjectIsGoneAreNotThatObject) {
    Run("add = _TestWidget.new().add");
    for (int round = 0; round < 3; ++round) {
        Run("for i = 1, 50 do _TestWidget.new() end");
        mManager->CollectGarbage();
        EXPECT_EQ(RunText("local bound = 0"
                          " for i = 1, 2000 do if add({}, 1) ~= nil then bound = bound + 1 end end"
                          " return tostring(bound)"),
                  "0");
    }
    EXPECT_EQ(TestWidget::sDestroyed, 151);
    // The same after native destruction.
    Run("w = _TestWidget.new()");
    delete TestWidget::sLast;
    Run("w = nil");
    mManager->CollectGarbage();
    EXPECT_EQ(RunText("local bound = 0 for i = 1, 2000 do if add({}, 1) ~= nil then bound = bound + 1 end end"
                      " return tostring(bound)"),
              "0");
}

// A state the manager did not create has no allocator of the manager's to
// say when a table goes; its objects are found the slower way.
TEST_F(ScriptTest, ObjectsOfAnAdoptedStateWork) {
    lua_State* own = luaL_newstate();
    luaL_openlibs(own);
    int index = mManager->CreateState(own);
    ASSERT_TRUE(mManager->SwitchState(index));
    TestWidget::Register(*mManager);
    EXPECT_EQ(RunText("local w = _TestWidget.new(); w.value = 3; w:add(2); return w:get() + w.value"), "10");
    EXPECT_EQ(RunText("return _TestWidget.new().add({}, 1) == nil"), "true");
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 2);
    ASSERT_TRUE(mManager->SwitchState(0));
    EXPECT_EQ(RunText("local w = _TestWidget.new(); w:add(4); return w.value"), "4");
    delete mManager;
    mManager = nullptr;
    lua_close(own);
    mManager = new LuaScriptManager();
}

TEST_F(ScriptTest, TostringShowsTheNativeAddressUnlessTheClassDefinesIt) {
    Run("w = _TestWidget.new()");
    ASSERT_NE(TestWidget::sLast, nullptr);
    EXPECT_EQ(RunText("return tostring(w)"), AddressText(TestWidget::sLast));
    EXPECT_EQ(RunText("_TestWidget.tostring = function(self) return 'widget ' .. self:get() end;"
                      " return tostring(w)"),
              "widget 0");
    // GetArgString goes the same way.
    mTrace.lines.clear();
    Run("print(w)");
    ASSERT_EQ(mTrace.lines.size(), 1u);
    EXPECT_EQ(mTrace.lines[0], u"widget 0");
}

TEST_F(ScriptTest, ClassTableMembersReachExistingInstances) {
    Run("early = _TestWidget.new(); _TestWidget.greet = function(self) return 'hi ' .. self:get() end");
    EXPECT_EQ(RunText("early:add(3); return early:greet()"), "hi 3");
    EXPECT_EQ(RunText("return _TestWidget.new():greet()"), "hi 0");
    EXPECT_EQ(RunText("return rawget(early, 'greet') == nil and type(_TestWidget.greet)"), "function");
    // A member added under a property's name is found before the getter.
    EXPECT_EQ(RunText("early.value = 4; _TestWidget.value = 'member'; return early.value .. early:get()"),
              "member4");
    // Taking the members away again reaches every object too.
    EXPECT_EQ(RunText("_TestWidget.greet = nil; _TestWidget.value = nil;"
                      " return tostring(early.greet) .. early.value"),
              "nil4");
    // Every one of many existing objects sees a member added later, next to
    // its properties and methods.
    EXPECT_EQ(RunText("local list = {} for i = 1, 60 do list[i] = _TestWidget.new(); list[i].value = i end"
                      " _TestWidget.twice = function(self) return self.value + self:get() end"
                      " local sum = 0 for i = 1, 60 do sum = sum + list[i]:twice() end"
                      " _TestWidget.twice = nil"
                      " return sum .. tostring(list[60].twice)"),
              "3660nil");
}

TEST_F(ScriptTest, BadCallsDoNothingAndDoNotCrash) {
    Run("w = _TestWidget.new(); w:add(2)");
    const char* cases[][2] = {
        // Dot instead of colon: no object, the native work is skipped.
        {"return w.add(5) == nil and w:get()", "2"},
        {"return w.get() == nil", "true"},
        {"return w.add({}, 5) == nil and w:get()", "2"},
        {"return _TestWidget.new().add(setmetatable({}, getmetatable(w)), 1) == nil", "true"},
        {"return w:add('3') and w:get()", "5"},
        {"return w:add('x') and w:get()", "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunText(c[0]), c[1]) << c[0];
    }
    EXPECT_TRUE(Run("return w:nosuch()").IsNone());
    EXPECT_NE(mManager->GetLastError().ToUtf8().find("attempt to call method 'nosuch'"), std::string::npos);
    EXPECT_EQ(mManager->CallDepth(), 0u);
}

TEST_F(ScriptTest, ClosureWithoutDataRaisesFunctionEmpty) {
    mManager->RegisterFunction(u"empty", nullptr, &ScriptPrint, false);
    EXPECT_EQ(RunText("local ok, e = pcall(function() empty(1) end); return e"), "test.lua:1: Internal Error : function empty");
}

TEST_F(ScriptTest, NativeReferenceKeepsAnObjectThroughACollection) {
    auto* widget = new TestWidget();
    mManager->SetValue(nullptr, "held", [&] {
        Variable v;
        v.SetObject(widget);
        return v;
    }());
    mManager->AddNativeRef(widget);
    Run("held = nil");
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 0);
    widget->mValue = 4;  // still alive: ASan would object otherwise
    mManager->ReleaseNativeRef(widget);
    mManager->ReleaseNativeRef(widget);  // not below 0
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 1);
}

TEST_F(ScriptTest, ObjectsLiveWhileKeptPinnedOrAttached) {
    // Never handed to a script: the keep table holds it.
    auto* kept = new TestWidget();
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 0);

    // Dropped by scripts: collected and destroyed natively.
    Run("local w = _TestWidget.new()");
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 1);

    // Pinned.
    Run("pinned = _TestWidget.new()");
    auto* pinned = TestWidget::sLast;
    mManager->PinObject(pinned);
    Run("pinned = nil");
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 1);
    mManager->UnpinObject(pinned);
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 2);

    // Attached to a parent that stays.
    Run("parent = _TestWidget.new()");
    auto* parent = TestWidget::sLast;
    auto* child = new TestWidget();
    mManager->AttachChild(parent, child);
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 2);
    mManager->DetachChild(parent, child);
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 3);

    delete kept;
    EXPECT_EQ(TestWidget::sDestroyed, 4);
}

TEST_F(ScriptTest, NativeDestructionFirstUnbindsTheTable) {
    Run("w = _TestWidget.new(); w:add(1)");
    delete TestWidget::sLast;
    EXPECT_EQ(RunText("return w:get() == nil and w:add(1) == nil"), "true");
    EXPECT_EQ(RunText("return tostring(w)"), "table: 0x0");
    Run("w = nil");
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 1);
}

// Many live objects of one class at once: every property read, write and
// method call reaches its own object, whichever object was used last, and a
// method taken from one object reads another's state.
TEST_F(ScriptTest, ManyObjectsEachAnswerForThemselves) {
    EXPECT_EQ(RunText("local list = {}"
                      " for i = 1, 300 do local w = _TestWidget.new(); w.value = i; list[i] = w end"
                      " for i = 1, 300, 7 do list[i]:add(1000) end"
                      " local wrong = 0"
                      " for i = 300, 1, -1 do"
                      "   local w = list[i]; local want = i + ((i - 1) % 7 == 0 and 1000 or 0)"
                      "   if w.value ~= want or w:get() ~= want or list[1].get(w) ~= want then wrong = wrong + 1 end"
                      "   if w.value ~= list[i].value or next(w) ~= nil then wrong = wrong + 1 end"
                      " end"
                      " return tostring(wrong)"),
              "0");
    // Interleaved: a property of one object and a method of another in one expression.
    EXPECT_EQ(RunText("local a, b = _TestWidget.new(), _TestWidget.new(); a.value = 3; b:add(4);"
                      " return a.value + b:get() + a:get() * 10 + b.value * 100"),
              "437");
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 302);
}

// Destroyed natively while a script still holds the table: its properties and
// methods answer nothing and never reach the freed object (AddressSanitizer
// would object), in any order of use.
TEST_F(ScriptTest, AccessorsOfANativelyDestroyedObjectAnswerNothing) {
    Run("w = _TestWidget.new(); w.value = 6");
    TestWidget* gone = TestWidget::sLast;
    Run("other = _TestWidget.new(); other.value = 2");
    EXPECT_EQ(RunText("return w.value + w:get()"), "12");
    delete gone;
    const char* cases[][2] = {
        {"return w.value == nil and w.answer == nil", "true"},
        {"return w:get() == nil and w.get(w) == nil and other.get(w) == nil", "true"},
        // The table takes a value assigned after its object is gone, as any table would.
        {"w.value = 9; return rawget(w, 'value') .. other.value .. other:get() .. other.answer", "92299"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunText(c[0]), c[1]) << c[0];
        EXPECT_EQ(mManager->CallDepth(), 0u);
    }
    Run("w = nil");
    mManager->CollectGarbage();
    EXPECT_EQ(TestWidget::sDestroyed, 1);
}

TEST_F(ScriptTest, BindingTwiceChangesNothingAndOwnTablesHoldPlainValues) {
    auto* widget = new TestWidget();
    ScriptBinding* binding = widget->Binding();
    mManager->BindObject(u"_TestWidget", widget, true);
    EXPECT_EQ(widget->Binding(), binding);
    EXPECT_FALSE(binding->mOwnTable);

    auto* own = new TestWidget(true);
    Variable object;
    object.SetObject(own);
    mManager->SetValue(nullptr, "own", object);
    EXPECT_EQ(RunText("own.note = 'kept aside'; return rawget(own, 'note') == nil and own.note"), "kept aside");
    EXPECT_EQ(RunText("own.value = 8; return own:get()"), "8");
    delete widget;
}

TEST_F(ScriptTest, ClosingTheStateDestroysScriptOwnedObjectsOnly) {
    auto* kept = new TestWidget();
    auto* referenced = new TestWidget();
    Variable object;
    object.SetObject(referenced);
    mManager->SetValue(nullptr, "ref", object);
    mManager->AddNativeRef(referenced);
    Run("owned = _TestWidget.new()");
    delete mManager;
    mManager = nullptr;
    EXPECT_EQ(TestWidget::sDestroyed, 1);
    EXPECT_EQ(kept->Binding()->mState, nullptr);
    delete kept;
    delete referenced;
    EXPECT_EQ(TestWidget::sDestroyed, 3);
    mManager = new LuaScriptManager();
}

TEST_F(ScriptTest, ButtonClickFlow) {
    Run("clicks = 0; b = _TestWidget.new(); b.onClick = function(...) clicks = clicks + 1 + select('#', ...) end");
    auto* button = TestWidget::sLast;
    EXPECT_EQ(button->mOnClick, TestWidget::_CLICK_KEY);
    EXPECT_EQ(RunText("return b.onClick"), "0");
    mManager->CallFunction(button, button->mOnClick, nullptr);
    mManager->CallFunction(button, button->mOnClick, nullptr);
    EXPECT_EQ(RunText("return clicks"), "2");
    // Replacing the handler drops the old one.
    Run("b.onClick = function() clicks = 100 end; b:click()");
    EXPECT_EQ(RunText("return clicks"), "100");
    // A value that is not a function stores nothing.
    Run("b.onClick = 5");
    EXPECT_EQ(button->mOnClick, 0);
    mManager->CallFunction(button, TestWidget::_CLICK_KEY, nullptr);
    EXPECT_EQ(RunText("return clicks"), "100");
}

} // namespace kavex::test
