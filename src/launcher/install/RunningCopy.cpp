#include "launcher/install/RunningCopy.h"

#include "common/Log.h"
#include "launcher/install/InstallPaths.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWindow.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/KnownFolders.h"
#include "ui/TimerDue.h"
#include "ui/Window.h"

namespace kavex {

namespace {

constexpr const char16_t* _RUNNING_COPY_CLASS = u"Kavex Running Copy";
constexpr uintptr_t _WAKE_TIMER = 1;
// How often the running copy looks for a wake-up request where the data
// folder cannot be watched: quick enough to feel like an answer to the
// second start, a rename() of one file each time.
constexpr uint32_t _WAKE_POLL_MS = 250;
// Where it is watched, the watch makes the timer due the moment a request
// appears, and an idle copy sleeps instead of waking four times a second;
// the timer only stays as a net for a request the watch did not see.
constexpr uint32_t _WAKE_WATCHED_CHECK_MS = 5000;

InstanceLock& Lock() {
    static InstanceLock lock;
    return lock;
}

ui::HWND& WakeWindow() {
    static ui::HWND window = nullptr;
    return window;
}

// Whether the data folder's watch has been started (on the timer's first tick).
bool& WatchStarted() {
    static bool started = false;
    return started;
}

bool Shown(ui::HWND window) { return window != nullptr && ui::IsWindowVisible(window); }

ui::LRESULT WakeProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == ui::WM_TIMER && wParam == _WAKE_TIMER) {
        if (!WatchStarted()) {
            WatchStarted() = true;
            if (Lock().WatchWakeUpRequests([hwnd] { ui::MakeTimerDue(hwnd, _WAKE_TIMER); }))
                ui::SetTimer(hwnd, _WAKE_TIMER, _WAKE_WATCHED_CHECK_MS);
        }
        if (Lock().TakeWakeUpRequest()) {
            Trace(u"[MC] Started again: the running copy comes to the front");
            bringWindowsToFront(GetLauncherState());
        }
        return 0;
    }
    return ui::DefWindowProc(hwnd, message, wParam, lParam);
}

void WatchWakeUpRequests() {
    // Registering again is harmless; a test may have installed a new backend.
    ui::RegisterClass(_RUNNING_COPY_CLASS, 0, &WakeProc);
    ui::HWND window = ui::CreateWindowEx(0, _RUNNING_COPY_CLASS, u"", ui::WS_POPUP, 0, 0, 0, 0, nullptr);
    if (window == nullptr) return;
    WakeWindow() = window;
    // The watch runs on a thread of its own, which starts on the timer's
    // first tick: a thread started during start-up waits while a library of
    // the web engine loads. Until then the timer looks for requests itself.
    WatchStarted() = false;
    ui::SetTimer(window, _WAKE_TIMER, _WAKE_POLL_MS);
}

} // namespace

bool isHandOverCopy(const LauncherState& state) {
    if (state.mCopyMode == _COPY_TO || state.mCopyMode == _COPY_DELETE) return true;
    // The installed copy itself only passes the uninstall on to a temporary
    // copy; started by the player while another copy runs, it waits its turn.
    const String program = state.mExePath.IsEmpty() ? KnownFolders::ProgramFile() : state.mExePath;
    return state.mUninstallRequested && program != installedCopyPath(state);
}

bool claimRunningCopy(LauncherState& state) {
    releaseRunningCopy();
    // A run that only registers (`abort`) leaves before it shows anything.
    if (state.mAbort) return true;
    const String folder = state.mDataFolder.IsEmpty() ? FileSystem::CurrentDirectory() : state.mDataFolder;
    InstanceLock& lock = Lock();
    if (isHandOverCopy(state)) {
        if (!lock.TakeWithin(folder, _HAND_OVER_WAIT_MS) && lock.Contended()) {
            Trace(u"[MC] The copy before this one still runs; going on without the data folder's lock");
        }
    } else if (!lock.TryTake(folder) && lock.Contended()) {
        Trace(u"[MC] Another copy runs for %ls; asking it to come to the front", folder.Text());
        InstanceLock::RequestWakeUp(folder);
        return false;
    }
    // A folder where no lock file can be made (read-only, full) leaves the
    // program as it was before there was a lock: it runs.
    if (lock.Held()) WatchWakeUpRequests();
    return true;
}

void releaseRunningCopy() {
    // The watch ends before its window goes.
    Lock().StopWatching();
    if (WakeWindow() != nullptr) {
        ui::KillTimer(WakeWindow(), _WAKE_TIMER);
        ui::DestroyWindow(WakeWindow());
        WakeWindow() = nullptr;
    }
    WatchStarted() = false;
    Lock().Release();
}

void bringWindowsToFront(LauncherState& state) {
    ui::HWND target = nullptr;
    if (Shown(state.mMainWindow.mHwnd)) {
        target = state.mMainWindow.mHwnd;
    } else {
        for (int32_t id = 0; id < _FRAME_WINDOW_COUNT && target == nullptr; ++id) {
            FrameWindow* frame = state.FrameWindows().Get(id);
            if (frame != nullptr && Shown(frame->mHwnd)) target = frame->mHwnd;
        }
    }
    if (target == nullptr) return;
    if (ui::IsIconic(target)) ui::ShowWindow(target, ui::SW_RESTORE);
    ui::BringWindowToTop(target);
    ui::SetForegroundWindow(target);
}

} // namespace kavex
