/*
 * Defines the script classes `_Launcher` and `_LauncherButton` and registers them with the script
 * manager. Every `_Launcher` accessor goes through LauncherCall, so it reads or writes the shared
 * LauncherState and not the object it was called on. Plain fields use templates over member
 * pointers, with one instantiation per property. A `_LauncherButton` keeps the key of its stored
 * `onClick` function, and Click runs that function. CreateLauncherGlobal creates the global from
 * the class name that RegisterLauncherClasses registers.
 */
#include "launcher/api/KavexLauncher.h"

#include "common/Variable.h"
#include "launcher/web/PageManager.h"
#include "platform/Clock.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// ---- Construction -----------------------------------------------------

int LauncherNew(lua_State*) {
    IScriptManager& scripts = *GetScriptManager();
    scripts.BeginCall(&LauncherNew);
    // The constructor has already bound the object to `_Launcher`, so the script receives a bound
    // instance.
    return scripts.ReturnObject(new KavexLauncher());
}

int ButtonNew(lua_State*) {
    IScriptManager& scripts = *GetScriptManager();
    scripts.BeginCall(&ButtonNew);
    return scripts.ReturnObject(new KavexLauncherButton());
}

// ---- _Launcher properties ---------------------------------------------

int GetExeName(lua_State*) {
    // exeName and cmd are read-only, so only the launcher itself fills these fields.
    return LauncherCall([](IScriptManager& s, LauncherState& st) { return s.ReturnString(st.mExeName.Text()); });
}
int GetCmd(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) { return s.ReturnString(st.mCmd.Text()); });
}
int GetScreenWidth(lua_State*) {
    // This is asked of the system on every read and is not cached, so it reflects the screen at
    // the moment of the call.
    return LauncherCall(
        [](IScriptManager& s, LauncherState&) { return s.ReturnInt32(ui::GetSystemMetrics(ui::SM_CXSCREEN)); });
}
int GetScreenHeight(lua_State*) {
    return LauncherCall(
        [](IScriptManager& s, LauncherState&) { return s.ReturnInt32(ui::GetSystemMetrics(ui::SM_CYSCREEN)); });
}
int GetTick(lua_State*) {
    // The tick is handed over as a double, because a script number is a double.
    return LauncherCall([](IScriptManager& s, LauncherState&) { return s.ReturnDouble(double(Clock::Tick())); });
}

int GetAppName(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) { return s.ReturnString(st.mAppName.Text()); });
}
// The application name also names the program file and the data files
// until the script names those itself.
int SetAppName(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String name(s.GetArgString(0));
        // Empty text or exactly "nil" leaves all three names unchanged. Example: with fileName and
        // resName empty, setting appName to "Foo" makes all three "Foo". A later "Bar" changes
        // only appName, because the other two are no longer empty.
        if (!IsRejectedText(name)) {
            st.mAppName = name;
            if (st.mFileName.IsEmpty()) st.mFileName = name;
            if (st.mResName.IsEmpty()) st.mResName = name;
        }
        return s.EndCall();
    });
}
int GetFileName(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) { return s.ReturnString(st.mFileName.Text()); });
}
int SetFileName(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String name(s.GetArgString(0));
        // A file name cascades only to resName, and only while resName is still empty.
        if (!IsRejectedText(name)) {
            st.mFileName = name;
            if (st.mResName.IsEmpty()) st.mResName = name;
        }
        return s.EndCall();
    });
}
int GetResName(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) { return s.ReturnString(st.mResName.Text()); });
}
int SetResName(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String name(s.GetArgString(0));
        if (!IsRejectedText(name)) st.mResName = name;
        return s.EndCall();
    });
}

