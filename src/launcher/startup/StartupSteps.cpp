/*
 * Gives each start-up and shutdown step its body, mostly a one-line hand-off to the part that owns
 * it. It also keeps the single table through which start-up calls every step, so replacing a table
 * entry changes what start-up runs.
 */
#include "launcher/startup/StartupSteps.h"

#include "launcher/install/InstallCopies.h"
#include "launcher/install/InstallEntries.h"
#include "launcher/install/PluginSetup.h"
#include "launcher/install/UpgradeCheck.h"
#include "launcher/runloop/RunLoop.h"
#include "launcher/services/Statistics.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebWindow.h"
#include "launcher/windows/MessagePump.h"
#include "platform/FileSystem.h"
#include "ui/Window.h"

namespace kavex {

// A function-local static, built on first use, so the table exists whenever start-up first asks
// for it.
StartupStepTable& StartupSteps() {
    static StartupStepTable table;
    return table;
}

void WriteInstallationEntries(LauncherState& state) {
    writeInstallationEntries(state, InstallPublisher::FromBuildSettings());
}

// An empty data folder, left empty when the chosen one could not be entered, falls back to the
// current directory.
void DeleteStaleDataFiles(LauncherState& state) {
    deleteStaleDataFiles(state.mDataFolder.IsEmpty() ? FileSystem::CurrentDirectory() : state.mDataFolder,
                         state.mResName);
}

void CheckSelfUpgrade(LauncherState& state) { runSelfUpgradeCheck(state); }

void CopyOverOldCopy(LauncherState& state) { copyOverOldCopy(state); }

void DeleteOldCopy(LauncherState& state) { deleteFileWithRetries(state.mCopyPath); }

void SendChannelReport(LauncherState& state) { sendChannelReport(state); }

void RunCopyThread(LauncherState& state) { runCopyThread(state); }

// The login page lives in the page manager, where `addWebWindow` put it.
void StartLoginPage(LauncherState& state) {
    // Without an address the page stays as it is, and without a main page nothing is navigated.
    if (state.mWebWindowAddress.IsEmpty()) return;
    if (WebWindow* page = pageManager().mainPage()) navigate(*page, state.mWebWindowAddress);
}

void StartHallDownload(LauncherState& state) { startHallDownload(state); }

void RunStageLoop(LauncherState& state) { runStageLoop(state); }

void OfferPluginSetup(LauncherState& state) { offerPluginSetup(state); }

void CloseWebPages(LauncherState& state) {
    // Each listed window is destroyed before the list is cleared, so no entry outlives its window.
    state.mGamePage.reset();
    for (LauncherPage& page : state.mPages) {
        if (page.mPage != nullptr) destroyWebWindow(*page.mPage);
    }
    state.mPages.clear();
}

void CloseFloatingPages(LauncherState& state) {
    // The windows are destroyed while the pointers still hold them; only then are the pointers
    // reset.
    if (state.mImWindow != nullptr) destroyWebWindow(*state.mImWindow);
    if (state.mVideoWindow != nullptr) destroyWebWindow(*state.mVideoWindow);
    state.mImWindow.reset();
    state.mVideoWindow.reset();
}

bool LauncherFrameMessageHook(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, FrameWindow* frame) {
    return frameMessageHook(message, wParam, lParam, frame);
}

} // namespace kavex
