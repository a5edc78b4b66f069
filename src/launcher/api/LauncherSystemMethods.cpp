// `_Launcher` methods for the system work scripts ask for: leaving early,
// copying or deleting the program, shortcuts and installation entries,
// cleaning the cache, the prompt texts, the hall download, machine and INI
// look-ups, environment variables and messages to the windows. The group's
// table also carries the web and game methods (LauncherWebMethods.cpp,
// LauncherGameMethods.cpp).
#include "common/CommandLine.h"
#include "common/TextReader.h"
#include "launcher/api/LauncherMethodGroups.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/web/PageManager.h"
#include "launcher/windows/FrameIds.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/MachineIdentity.h"
#include "platform/Registry.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// The frame window that serves as the custom prompt.
// The launcher window.
// The number of texts `setPrompts` takes.
constexpr int _PROMPT_ARGUMENTS = 4;

String Text(IScriptManager& s, int index) { return String(s.GetArgString(index)); }

// abort / installApp / uninstallApp: requests start-up carries out.
template <bool LauncherState::*Flag>
int RequestFlag(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.*Flag = true;
        return s.EndCall();
    });
}

// copyTo / deleteFile(path): what start-up does with the other copy of the
// program. Scripts take the path from the command line, where it arrives
// quoted when it holds a blank, and often with the blanks around it: both
// forms name the same file.
template <int32_t Mode>
int RequestCopy(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mCopyMode = Mode;
        st.mCopyPath = CommandLinePathArgument(Text(s, 0));
        return s.EndCall();
    });
}

// createShortcut(name): the desktop shortcut, now and whenever the program
// installs itself later in this run.
int CreateShortcut(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mShortcutRequested = true;
        createDesktopShortcut(st, Text(s, 0), String());
        return s.EndCall();
    });
}

// Asks the clean-cache question in a system message box and cleans on Yes.
// While the question is open a second request is dropped.
void AskAndCleanCache(LauncherState& st) {
    int32_t& pending = st.WebSettings().mPendingConfirmation;
    if (pending == _PENDING_CLEAN_CACHE) return;
    pending = _PENDING_CLEAN_CACHE;
    ui::HWND owner = nullptr;
    if (FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME)) {
        owner = launcher->mAttachedWindow != nullptr ? launcher->mAttachedWindow : launcher->mHwnd;
    }
    const int32_t answer = ui::MessageBox(owner, st.mCleanCacheQuestion.Text(), st.mPromptCaption.Text(),
                                          ui::MB_ICONQUESTION | ui::MB_YESNO);
    if (answer == ui::IDYES) cleanGameCacheAndTell(st, owner);
    pending = _PENDING_NONE;
}

// cleanCache(): with the custom prompt window the answer comes back later
// as a confirmation message; without it a system box asks at once.
int CleanCache(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        if (frameWindowTable().Get(_PROMPT_FRAME) != nullptr) {
            pageManager().showPromptWindow(_PROMPT_FRAME, 0, 0, true, String(), st.mCleanCacheQuestion,
                                           _PENDING_CLEAN_CACHE);
        } else {
            AskAndCleanCache(st);
        }
        return s.EndCall();
    });
}

// setCleanCachePrompt(caption, question): taken as given, also when empty.
int SetCleanCachePrompt(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        st.mPromptCaption = Text(s, 0);
        st.mCleanCacheQuestion = Text(s, 1);
        return s.EndCall();
    });
}

// setPrompts(exit question, IM caption, boss-key warning, same-server
// question): an empty text keeps the one before.
int SetPrompts(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String* targets[_PROMPT_ARGUMENTS] = {&st.WebSettings().mExitPrompt, &st.mImMenuCaption, &st.mBossKeyWarning,
                                              &st.WebSettings().mSameServerPrompt};
        for (int index = 0; index < _PROMPT_ARGUMENTS; ++index) {
            String text = Text(s, index);
            if (!text.IsEmpty()) *targets[index] = std::move(text);
        }
        return s.EndCall();
    });
}

// Whether the registry key below HKEY_CURRENT_USER can be opened for
// reading. The empty path names the root itself, which always opens.
bool RegistryKeyOpens(const String& path) {
    if (path.IsEmpty()) return true;
    RegistryKey key(RegistryRoot::CurrentUser, RegistryKey::_ACCESS_READ);
    return key.OpenSubKey(path);
}

// download(address, argument, registry key): the hall program is fetched
// only where it is not installed, which its registry key tells.
int Download(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        String address = Text(s, 0);
        if (!IsRejectedText(address) && !RegistryKeyOpens(Text(s, 2))) {
            st.mHallAddress = std::move(address);
            st.mHallArgument = Text(s, 1);
        }
        return s.EndCall();
    });
}

// getMACAddress() → the adapter address text, empty when unknown.
int GetMACAddress(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) { return s.ReturnString(GetMachineAddress().Text()); });
}

// getIniValue(file, section, key) → the value, or the empty text.
int GetIniValue(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        String value;
        ByteBuffer bytes;
        if (FileSystem::ReadFile(bytes, Text(s, 0))) {
            TextReader reader(std::move(bytes));
            if (!reader.FindValue(Text(s, 1), Text(s, 2), value)) value = String();
        }
        return s.ReturnString(value.Text());
    });
}

// setEnvironment(name, value): for this process and the programs it starts.
int SetEnvironment(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState&) {
        const String name = Text(s, 0);
        if (!name.IsEmpty()) Environment::SetText(name, Text(s, 1));
        return s.EndCall();
    });
}

// sendMsg(message, first, second): to the main window while it is shown,
// else to the launcher window, where the frame message hook takes it. The
// first parameter carries 16 bits.
int SendMsg(lua_State*) {
    return LauncherCall([](IScriptManager& s, LauncherState& st) {
        ui::HWND target = st.mMainWindow.mHwnd;
        if (target == nullptr || !ui::IsWindowVisible(target)) {
            FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME);
            target = launcher != nullptr ? launcher->mHwnd : nullptr;
        }
        const ui::UINT message = s.GetArgUInt32(0);
        const ui::WPARAM first = s.GetArgUInt32(1) & 0xFFFFu;
        const ui::LPARAM second = ui::LPARAM(s.GetArgUInt32(2));
        if (target != nullptr) ui::SendMessage(target, message, first, second);
        return s.EndCall();
    });
}

constexpr LauncherMethod _SYSTEM_METHODS[] = {
    {u"abort", &RequestFlag<&LauncherState::mAbort>},
    {u"copyTo", &RequestCopy<_COPY_TO>},
    {u"deleteFile", &RequestCopy<_COPY_DELETE>},
    {u"createShortcut", &CreateShortcut},
    {u"installApp", &RequestFlag<&LauncherState::mInstallRequested>},
    {u"uninstallApp", &RequestFlag<&LauncherState::mUninstallRequested>},
    {u"cleanCache", &CleanCache},
    {u"setCleanCachePrompt", &SetCleanCachePrompt},
    {u"setPrompts", &SetPrompts},
    {u"download", &Download},
    {u"getMACAddress", &GetMACAddress},
    {u"getIniValue", &GetIniValue},
    {u"setEnvironment", &SetEnvironment},
    {u"sendMsg", &SendMsg},
};

} // namespace

std::span<const LauncherMethod> LauncherSystemMethods() {
    static const std::vector<LauncherMethod> joined =
        JoinMethodTables({LauncherWebMethods(), LauncherGameMethods(), _SYSTEM_METHODS});
    return joined;
}

} // namespace kavex
