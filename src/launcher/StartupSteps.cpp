#include "launcher/StartupSteps.h"

#include "launcher/web/WebWindow.h"
#include "launcher/windows/MessagePump.h"
#include "ui/Window.h"

namespace kavex {

StartupStepTable& StartupSteps() {
    static StartupStepTable table;
    return table;
}

// Installation housekeeping writes nothing until its entries are asked for.
void WriteInstallationEntries(LauncherState&) {}

void DeleteStaleDataFiles(LauncherState&) {}

// No release digest is known, so the running program is the newest one.
void CheckSelfUpgrade(LauncherState&) {}

void CopyOverOldCopy(LauncherState&) {}

void DeleteOldCopy(LauncherState&) {}

void SendChannelReport(LauncherState&) {}

void RunCopyThread(LauncherState&) {}

void StartLoginPage(LauncherState& state) {
    if (state.mWebWindowAddress.IsEmpty()) return;
    for (LauncherPage& page : state.mPages) {
        if (page.mId == _MAIN_PAGE_ID && page.mPage != nullptr) {
            navigate(*page.mPage, state.mWebWindowAddress);
            return;
        }
    }
}

void StartHallDownload(LauncherState&) {}

// The one stage there is so far: the launcher window, shown and pumped
// until its queue quits. Afterwards the run ends.
void RunStageLoop(LauncherState& state) {
    FrameWindow* launcher = state.FrameWindows().Get(0);
    if (launcher != nullptr && launcher->mHwnd != nullptr) {
        ui::ShowWindow(launcher->mHwnd, ui::SW_SHOW);
        ui::UpdateWindow(launcher->mHwnd);
        state.mLauncherWindowShown = true;
        runMessagePump(launcher->mHwnd, [](uint32_t) { return true; }, true);
        state.mLauncherWindowShown = false;
    }
    if (state.mRunState == _RUN_RUNNING) state.mRunState = _RUN_LEAVE_AFTER_STAGE;
}

// The installed plug-in counts as up to date: nothing to offer.
void OfferPluginSetup(LauncherState&) {}

void CloseWebPages(LauncherState& state) {
    state.mGamePage.reset();
    for (LauncherPage& page : state.mPages) {
        if (page.mPage != nullptr) destroyWebWindow(*page.mPage);
    }
    state.mPages.clear();
}

void CloseFloatingPages(LauncherState& state) {
    if (state.mImWindow != nullptr) destroyWebWindow(*state.mImWindow);
    if (state.mVideoWindow != nullptr) destroyWebWindow(*state.mVideoWindow);
    state.mImWindow.reset();
    state.mVideoWindow.reset();
}

// Closing a frame window: the launcher window ends the stage, the plug-in
// and copying windows end the run at once, the others only hide.
bool LauncherFrameMessageHook(ui::UINT message, ui::WPARAM, ui::LPARAM, FrameWindow* frame) {
    if (message != ui::WM_CLOSE || frame == nullptr) return false;
    LauncherState& state = GetLauncherState();
    switch (frame->mId) {
    case 0:
        ui::PostQuitMessage(0);
        break;
    case 4:
    case 5:
    case 6:
        state.mRunState = _RUN_LEAVE_NOW;
        ui::PostQuitMessage(0);
        break;
    default:
        if (frame->mHwnd != nullptr) ui::ShowWindow(frame->mHwnd, ui::SW_HIDE);
        break;
    }
    return true;
}

} // namespace kavex