// Plain fields: a getter and a setter per field, made from one pattern. A
// field is the launcher state's own or one of the web settings the state
// reaches (WebSettings()); either way the one place the setting lives.
template <class Value>
Value& FieldOf(LauncherState& st, Value LauncherState::*field) {
    // Overload resolution on the member pointer's class decides where the field lives. A
    // LauncherState pointer reads the state directly, and a WebHostSettings pointer goes through
    // WebSettings().
    return st.*field;
}
template <class Value>
Value& FieldOf(LauncherState& st, Value WebHostSettings::*field) {
    return st.WebSettings().*field;
}

// Each instantiation is a separate function with its own address, which lets it be registered as a
// NativeFunction. The address also serves as its registration data.
template <auto Field>
int GetText(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) { return s.ReturnString(FieldOf(st, Field).Text()); });
}
template <auto Field>
int SetText(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        // Unlike the name setters, this applies no IsRejectedText check, so empty text and "nil"
        // are stored as given.
        FieldOf(st, Field) = String(s.GetArgString(0));
        return s.EndCall();
    });
}
template <auto Field>
int GetInt(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) { return s.ReturnInt32(FieldOf(st, Field)); });
}
template <auto Field>
int SetInt(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        // A missing argument reads as 0, so calling the setter with no value stores 0.
        FieldOf(st, Field) = s.GetArgInt32(0);
        return s.EndCall();
    });
}
template <auto Field>
int GetBool(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) { return s.ReturnBool(FieldOf(st, Field)); });
}
template <auto Field>
int SetBool(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        FieldOf(st, Field) = s.GetArgBool(0);
        return s.EndCall();
    });
}

// The main window's look lives in its record, which exists before the window.
int GetTitleFont(lua_State*) {
    return LauncherCall(
        [](IScriptManager& s, LauncherState& st) { return s.ReturnString(st.mMainWindow.mTitleFont.Text()); });
}
int SetTitleFont(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mMainWindow.mTitleFont = String(s.GetArgString(0));
        return s.EndCall();
    });
}
int GetTitleColor(lua_State*) {
    return LauncherCall(
        [](IScriptManager& s, LauncherState& st) { return s.ReturnUInt32(st.mMainWindow.mTitleColor); });
}
int SetTitleColor(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mMainWindow.mTitleColor = s.GetArgUInt32(0);
        return s.EndCall();
    });
}
int GetBorderWidth(lua_State*) {
    return LauncherCall(
        [](IScriptManager& s, LauncherState& st) { return s.ReturnInt32(st.mMainWindow.mBorderWidth); });
}
int SetBorderWidth(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mMainWindow.mBorderWidth = s.GetArgInt32(0);
        return s.EndCall();
    });
}
int GetBorderColor(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        // The colour is read as a signed value, and the setter casts the signed argument back to
        // unsigned. For example, 0xFFFFFFFF reads as -1, and setting -1 stores 0xFFFFFFFF.
        return s.ReturnInt32(int32_t(st.mMainWindow.mBorderColor));
    });
}
// The pages sit on the skin, so its frame colour is their background too.
int SetBorderColor(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mMainWindow.SetBorderColor(uint32_t(s.GetArgInt32(0)));
        // The page manager is given the value only after SetBorderColor has stored it, so the
        // pages get the colour exactly as the record keeps it.
        pageManager().takeSkinColour(st.mMainWindow.mBorderColor);
        return s.EndCall();
    });
}

// Window flag properties: true sets the bit, unless the property names its
// opposite (`resizable` is the absence of "not resizable").
template <uint32_t Bit, bool Inverted>
int GetFlag(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        bool set = (st.mWindowFlags & Bit) != 0;
        // Example for `resizable`: when the not-resizable bit is set, the property reads false.
        return s.ReturnBool(Inverted ? !set : set);
    });
}
template <uint32_t Bit, bool Inverted>
int SetFlag(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        bool on = s.GetArgBool(0);
        // The bit is set when the value differs from Inverted. For `resizable = true` (Inverted is
        // true) the not-resizable bit is cleared. For `maximAtStart = true` (Inverted is false)
        // the maximise bit is set.
        if (on != Inverted) {
            st.mWindowFlags |= Bit;
        } else {
            st.mWindowFlags &= ~Bit;
        }
        return s.EndCall();
    });
}

