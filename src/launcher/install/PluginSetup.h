// Setup of the operator's browser plug-in, which comes in two forms: an
// ActiveX control and a Mozilla-style plug-in. During the game stage the
// installer is downloaded in the background (DownloadSlot::
// StartPluginDownload with _PLUGIN_INSTALLER_FILE); at a normal exit the
// plug-in prompt (frame window 4) offers to install a form that is missing
// or old, and the answer runs the installer while the progress window
// (frame window 5) waits for it.
#pragma once

#include "common/String.h"
#include "launcher/state/LauncherState.h"
#include "launcher/windows/FrameIds.h"

namespace kavex {

// The installer's file name in the working folder.
inline constexpr const char16_t* _PLUGIN_INSTALLER_FILE = u"kavexsetup";
// What the installer and the program are started with.
inline constexpr const char16_t* _PLUGIN_INSTALLER_ARGUMENT = u"-s";
inline constexpr const char16_t* _REGISTER_SERVER_ARGUMENT = u"/regserver";

// The frame windows of the plug-in setup.

// The registrations the build's plug-in uses.
inline constexpr const char16_t* _PLUGIN_CLASS_IDS[] = {u"{6E1C4A52-8E0B-4C36-9D7A-2F51B3C0A611}",
                                                        u"{6E1C4A52-8E0B-4C36-9D7A-2F51B3C0A612}"};
inline constexpr const char16_t* _PLUGIN_TYPE_LIBRARY_ID = u"{6E1C4A52-8E0B-4C36-9D7A-2F51B3C0A610}";
inline constexpr const char16_t* _MOZILLA_PLUGIN_ID = u"@kavex.com/KavexGame,version=1.0.0.1";

// One form of the plug-in: its embedded copy, its installed file under the
// local application data folder, and how it is registered.
struct PluginForm {
    const char16_t* mResourceName;
    const char16_t* mInstalledFile;
    bool mActiveX;
};
inline constexpr PluginForm _ACTIVEX_PLUGIN{u"KAVEXGAMEOCX", u"Kavex/kavexgame.ocx", true};
inline constexpr PluginForm _MOZILLA_PLUGIN{u"KAVEXGAMENPR", u"Kavex/npkavexgame.dll", false};

// Whether the form is registered: its keys are in the registry store, as the
// installer writes them (or the program itself, started with "/regserver").
// With an embedded copy the installed file must also be there and equal it.
// Without an embedded copy and without a downloaded installer in
// `workingFolder` there is nothing to install, which counts as registered.
bool isPluginFormRegistered(const PluginForm& form, const String& workingFolder);
bool isActiveXPluginRegistered();
bool isMozillaPluginRegistered();

// Writes the registry store keys of both forms, naming `serverPath` as the
// plug-in's file; true when every key was written.
bool registerPluginForms(const String& serverPath);

// Shows the plug-in prompt and pumps the launcher window until it quits,
// when the player confirmed the exit (run state 1), the prompt exists and a
// form is missing.
void offerPluginSetup(LauncherState& state);

// The prompt's answer (MSG_SETUPPLUGIN): hides the prompt and runs the
// downloaded installer with "-s" (only when its signer is trusted) or, without
// a plug-in address, the program itself with "/regserver". When it started
// and the progress window exists, that window is shown; otherwise the pump
// is ended, and an installer that is missing, refused for its signature or
// that would not start is told to the player first. True when something was
// started.
bool runPluginInstaller(LauncherState& state);

} // namespace kavex
