// Variable conversions both ways, argument texts, calls into scripts.
#include "ScriptFixture.h"
#include "common/Memory.h"

namespace kavex::test {

namespace {

IScriptManager& M() { return *GetScriptManager(); }

// capture(v): converts its argument into a type-none Variable.
Variable sCaptured;
int Capture(lua_State*) {
    M().BeginCall(&Capture);
    sCaptured = Variable();
    M().GetArgVariable(0, sCaptured);
    return M().EndCall();
}

// typed(code, v): converts v into a Variable of the given type; returns it back.
int Typed(lua_State*) {
    M().BeginCall(&Typed);
    Variable target;
    target.Reset(M().GetArgUInt32(0));
    M().GetArgVariable(1, target);
    sCaptured = target;
    return M().ReturnVariable(target);
}

// texts(a, b): both argument texts at once, joined by '|'.
std::u16string sTexts;
int Texts(lua_State*) {
    M().BeginCall(&Texts);
    const char16_t* first = M().GetArgString(0);
    const char16_t* second = M().GetArgString(1);
    sTexts = std::u16string(first) + u"|" + second;
    return M().ReturnString(sTexts.c_str());
}

// echo(v): returns its argument converted by Lua type and back.
int Echo(lua_State*) {
    M().BeginCall(&Echo);
    Variable v;
    M().GetArgVariable(0, v);
    return M().ReturnVariable(v);
}

} // namespace

TEST_F(ScriptTest, ScriptTablesArriveAsArraysAndMaps) {
    Global(u"capture", &Capture);

    Run("capture({10, 20, 30})");
    ASSERT_TRUE(sCaptured.IsArray());
    ASSERT_EQ(sCaptured.ChildCount(), 3u);
    for (_dword i = 0; i < 3; ++i) {
        EXPECT_EQ(sCaptured.Child(i)->Name(), String(i == 0 ? u"[0]" : i == 1 ? u"[1]" : u"[2]"));
        EXPECT_EQ(sCaptured.Child(i)->GetDouble(), 10.0 * (i + 1));
    }
    ASSERT_NE(sCaptured.CountChild(), nullptr);
    EXPECT_EQ(sCaptured.CountChild()->Name(), String(u"#"));
    EXPECT_EQ(sCaptured.CountChild()->GetUInt32(), 3u);

    Run("capture({[1] = 'a', [2] = 'b', x = 'c'})");
    ASSERT_TRUE(sCaptured.IsMap());
    ASSERT_EQ(sCaptured.ChildCount(), 3u);
    int numeric = 0;
    for (_dword i = 0; i < 3; ++i) {
        const Variable* child = sCaptured.Child(i);
        if (child->HasNumericKey()) {
            ++numeric;
            EXPECT_EQ(child->Name(), String(child->NumericKey() == 1 ? u"1" : u"2"));
        } else {
            EXPECT_EQ(child->Name(), String(u"x"));
        }
    }
    EXPECT_EQ(numeric, 2);

    Run("capture({})");
    EXPECT_TRUE(sCaptured.IsMap());
    EXPECT_EQ(sCaptured.ChildCount(), 0u);

    // A table that holds itself stops at the depth limit instead of the stack.
    Run("local t = {}; t.self = t; capture(t)");
    EXPECT_TRUE(sCaptured.IsMap());
    EXPECT_EQ(mManager->CallDepth(), 0u);
}

TEST_F(ScriptTest, ValuesSurviveTheRoundTrip) {
    Global(u"echo", &Echo);
    const char* cases[][2] = {
        {"local t = echo({10, 20, 30}); return #t .. ':' .. t[1] + t[3]", "3:40"},
        {"local t = echo({1, 2, x = 'c'}); return t[1] + t[2] .. t.x", "3c"},
        {"local t = echo({a = {b = {c = 'deep'}}}); return t.a.b.c", "deep"},
        {"return echo(true) == true and echo(nil) == nil", "true"},
        {"return echo(_TestWidget.new()).typestr", "_TestWidget"},
        {"local f = function() return 'called' end; return echo(f)()", "called"},
        {"return echo('\\226\\130\\172')", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunText(c[0]), c[1]) << c[0];
    }
}

TEST_F(ScriptTest, TypedTargetsConvertByTheirType) {
    Global(u"typed", &Typed);
    struct Case {
        _dword type;
        const char* argument;
        const char* expected;  // as the script sees the value returned
    } cases[] = {
        {Variable::_TYPE_BOOL, "nil", "false"},
        {Variable::_TYPE_BOOL, "0", "true"},
        {Variable::_TYPE_INT8, "300", "44"},
        {Variable::_TYPE_INT8, "200", "-56"},
        {Variable::_TYPE_INT16, "70000", "4464"},
        {Variable::_TYPE_INT32, "2.5", "2"},
        {Variable::_TYPE_INT32, "3.5", "4"},
        {Variable::_TYPE_INT32, "'12'", "12"},
        {Variable::_TYPE_INT32, "'x'", "0"},
        {Variable::_TYPE_INT64, "-2.9", "-2"},
        {Variable::_TYPE_UINT8, "257", "1"},
        {Variable::_TYPE_UINT16, "65537", "1"},
        {Variable::_TYPE_UINT32, "-1", "4294967295"},
        {Variable::_TYPE_UINT32, "4294967296.7", "0"},
        {Variable::_TYPE_CHAR16, "65601", "65"},
        {Variable::_TYPE_FLOAT, "0.1", "0.10000000149012"},
        {Variable::_TYPE_DOUBLE, "'1e3'", "1000"},
        {Variable::_TYPE_TEXT, "12", "12"},
        {Variable::_TYPE_TEXT, "false", "false"},
        {Variable::_TYPE_BYTES, "'a\\0b'", "a\\0b"},
        {Variable::_TYPE_INT64, "1e300", "0"},
    };
    for (const Case& c : cases) {
        std::string source = "local v = typed(" + std::to_string(c.type) + ", " + c.argument +
                             "); return type(v) == 'string' and (v:gsub('%z', '\\\\0')) or tostring(v)";
        EXPECT_EQ(RunText(source.c_str()), c.expected) << c.type << " " << c.argument;
        EXPECT_EQ(sCaptured.Type(), c.type) << c.argument;
    }
}

TEST_F(ScriptTest, ArgumentTextsAreWholeAndIndependent) {
    Global(u"texts", &Texts);
    EXPECT_EQ(RunText("return texts('first', 2)"), "first|2");
    // Longer than one pooled buffer, with multi-byte characters at the edge.
    EXPECT_EQ(RunText("local long = string.rep('ab', 700) .. string.rep('\\226\\130\\172', 300);"
                      " local back = texts(long, long); return #back == 2 * #long + 1 and back:sub(1, #long) == long"),
              "true");
    EXPECT_EQ(sTexts.size(), 2u * (1400 + 300) + 1);
    EXPECT_EQ(RunText("return texts(nil, {})").substr(0, 12), "nil|table: 0");
    // A __tostring that fails gives an empty text and is reported; the call goes on.
    EXPECT_EQ(RunText("return texts(setmetatable({}, {__tostring = function() error('bad') end}), 'b')"), "|b");
    EXPECT_TRUE(mTrace.Contains(u"bad"));
    // The pool is recycled: many calls, no growth of lent texts.
    EXPECT_EQ(RunText("for i = 1, 200 do texts('a', 'b') end return 'ok'"), "ok");
}

// Scripts hand CJK, emoji and CJK Extension B characters to native code and
// get them back whole; the one rule the script engine keeps is that a
// character cut by string.sub at the end of a text is left out. Malformed
// bytes become U+FFFD, never a character that means something.
TEST_F(ScriptTest, ScriptTextCrossesAsStandardUtf8) {
    Global(u"texts", &Texts);
    Global(u"echo", &Echo);
    const std::string rich = "\xE6\xB8\xB8\xE5\xAE\xA2\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7\xC3\xA9"; // 游客😀𠮷é
    struct Case {
        std::string source;
        std::string expected;
    } cases[] = {
        {"return texts('" + rich + "', 1)", rich + "|1"},
        {"return echo('" + rich + "')", rich},
        {"return string.sub('" + rich + "', 1, 4)", "\xE6\xB8\xB8"},        // 游 and the cut 客 left out
        {"return string.sub('" + rich + "', 1, 8)", "\xE6\xB8\xB8\xE5\xAE\xA2"}, // 游客, a cut emoji left out
        {"return texts('\\192\\175x', '..\\192\\174')", "\xEF\xBF\xBD\xEF\xBF\xBDx|..\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"return texts('\\192\\128tail', '')", "\xEF\xBF\xBD\xEF\xBF\xBDtail|"}, // an overlong zero does not cut
    };
    for (const Case& c : cases) EXPECT_EQ(RunText(c.source.c_str()), c.expected) << c.source;
    EXPECT_EQ(sTexts, u"\uFFFD\uFFFDtail|");

    // A script saved in GBK or as UTF-16 runs with its text intact.
    for (const std::string& bytes : {std::string("x = '\xD3\xCE\xBF\xCD'"), std::string("\xFF\xFEx\0 \0=\0 \0'\0\x38\x6E\xA2\x5B'\0", 18)}) {
        ByteBuffer buffer;
        buffer.Attach(bytes.data(), _dword(bytes.size()), true);
        mManager->RunBuffer(buffer, IScriptManager::_RESULT_DISCARD);
        EXPECT_EQ(RunText("return x"), "\xE6\xB8\xB8\xE5\xAE\xA2") << testing::PrintToString(bytes);
    }
}

TEST_F(ScriptTest, CallFunctionFormsAndReferences) {
    Run("function sum(a, b) return (a or 0) + (b or 0) end\n"
        "function boom() error('inside') end");
    lua_getglobal(L, "sum");
    ScriptKey sum = luaL_ref(L, LUA_REGISTRYINDEX);
    Variable args[2];
    args[0].SetInt32(4);
    args[1].SetDouble(2.5);
    Variable result;
    mManager->CallFunction(nullptr, sum, args, 2, &result);
    EXPECT_EQ(result.GetDouble(), 6.5);
    Variable typed;
    typed.SetInt32(0);
    mManager->CallFunction(nullptr, sum, args[0], &typed);
    EXPECT_EQ(typed.Type(), Variable::_TYPE_INT32);
    EXPECT_EQ(typed.GetInt32(), 4);
    Variable none;
    mManager->CallFunction(nullptr, sum, &none);
    EXPECT_EQ(none.GetDouble(), 0.0);

    lua_getglobal(L, "boom");
    ScriptKey boom = luaL_ref(L, LUA_REGISTRYINDEX);
    Variable untouched;
    untouched.SetInt32(77);
    mManager->CallFunction(nullptr, boom, &untouched);
    EXPECT_EQ(untouched.GetInt32(), 77);
    EXPECT_NE(mManager->GetLastError().ToUtf8().find("inside"), std::string::npos);

    // Keys that hold no function call nothing.
    mManager->CallFunction(nullptr, 0, &untouched);
    Run("notfunction = 5");
    lua_getglobal(L, "notfunction");
    ScriptKey five = luaL_ref(L, LUA_REGISTRYINDEX);
    mManager->CallFunction(nullptr, five, &untouched);
    EXPECT_EQ(untouched.GetInt32(), 77);
    EXPECT_EQ(lua_gettop(L), 0);

    // A referenced function moved into an object's table.
    auto* widget = new TestWidget();
    ScriptKey moved = sum;
    EXPECT_EQ(mManager->StoreRef(widget, 32, moved), 32);
    EXPECT_EQ(moved, 0);
    mManager->CallFunction(widget, 32, args, 2, &result);
    EXPECT_EQ(result.GetDouble(), 6.5);
    mManager->ReleaseRef(boom);
    mManager->ReleaseRef(five);
    delete widget;
}

TEST_F(ScriptTest, MadeFunctionsFollowTheProtocol) {
    ScriptKey made = mManager->MakeFunction(reinterpret_cast<void*>(&Echo), &Echo);
    Variable value;
    value.SetText(String(u"made"));
    Variable result;
    mManager->CallFunction(nullptr, made, value, &result);
    EXPECT_EQ(result.GetText(), String(u"made"));
    Variable asArgument;
    asArgument.SetFunctionRef(made);
    mManager->SetValue(nullptr, "madeFn", asArgument);
    EXPECT_EQ(RunText("return madeFn('again')"), "again");
    mManager->ReleaseRef(made);
}

TEST_F(ScriptTest, GlobalsAndFields) {
    Variable tree;
    tree.AppendChild(u"name")->SetText(String(u"kavex"));
    tree.AppendChild(u"list")->MakeArray(Variable::_TYPE_INT32, 2);
    tree.FindChild(u"list")->Child(1)->SetInt32(9);
    mManager->SetValue(nullptr, u"config", tree);
    EXPECT_EQ(RunText("return config.name .. #config.list .. config.list[2]"), "kavex29");

    Variable back = mManager->GetValue(nullptr, "config");
    ASSERT_TRUE(back.IsMap());
    EXPECT_EQ(back.FindChild(u"name")->GetText(), String(u"kavex"));
    EXPECT_TRUE(back.FindChild(u"list")->IsArray());

    auto* widget = new TestWidget();
    widget->mValue = 41;
    // Reads go through getters; writes are raw.
    EXPECT_EQ(mManager->GetValue(widget, u"value").GetDouble(), 41.0);
    Variable five(int32_t(5));
    mManager->SetValue(widget, "value", five);
    EXPECT_EQ(widget->mValue, 41);
    EXPECT_EQ(mManager->GetValue(widget, "value").GetDouble(), 5.0);
    EXPECT_TRUE(mManager->GetValue(nullptr, "undefinedGlobal").IsNone());
    delete widget;
}

} // namespace kavex::test
