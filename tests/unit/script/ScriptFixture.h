// A fresh script manager per test, both log channels captured, and two small
// bound classes to exercise the binding with.
#pragma once

#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <string>
#include <vector>

#include "common/Log.h"
#include "script/LuaScriptManager.h"
#include "script/ScriptPrint.h"

namespace kavex::test {

// A widget with a number: method `add` (returns its object), method `get`,
// property `value`, property `loose` whose setter never consumes the
// assignment, property `onClick` storing a script function under key 16,
// constants `typeid` and `typestr`.
class TestWidget : public ScriptObject {
public:
    static constexpr ScriptKey _CLICK_KEY = 16;
    static int sDestroyed;
    static TestWidget* sLast;

    explicit TestWidget(bool ownTable = false) {
        GetScriptManager()->BindObject(u"_TestWidget", this, ownTable);
        sLast = this;
    }
    ~TestWidget() override { ++sDestroyed; }

    static void Register(IScriptManager& manager);

    int mValue = 0;
    ScriptKey mOnClick = 0;
};

// A bag answering every unknown key through the catch-all accessors.
class TestBag : public ScriptObject {
public:
    TestBag() { GetScriptManager()->BindObject(u"_TestBag", this, false); }
    static void Register(IScriptManager& manager);
    std::map<std::u16string, std::u16string> mEntries;
};

struct LogCapture {
    std::vector<std::u16string> lines;
    static void Write(const char16_t* text, void* context, bool) {
        static_cast<LogCapture*>(context)->lines.emplace_back(text);
    }
    LogSink Sink() { return LogSink{&LogCapture::Write, this}; }
    bool Contains(const std::u16string& part) const {
        for (const auto& line : lines) {
            if (line.find(part) != std::u16string::npos) {
                return true;
            }
        }
        return false;
    }
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogTimeStamps(false);
        SetLogSinks(mTrace.Sink(), mError.Sink());
        TestWidget::sDestroyed = 0;
        TestWidget::sLast = nullptr;
        mManager = new LuaScriptManager();
        RegisterPrintFunctions(*mManager);
        TestWidget::Register(*mManager);
        TestBag::Register(*mManager);
        L = mManager->GetLuaState();
    }

    void TearDown() override {
        delete mManager;
        SetLogSinks(LogSink(), LogSink());
        SetLogTimeStamps(true);
    }

    // Runs a chunk; the result converted into a Variable (none on failure).
    Variable Run(const char* source) {
        return mManager->RunText(String::FromUtf8(source), u"test.lua", IScriptManager::_RESULT_VARIABLE);
    }
    // Runs a chunk that must succeed and returns its result as UTF-8 text.
    std::string RunText(const char* source) {
        Variable result = Run(source);
        EXPECT_TRUE(mManager->GetLastError().IsEmpty()) << mManager->GetLastError().ToUtf8();
        if (result.Type() == Variable::_TYPE_TEXT) {
            return result.GetText().ToUtf8();
        }
        if (result.Type() == Variable::_TYPE_DOUBLE) {
            char text[64];
            std::snprintf(text, sizeof(text), "%.17g", result.GetDouble());
            return text;
        }
        if (result.Type() == Variable::_TYPE_BOOL) {
            return result.GetBool() ? "true" : "false";
        }
        return "<type " + std::to_string(result.Type()) + ">";
    }
    // Registers a global native function.
    void Global(const char16_t* name, NativeFunction function) {
        mManager->RegisterFunction(name, reinterpret_cast<void*>(function), function, false);
    }

    LogCapture mTrace;
    LogCapture mError;
    LuaScriptManager* mManager = nullptr;
    lua_State* L = nullptr;
};

} // namespace kavex::test
