#include "common/Log.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/install/InstallPaths.h"
#include "launcher/install/PluginSetup.h"
#include "launcher/runloop/RunLoop.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/PageManager.h"
#include "launcher/windows/FrameIds.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Signature.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {


// The hall program runs only when its signer is one the build trusts; a file
// that fails is removed so that nothing starts it later by accident.
void StartFinishedHall(LauncherState& state) {
    RunLoopState& loop = runLoopState();
    if (!loop.mHall.Poll()) return;
    state.mHallAddress = String();
    const String& program = loop.mHallFile;
    if (!IsTrustedSigner(program, AcceptedSignerNames())) {
        Error(u"[MC] Hall program %ls is not signed by a trusted signer, deleted", program.Text());
        FileSystem::DeleteFile(program);
        return;
    }
    if (!makeProgramFileRunnable(program)) {
        Error(u"[MC] Hall program %ls cannot be made runnable, deleted", program.Text());
        return;
    }
    // The program is named by its full path, quoted: a bare name would be
    // looked up in PATH, and the verified file is the one that must run.
    String commandLine = String(u"\"") + program + u"\" " + state.mHallArgument;
    if (!Process::Start(commandLine, String())) Error(u"[MC] Start hall program %ls fail", program.Text());
}

} // namespace

void startHallDownload(LauncherState& state) {
    if (state.mHallAddress.IsEmpty()) return;
    RunLoopState& loop = runLoopState();
    const String folder = state.mDataFolder.IsEmpty() ? FileSystem::CurrentDirectory() : state.mDataFolder;
    // The loader's folder becomes the current directory later; the hall
    // program stays where it was saved.
    loop.mHallFile = joinPath(folder, _HALL_PROGRAM_NAME);
    loop.mHall.StartDownload(state.mHallAddress, loop.mHallFile);
}

bool frameMessageHook(UINT message, WPARAM wParam, LPARAM lParam, FrameWindow* frame) {
    LauncherState& state = GetLauncherState();
    StartFinishedHall(state);
    if (frame == nullptr) return false;

    switch (message) {
    case WM_CLOSE:
        switch (frame->mId) {
        case _LAUNCHER_FRAME:
            if (pageManager().confirmExit(frame->mHwnd, String())) PostQuitMessage(0);
            break;
        case _PLUGIN_PROMPT_FRAME:
        case _PLUGIN_PROGRESS_FRAME:
        case _COPYING_FRAME:
            state.mRunState = _RUN_LEAVE_NOW;
            PostQuitMessage(0);
            break;
        default:
            if (frame->mHwnd != nullptr) ShowWindow(frame->mHwnd, SW_HIDE);
            break;
        }
        return true;
    case MSG_CONFIRM:
        // The prompt's answer; the message then goes on like any other.
        hostMessageHandler(MSG_CONFIRM, wParam, lParam);
        break;
    case MSG_SETUPPLUGIN:
        runPluginInstaller(state);
        return true;
    default:
        break;
    }

    // The main window must not stand beside the launcher window while that
    // window is the stage.
    const HWND main = mainWindowHandle();
    FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME);
    const HWND launcherHwnd = launcher != nullptr ? launcher->mHwnd : nullptr;
    if (main != nullptr && launcherHwnd != nullptr && state.mLauncherWindowShown && IsWindowVisible(main) &&
        IsWindowVisible(launcherHwnd)) {
        Trace(u"[MC] !!!!!!Mainwindow 0x%x shown when frame 0x%x shown, hide main msg 0x%x(0x%x,0x%x)",
              unsigned(reinterpret_cast<uintptr_t>(main)), unsigned(reinterpret_cast<uintptr_t>(launcherHwnd)),
              unsigned(message), unsigned(wParam), unsigned(lParam));
        ShowWindow(main, SW_HIDE);
    }
    return false;
}

} // namespace kavex
