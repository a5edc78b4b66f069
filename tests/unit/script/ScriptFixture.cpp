/*
 * Implements the native functions behind the two test classes and registers them with a script
 * manager. Each native opens the call with BeginCall, finds the bound object with GetSelf, does
 * its work and closes with EndCall or a Return call; the int it returns is what Lua receives as
 * the call's result count. The fixture's SetUp calls Register on a new manager before any script
 * uses _TestWidget or _TestBag. TestWidget's constructor and destructor update the two static
 * counters, which tests read to check object lifetimes.
 */
#include "ScriptFixture.h"

namespace kavex::test {

// Counts destructor runs; ScriptTest::SetUp sets it back to zero before each test.
int TestWidget::sDestroyed = 0;
// Every TestWidget constructor sets this to the newest object, so a test can reach an object that
// a script created.
TestWidget* TestWidget::sLast = nullptr;

namespace {

// Dereferences without a check, so a manager must exist whenever a native runs.
IScriptManager& M() { return *GetScriptManager(); }

// The shape every bound method has: begin, find the object, work, end.
template <typename Work>
int Method(Work work) {
    // A null result means the closure carries no call data; the pending error is set first so that
    // EndCall raises it as a script error instead of returning quietly.
    if (M().BeginCall(nullptr) == nullptr) {
        M().SetPendingError(u"Internal Error : function empty");
        return M().EndCall();
    }
    // Null when the first argument is not a live bound widget, as with `w.add(5)` or after the
    // native object was deleted; the work is skipped and the script gets nil.
    auto* self = static_cast<TestWidget*>(M().GetSelf(false));
    if (self == nullptr) {
        return M().EndCall();
    }
    // The lambda must close the call itself, with EndCall or a Return call.
    return work(self);
}

int WidgetNew(lua_State*) {
    // Unlike the methods, the constructor passes its own address and asks for no self;
    // TestWidget's constructor binds the new object, so ReturnObject can hand its table back.
    M().BeginCall(&WidgetNew);
    return M().ReturnObject(new TestWidget());
}

int WidgetAdd(lua_State*) {
    return Method([](TestWidget* self) {
        self->mValue += M().GetArgInt32(0);
        // With a self recorded, EndCall returns the object, which is why `w:add(1) == w` holds.
        return M().EndCall();
    });
}

int WidgetGet(lua_State*) {
    // Shared by method `get` and the getter of `value`, so both read mValue.
    return Method([](TestWidget* self) { return M().ReturnInt32(self->mValue); });
}

int WidgetSetValue(lua_State*) {
    return Method([](TestWidget* self) {
        self->mValue = M().GetArgInt32(0);
        return M().EndCall();
    });
}

int WidgetGetLoose(lua_State*) {
    // Backs both `loose` and the read-only `answer` and never reads the object, so each gives 99.
    return Method([](TestWidget*) { return M().ReturnInt32(99); });
}

// Looks at the value and leaves the assignment to the table.
int WidgetSetLoose(lua_State*) {
    M().BeginCall(nullptr);
    // The argument is read and dropped, so assigning `loose` never changes mValue.
    M().GetArgInt32(0);
    // No self recorded: EndCall returns nothing, so the value is stored.
    return M().EndCall();
}

int WidgetGetBroken(lua_State*) {
    return Method([](TestWidget*) {
        // Passed unformatted; scripts see the literal text in the error, e.g. `test.lua:1: broken
        // %d getter`.
        M().SetPendingError(u"broken %d getter");
        return M().EndCall();
    });
}

int WidgetGetClick(lua_State*) {
    // The getter never exposes the stored key, so `b.onClick` reads 0.
    return Method([](TestWidget*) { return M().ReturnInt32(0); });
}

int WidgetSetClick(lua_State*) {
    return Method([](TestWidget* self) {
        // Releases the previous handler before storing, so replacing onClick drops the old
        // function.
        M().ClearStoredFunction(self, self->mOnClick);
        // Stores argument 0 under _CLICK_KEY and returns that key; a value that is not a function
        // gives 0, as after `b.onClick = 5`.
        self->mOnClick = M().StoreFunctionArg(self, TestWidget::_CLICK_KEY, 0);
        return M().EndCall();
    });
}

int WidgetClick(lua_State*) {
    return Method([](TestWidget* self) {
        // Runs this object's stored handler with no arguments.
        M().CallFunction(self, self->mOnClick, nullptr);
        return M().EndCall();
    });
}

int BagNew(lua_State*) {
    M().BeginCall(&BagNew);
    return M().ReturnObject(new TestBag());
}

int BagGet(lua_State*) {
    M().BeginCall(nullptr);
    auto* self = static_cast<TestBag*>(M().GetSelf(false));
    if (self == nullptr) {
        return M().EndCall();
    }
    // Argument 0 is whatever key the script indexed with; a miss takes the branch below so the
    // script sees nil.
    auto found = self->mEntries.find(M().GetArgString(0));
    if (found == self->mEntries.end()) {
        // Ending the call is still due; returning no value lets the script see nil.
        M().EndCall();
        return 0;
    }
    return M().ReturnString(found->second.c_str());
}

int BagSet(lua_State*) {
    M().BeginCall(nullptr);
    auto* self = static_cast<TestBag*>(M().GetSelf(false));
    if (self == nullptr) {
        return M().EndCall();
    }
    // Argument 0 is the key and 1 the assigned value; a repeated key overwrites its entry.
    self->mEntries[M().GetArgString(0)] = M().GetArgString(1);
    return M().EndCall();
}

} // namespace

void TestWidget::Register(IScriptManager& manager) {
    manager.BeginClass(u"_TestWidget", &WidgetNew);
    Variable typeId(int32_t(30));
    Variable typeText(String(u"_TestWidget"));
    // Each constant is registered twice, once with true and once with false; scripts read `typeid`
    // both on the class and on an instance, so `_TestWidget.typeid + _TestWidget.new().typeid`
    // gives 60.
    manager.RegisterConstant(u"typeid", typeId, true);
    manager.RegisterConstant(u"typeid", typeId, false);
    manager.RegisterConstant(u"typestr", typeText, true);
    manager.RegisterConstant(u"typestr", typeText, false);
    // Each native's own address serves as its data pointer, so no closure has null data; the
    // profiler's FindEntry looks entries up by this pointer.
    auto data = [](NativeFunction f) { return reinterpret_cast<void*>(f); };
    manager.RegisterFunction(u"add", data(&WidgetAdd), &WidgetAdd, false);
    manager.RegisterFunction(u"get", data(&WidgetGet), &WidgetGet, false);
    manager.RegisterFunction(u"click", data(&WidgetClick), &WidgetClick, false);
    // Shares WidgetGet with method `get`, so `w.value` and `w:get()` always agree.
    manager.RegisterProperty(u"value", data(&WidgetGet), &WidgetGet, data(&WidgetSetValue), &WidgetSetValue);
    manager.RegisterProperty(u"loose", data(&WidgetGetLoose), &WidgetGetLoose, data(&WidgetSetLoose),
                             &WidgetSetLoose);
    manager.RegisterProperty(u"onClick", data(&WidgetGetClick), &WidgetGetClick, data(&WidgetSetClick),
                             &WidgetSetClick);
    // With no setter, an assignment to `answer` lands in the table and later reads return it, e.g.
    // `w.answer = 1` then 1.
    manager.RegisterReadOnlyProperty(u"answer", data(&WidgetGetLoose), &WidgetGetLoose);
    manager.RegisterReadOnlyProperty(u"broken", data(&WidgetGetBroken), &WidgetGetBroken);
    manager.EndClass();
}

void TestBag::Register(IScriptManager& manager) {
    manager.BeginClass(u"_TestBag", &BagNew);
    auto data = [](NativeFunction f) { return reinterpret_cast<void*>(f); };
    // The empty name makes these the catch-all getter and setter for every key the class does not
    // define.
    manager.RegisterProperty(u"", data(&BagGet), &BagGet, data(&BagSet), &BagSet);
    manager.EndClass();
}

} // namespace kavex::test
