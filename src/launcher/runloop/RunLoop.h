// The run loop: the stages the program goes through after start-up until
// the run state becomes non-zero, the idle work of each stage and the frame
// message hook.
//
// Each turn of the loop shows one stage window and pumps its messages until
// something posts the quit message:
//
//   mode 1  login stage   the launcher window with the login page, then the
//                          main window waiting for the game parameters;
//   mode 0  web stage     the main window with the `startGame` address;
//   mode 2  loader stage  the main window, the loader chosen by `startLoader`;
//   then    game stage    the main window with the game page and the render
//                          window, the loader driven from every idle turn;
//   then    clean-up      back to a state from which the next turn starts.
//
// Who ends a stage (the login navigation rule, the parameter wait, refresh,
// log-off, server change, the exit confirmation) only posts the quit message
// or changes the run state; the loop decides what comes next from the mode
// and the game stage.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "launcher/state/LauncherState.h"
#include "launcher/windows/RenderWindow.h"
#include "transfer/DownloadSlot.h"
#include "ui/WinTypes.h"

namespace kavex {

// Program names carry no ".exe" on this platform.
inline constexpr const char16_t* _HALL_PROGRAM_NAME = u"hall";
inline constexpr const char16_t* _PLUGIN_SETUP_NAME = u"kavexsetup";
// The parameter list of the game page: elements with this tag.
inline constexpr const char16_t* _GAME_PARAMETER_TAG = u"param";

// What the run loop owns beside the launcher state: the render window of the
// current game stage and the launcher's two download slots.
struct RunLoopState {
    RenderWindow mRenderWindow;
    // The launcher download record: server information and plug-in setup.
    DownloadSlot mDownloads;
    // The hall program, and where it is saved (a full path: the current
    // directory changes when the loader folder is chosen).
    HallSlot mHall;
    String mHallFile;
};
RunLoopState& runLoopState();

// Runs the stages until the run state is non-zero.
void runStageLoop(LauncherState& state);

// The main window's idle function during the game stage; always true.
bool gameTick(uint32_t elapsed);
// The idle function while the main window waits for the game parameters
// (also the last step of gameTick); always true.
bool waitForGameParameters(uint32_t elapsed);
// Takes the loading size from the "w=" and "h=" values of a game URL.
void loadingSizeFromUrl(const String& url);
// Offered every message of every frame window first; true when handled.
bool frameMessageHook(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, FrameWindow* frame);

// Starts the hall program download into the data folder.
void startHallDownload(LauncherState& state);

// The end of every stage: puts the stage state back, unloads the loader,
// destroys the render window and returns the game page to the launcher
// window in mode 1.
void stageCleanUp(LauncherState& state);

} // namespace kavex