// ---- _LauncherButton --------------------------------------------------

KavexLauncherButton* ButtonSelf(IScriptManager& scripts) {
    // The cast gives null when the call has no self or the self is not a button. Both accessors
    // then do nothing.
    return dynamic_cast<KavexLauncherButton*>(scripts.GetSelf(false));
}

// Reading `onClick` never hands the function back.
int ButtonGetOnClick(lua_State*) {
    IScriptManager& scripts = *GetScriptManager();
    scripts.BeginCall(nullptr);
    if (ButtonSelf(scripts) == nullptr) return scripts.EndCall();
    // The stored function stays hidden, and scripts always read 0 here.
    return scripts.ReturnInt32(0);
}

int ButtonSetOnClick(lua_State*) {
    IScriptManager& scripts = *GetScriptManager();
    scripts.BeginCall(nullptr);
    KavexLauncherButton* button = ButtonSelf(scripts);
    if (button != nullptr) {
        // The earlier function is cleared before the new one is stored under the same key.
        // mOnClick then holds the new key, which Click uses.
        scripts.ClearStoredFunction(button, button->mOnClick);
        button->mOnClick = scripts.StoreFunctionArg(button, KavexLauncherButton::_ON_CLICK_KEY, 0);
    }
    return scripts.EndCall();
}

void RegisterConstants(IScriptManager& scripts, int32_t typeId, const char16_t* typeText) {
    Variable id(typeId);
    Variable text{String(typeText)};
    // Each constant is registered twice, once with onClass true and once with it false.
    for (bool onClass : {true, false}) {
        scripts.RegisterConstant(u"typeid", id, onClass);
        scripts.RegisterConstant(u"typestr", text, onClass);
    }
}

// Each function's own address serves as its registration data. The data is therefore never null,
// and LauncherCall reports an internal error only when the data is null.
void* Data(NativeFunction function) { return reinterpret_cast<void*>(function); }

void Property(IScriptManager& scripts, const char16_t* name, NativeFunction getter, NativeFunction setter) {
    scripts.RegisterProperty(name, Data(getter), getter, Data(setter), setter);
}

void ReadOnly(IScriptManager& scripts, const char16_t* name, NativeFunction getter) {
    scripts.RegisterReadOnlyProperty(name, Data(getter), getter);
}

void RegisterMethods(IScriptManager& scripts, std::span<const LauncherMethod> methods) {
    for (const LauncherMethod& method : methods) {
        // Methods are registered in table order, with the last flag false for each.
        scripts.RegisterFunction(method.mName, Data(method.mFunction), method.mFunction, false);
    }
}

} // namespace

// The launcher object keeps no state. The binding only makes it reachable from scripts as a
// `_Launcher`.
KavexLauncher::KavexLauncher() { GetScriptManager()->BindObject(_LAUNCHER_CLASS_NAME, this, false); }

KavexLauncherButton::KavexLauncherButton() {
    GetScriptManager()->BindObject(_LAUNCHER_BUTTON_CLASS_NAME, this, false);
}

void KavexLauncherButton::Click() {
    IScriptManager* scripts = GetScriptManager();
    // A zero key means no function has been stored, so clicking before `onClick` is set does
    // nothing.
    if (scripts == nullptr || mOnClick == 0) return;
    scripts->CallFunction(this, mOnClick, nullptr);
}

bool IsRejectedText(const String& text) { return text.IsEmpty() || text == String(u"nil"); }

