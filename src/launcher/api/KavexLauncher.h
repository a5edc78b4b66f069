// The script-visible launcher: class `_Launcher` (the global `_launcher`)
// and class `_LauncherButton`.
//
// A `_Launcher` holds nothing of its own: every property and method acts on
// the one LauncherState, so further instances made by scripts see and change
// the same settings. A `_LauncherButton` holds the script function that its
// frame button calls when clicked.
//
// Methods come in groups, one source file each, and every group is a table
// of LauncherMethod rows that RegisterLauncherClasses hands to the binding:
//   LauncherLayoutMethods.cpp   windows and layout (newFrameWin, resize, ...)
//   LauncherControlMethods.cpp  controls, menus and chrome (addUserButton, ...)
//   LauncherSystemMethods.cpp   web, game and system (addWebWindow, abort, ...)
// A group function returns its table; adding a method is adding a row.
#pragma once

#include <cstdint>
#include <span>

#include "launcher/state/LauncherState.h"
#include "script/IScriptManager.h"
#include "script/ScriptObject.h"

namespace kavex {

inline constexpr const char16_t* _LAUNCHER_CLASS_NAME = u"_Launcher";
inline constexpr const char16_t* _LAUNCHER_BUTTON_CLASS_NAME = u"_LauncherButton";
inline constexpr const char16_t* _LAUNCHER_GLOBAL_NAME = u"_launcher";
inline constexpr int32_t _LAUNCHER_TYPE_ID = 29;
inline constexpr int32_t _LAUNCHER_BUTTON_TYPE_ID = 30;

class KavexLauncher : public ScriptObject {
public:
    // Binds the new object to `_Launcher`.
    KavexLauncher();
};

class KavexLauncherButton : public ScriptObject {
public:
    // The key under which the `onClick` function is kept in the button's table.
    static constexpr ScriptKey _ON_CLICK_KEY = 0x4B4C4243; // "KLBC"

    // Binds the new object to `_LauncherButton`.
    KavexLauncherButton();

    // Calls the `onClick` function with no arguments; nothing when none is set.
    // A script error is reported by the script host and goes no further.
    void Click();

    // The key of the stored `onClick` function, 0 when none.
    ScriptKey mOnClick = 0;
};

// One `_Launcher` method: its script name and its native function.
struct LauncherMethod {
    const char16_t* mName;
    NativeFunction mFunction;
};

// The method groups (see the top of this file).
std::span<const LauncherMethod> LauncherLayoutMethods();
std::span<const LauncherMethod> LauncherControlMethods();
std::span<const LauncherMethod> LauncherSystemMethods();

// Registers `_Launcher` with its constants, properties and every method
// group, then `_LauncherButton`.
void RegisterLauncherClasses(IScriptManager& scripts);
// Creates the global `_launcher`.
void CreateLauncherGlobal(IScriptManager& scripts);

// The shape of every `_Launcher` method and property accessor. It begins the
// call; a function registered without its data reports "Internal Error :
// function empty"; a call made without the object (a dot instead of a colon)
// does nothing. Otherwise `work(scripts, state)` runs and returns the result
// count: `scripts.EndCall()` gives the object back for chaining, a
// `scripts.Return...` gives a value. Arguments are read by position with the
// manager's GetArg... (index 0 is the first argument after the object);
// missing ones read as empty text, 0 or false.
template <typename Work>
int LauncherCall(Work&& work) {
    IScriptManager& scripts = *GetScriptManager();
    if (scripts.BeginCall(nullptr) == nullptr) {
        scripts.SetPendingError(u"Internal Error : function empty");
        return scripts.EndCall();
    }
    if (scripts.GetSelf(false) == nullptr) {
        return scripts.EndCall();
    }
    return work(scripts, GetLauncherState());
}

// Whether a text argument of a "non-empty, non-nil" setter is to be ignored:
// the empty text and exactly "nil" (case-sensitive).
bool IsRejectedText(const String& text);

} // namespace kavex
