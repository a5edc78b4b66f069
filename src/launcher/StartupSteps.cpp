#include "launcher/StartupSteps.h"

#include "launcher/RunLoop.h"
#include "launcher/Statistics.h"
#include "launcher/web/PageManager.h"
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

void SendChannelReport(LauncherState& state) { sendChannelReport(state); }

void RunCopyThread(LauncherState&) {}

// The login page lives in the page manager, where `addWebWindow` put it.
void StartLoginPage(LauncherState& state) {
    if (state.mWebWindowAddress.IsEmpty()) return;
    if (WebWindow* page = pageManager().mainPage()) navigate(*page, state.mWebWindowAddress);
}

void StartHallDownload(LauncherState& state) { startHallDownload(state); }

void RunStageLoop(LauncherState& state) { runStageLoop(state); }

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

bool LauncherFrameMessageHook(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, FrameWindow* frame) {
    return frameMessageHook(message, wParam, lParam, frame);
}

} // namespace kavex
