// The start-up and shutdown steps that belong to other parts of the
// launcher: installation housekeeping, self-upgrade, the channel report, the
// copying thread, the hall download, the stage loop, the plug-in offer and
// the web pages. Start-up (Startup.cpp) calls them at their fixed places;
// each part gives its step its full body where it is declared here.
//
// Until a part is in place its step does what the part does when it finds
// nothing to do: no entry written, no upgrade found, no report addressed.
#pragma once

#include "launcher/state/LauncherState.h"
#include "ui/WinTypes.h"

namespace kavex {

// Step 16: the autostart entry, the desktop shortcut, the uninstall entry, or
// the uninstall run itself (which sets the run state to leave at once).
void WriteInstallationEntries(LauncherState& state);

// Step 18: deletes stale data files of the prefix `resName` in the data folder.
void DeleteStaleDataFiles(LauncherState& state);

// Step 19: the self-upgrade check (copy mode 0), the copy-over of the
// program to `mCopyPath` (1) or the deletion of the old copy there (2).
void CheckSelfUpgrade(LauncherState& state);
void CopyOverOldCopy(LauncherState& state);
void DeleteOldCopy(LauncherState& state);

// Step 20.1: the channel report, when `reportChannel` gave an address.
void SendChannelReport(LauncherState& state);
// Step 20.2: the copying thread while the copying window (frame 6) pumps.
void RunCopyThread(LauncherState& state);
// Step 20.4: navigates the login page to the `addWebWindow` address and
// starts the hall download when `download` recorded one.
void StartLoginPage(LauncherState& state);
void StartHallDownload(LauncherState& state);

// Step 22: the stage loop; returns when the run state is non-zero.
void RunStageLoop(LauncherState& state);

// Step 23: offers the browser plug-in (frame window 4) when the player
// confirmed the exit and the plug-in is missing or old.
void OfferPluginSetup(LauncherState& state);
// Step 23: releases the game page and closes every page of the page list.
void CloseWebPages(LauncherState& state);
// Step 23: releases the IM and the video page.
void CloseFloatingPages(LauncherState& state);

// The frame message hook (installed at step 10): offered every message of
// every frame window first; true when handled.
bool LauncherFrameMessageHook(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, FrameWindow* frame);

// Start-up calls every step above through this table, so that a test can
// watch a step or stand in for one; the program never changes it.
struct StartupStepTable {
    using Step = void (*)(LauncherState& state);
    Step writeInstallationEntries = &WriteInstallationEntries;
    Step deleteStaleDataFiles = &DeleteStaleDataFiles;
    Step checkSelfUpgrade = &CheckSelfUpgrade;
    Step copyOverOldCopy = &CopyOverOldCopy;
    Step deleteOldCopy = &DeleteOldCopy;
    Step sendChannelReport = &SendChannelReport;
    Step runCopyThread = &RunCopyThread;
    Step startLoginPage = &StartLoginPage;
    Step startHallDownload = &StartHallDownload;
    Step runStageLoop = &RunStageLoop;
    Step offerPluginSetup = &OfferPluginSetup;
    Step closeWebPages = &CloseWebPages;
    Step closeFloatingPages = &CloseFloatingPages;
};
StartupStepTable& StartupSteps();

} // namespace kavex
