/*
 * Decides whether each plug-in form still needs installing and starts the install that the
 * prompt's answer asks for. At a confirmed exit offerPluginSetup checks both forms and, when one
 * is missing, shows the prompt and pumps messages. runPluginInstaller then either shows the
 * progress window or posts the quit that ends that pump. The working folder is the data folder, or
 * the current directory when start-up entered none, the same choice installedCopyPath makes.
 */
#include "launcher/install/PluginSetup.h"

#include <algorithm>

#include "common/Compression.h"
#include "common/Log.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/install/InstallPaths.h"
#include "launcher/install/UpgradeCheck.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/MessagePump.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// What the player is told when the installer does not run.
constexpr const char16_t* _INSTALLER_MISSING_TEXT = u"插件安装程序还没有下载完成，请下次退出时再安装。";
constexpr const char16_t* _INSTALLER_REFUSED_TEXT =
    u"插件安装程序没有可信的发行商签名，为了安全没有运行它。请从官网重新下载。";
constexpr const char16_t* _INSTALLER_FAILED_TEXT = u"插件安装程序无法启动。";

bool KeyOpens(RegistryRoot root, const String& path) {
    // Read access only, so a check never creates a key.
    RegistryKey key(root, RegistryKey::_ACCESS_READ);
    return key.OpenSubKey(path);
}

bool IsRegistered(const PluginForm& form) {
    // The non-ActiveX form counts as registered when its plug-in key under the current user opens.
    if (!form.mActiveX) return KeyOpens(RegistryRoot::CurrentUser, String(u"SOFTWARE\\MozillaPlugins\\") + _MOZILLA_PLUGIN_ID);
    // Any one class identifier is enough, but the type library key must open as well.
    bool classFound = false;
    for (const char16_t* classId : _PLUGIN_CLASS_IDS) {
        if (KeyOpens(RegistryRoot::ClassesRoot, String(u"CLSID\\") + classId + u"\\InprocServer32")) {
            classFound = true;
            break;
        }
    }
    return classFound &&
           KeyOpens(RegistryRoot::ClassesRoot, String(u"TypeLib\\") + _PLUGIN_TYPE_LIBRARY_ID + u"\\1.0");
}

void ShowFrame(int32_t id) {
    FrameWindow* frame = frameWindowTable().Get(id);
    // A frame that is absent or has no window is skipped quietly.
    if (frame == nullptr || frame->mHwnd == nullptr) return;
    ui::ShowWindow(frame->mHwnd, ui::SW_SHOW);
    ui::UpdateWindow(frame->mHwnd);
}

String WorkingFolder(const LauncherState& state) {
    return state.mDataFolder.IsEmpty() ? FileSystem::CurrentDirectory() : state.mDataFolder;
}

} // namespace

bool isPluginFormRegistered(const PluginForm& form, const String& workingFolder) {
    ByteBuffer embedded;
    const bool hasEmbedded = LoadResource(form.mResourceName, embedded);
    // Only a buffer carrying the block marker is unpacked; any other is compared as stored.
    if (hasEmbedded && HasBlockMarker(embedded.Data(), embedded.Size()) && !DecompressBuffer(embedded)) {
        // A copy that does not unpack cannot be compared; the installer decides.
        embedded.Clear();
    }
    // With neither an embedded copy nor a downloaded installer nothing could be installed, so the
    // form is not offered.
    if (!hasEmbedded && !FileSystem::FileExists(joinPath(workingFolder, _PLUGIN_INSTALLER_FILE))) return true;
    if (hasEmbedded) {
        // The program carries the plug-in: the installed file must be that copy.
        ByteBuffer installed;
        // A cleared buffer never equals the non-empty file required here, so a copy that would not
        // unpack also makes the form unregistered.
        if (!FileSystem::ReadFile(installed, joinPath(KnownFolders::LocalAppData(), form.mInstalledFile)) ||
            installed.Size() == 0 || installed.Size() != embedded.Size() ||
            !std::equal(embedded.Data(), embedded.Data() + embedded.Size(), installed.Data())) {
            return false;
        }
    }
    // What an installer leaves on this system are its registry store keys;
    // where it put the plug-in's files is its own business.
    return IsRegistered(form);
}

bool isActiveXPluginRegistered() { return isPluginFormRegistered(_ACTIVEX_PLUGIN, WorkingFolder(GetLauncherState())); }

bool isMozillaPluginRegistered() { return isPluginFormRegistered(_MOZILLA_PLUGIN, WorkingFolder(GetLauncherState())); }

void offerPluginSetup(LauncherState& state) {
    // Only the exit the player confirmed offers the setup.
    if (state.mRunState != _RUN_LEAVE_AFTER_STAGE) return;
    FrameWindow* prompt = state.FrameWindows().Get(_PLUGIN_PROMPT_FRAME);
    if (prompt == nullptr) return;
    if (isActiveXPluginRegistered() && isMozillaPluginRegistered()) return;
    FrameWindow* launcher = state.FrameWindows().Get(_LAUNCHER_FRAME);
    ShowFrame(_PLUGIN_PROMPT_FRAME);
    // The launcher window's pump is used when that frame exists, else the prompt's own window; it
    // runs until a quit ends it.
    runMessagePump(launcher != nullptr ? launcher->mHwnd : prompt->mHwnd, PumpIdleFunction(), true);
}

bool runPluginInstaller(LauncherState& state) {
    if (FrameWindow* prompt = state.FrameWindows().Get(_PLUGIN_PROMPT_FRAME); prompt && prompt->mHwnd) {
        ui::ShowWindow(prompt->mHwnd, ui::SW_HIDE);
    }
    bool started = false;
    const char16_t* refusal = nullptr;
    // A plug-in address means a downloaded installer is expected; without one the program
    // registers the forms itself.
    if (!state.mPluginAddress.IsEmpty()) {
        // A downloaded installer runs only when a publisher we trust signed it.
        const String installer = joinPath(WorkingFolder(state), _PLUGIN_INSTALLER_FILE);
        if (!FileSystem::FileExists(installer)) {
            refusal = _INSTALLER_MISSING_TEXT;
        } else if (!isTrustedRelease(installer, upgradeTrust())) {
            Failure(u"[MC] Plug-in installer %ls refused: no trusted signature", installer.Text());
            refusal = _INSTALLER_REFUSED_TEXT;
        } else if (!makeProgramFileRunnable(installer) ||
                   !(started = Process::RunElevatedHidden(installer, _PLUGIN_INSTALLER_ARGUMENT))) {
            refusal = _INSTALLER_FAILED_TEXT;
        }
    } else {
        const String program = state.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : state.mExePath;
        started = Process::RunElevatedHidden(program, _REGISTER_SERVER_ARGUMENT);
    }
    // Without a progress window even a started installer ends the pump at once.
    if (started && state.FrameWindows().Get(_PLUGIN_PROGRESS_FRAME) != nullptr) {
        ShowFrame(_PLUGIN_PROGRESS_FRAME);
    } else {
        if (refusal != nullptr) {
            FrameWindow* launcher = state.FrameWindows().Get(_LAUNCHER_FRAME);
            // The warning box is owned by the launcher window only while it is visible.
            ui::MessageBox(launcher != nullptr && launcher->mHwnd != nullptr && ui::IsWindowVisible(launcher->mHwnd)
                               ? launcher->mHwnd
                               : nullptr,
                           refusal, state.WebSettings().mTitle.Text(), ui::MB_OK | ui::MB_ICONWARNING);
        }
        ui::PostQuitMessage(0);
    }
    return started;
}

} // namespace kavex