void RegisterLauncherClasses(IScriptManager& scripts) {
    // Everything registered between BeginClass and EndClass belongs to `_Launcher`, and
    // LauncherNew serves as its constructor.
    scripts.BeginClass(_LAUNCHER_CLASS_NAME, &LauncherNew);
    RegisterConstants(scripts, _LAUNCHER_TYPE_ID, _LAUNCHER_CLASS_NAME);
    ReadOnly(scripts, u"exeName", &GetExeName);
    ReadOnly(scripts, u"cmd", &GetCmd);
    ReadOnly(scripts, u"screenWidth", &GetScreenWidth);
    ReadOnly(scripts, u"screenHeight", &GetScreenHeight);
    ReadOnly(scripts, u"tick", &GetTick);
    Property(scripts, u"appName", &GetAppName, &SetAppName);
    Property(scripts, u"fileName", &GetFileName, &SetFileName);
    Property(scripts, u"resName", &GetResName, &SetResName);
    // The title is kept in the web host settings, not in the launcher state's own fields.
    Property(scripts, u"title", &GetText<&WebHostSettings::mTitle>, &SetText<&WebHostSettings::mTitle>);
    Property(scripts, u"titleFont", &GetTitleFont, &SetTitleFont);
    Property(scripts, u"titleColor", &GetTitleColor, &SetTitleColor);
    Property(scripts, u"borderWidth", &GetBorderWidth, &SetBorderWidth);
    Property(scripts, u"borderColor", &GetBorderColor, &SetBorderColor);
    // `resizable` is the inverse of the not-resizable bit, so both accessors pass Inverted as
    // true.
    Property(scripts, u"resizable", &GetFlag<_MAIN_FLAG_NOT_RESIZABLE, true>,
             &SetFlag<_MAIN_FLAG_NOT_RESIZABLE, true>);
    Property(scripts, u"width", &GetInt<&LauncherState::mWidth>, &SetInt<&LauncherState::mWidth>);
    Property(scripts, u"height", &GetInt<&LauncherState::mHeight>, &SetInt<&LauncherState::mHeight>);
    Property(scripts, u"maximAtStart", &GetFlag<_MAIN_FLAG_MAXIMIZE_AT_START, false>,
             &SetFlag<_MAIN_FLAG_MAXIMIZE_AT_START, false>);
    Property(scripts, u"useCurrentPath", &GetBool<&LauncherState::mUseCurrentPath>,
             &SetBool<&LauncherState::mUseCurrentPath>);
    Property(scripts, u"appSize", &GetInt<&LauncherState::mAppSize>, &SetInt<&LauncherState::mAppSize>);
    Property(scripts, u"appTimeout", &GetInt<&LauncherState::mAppTimeout>, &SetInt<&LauncherState::mAppTimeout>);
    Property(scripts, u"appAutoStart", &GetBool<&LauncherState::mAppAutoStart>,
             &SetBool<&LauncherState::mAppAutoStart>);
    Property(scripts, u"passArgs", &GetText<&LauncherState::mPassArgs>, &SetText<&LauncherState::mPassArgs>);
    Property(scripts, u"enableScrollBar", &GetBool<&WebHostSettings::mEnableScrollBar>,
             &SetBool<&WebHostSettings::mEnableScrollBar>);
    // The three groups are appended in order: layout, then controls (which include the menu rows),
    // then system.
    RegisterMethods(scripts, LauncherLayoutMethods());
    RegisterMethods(scripts, LauncherControlMethods());
    RegisterMethods(scripts, LauncherSystemMethods());
    scripts.EndClass();

    // The button class has only its constants and `onClick`. Its objects are created by scripts or
    // by addUserButton.
    scripts.BeginClass(_LAUNCHER_BUTTON_CLASS_NAME, &ButtonNew);
    RegisterConstants(scripts, _LAUNCHER_BUTTON_TYPE_ID, _LAUNCHER_BUTTON_CLASS_NAME);
    Property(scripts, u"onClick", &ButtonGetOnClick, &ButtonSetOnClick);
    scripts.EndClass();
}

void CreateLauncherGlobal(IScriptManager& scripts) {
    // The global is an instance of the class registered above, and it shares the same launcher
    // state.
    scripts.CreateGlobalObject(_LAUNCHER_GLOBAL_NAME, _LAUNCHER_CLASS_NAME);
}

} // namespace kavex
