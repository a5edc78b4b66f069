/*
 * Queues opener failures reported from any thread under a mutex and shows them later, one warning
 * box each, when the window thread pumps. Report wakes the window thread after it releases the
 * lock. The pump swaps the whole queue out before showing anything, so reports that arrive while
 * boxes are up wait for the next pump.
 */
#include "launcher/services/OpenerFailures.h"

#include <mutex>
#include <utility>
#include <vector>

#include "common/StringFormatter.h"
#include "launcher/state/LauncherState.h"
#include "launcher/web/PageManager.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWindow.h"
#include "platform/Process.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// A format with two %ls fields: the target first, then the reason, separated by a blank line.
constexpr const char16_t* _OPEN_FAILED_TEXT = u"无法打开：%ls\n\n%ls";

std::mutex gLock;
std::vector<std::pair<String, String>> gFailures;
// Blocks re-entry from the pump that a message box runs inside itself; it is not guarded by the
// lock.
bool gShowing = false;

void Report(const String& target, const String& reason) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        gFailures.emplace_back(target, reason);
    }
    ui::WakeUiThread();
}

// The window the player looks at: the main window while it shows, else the launcher window.
ui::HWND Owner() {
    // Returns null when neither window is visible, which leaves the box without an owner.
    if (ui::HWND main = mainWindowHandle(); main != nullptr && ui::IsWindowVisible(main)) return main;
    FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME);
    return launcher != nullptr && launcher->mHwnd != nullptr && ui::IsWindowVisible(launcher->mHwnd) ? launcher->mHwnd
                                                                                                        : nullptr;
}

} // namespace

void installOpenerFailureReport() { Process::SetOpenerFailureHandler(&Report); }

String openerFailureText(const String& target, const String& reason) {
    return StringFormatter::Format(_OPEN_FAILED_TEXT, target.Text(), reason.Text());
}

void pumpOpenerFailures() {
    // A message box runs the pump inside itself; the one on screen goes first.
    if (gShowing) return;
    std::vector<std::pair<String, String>> failures;
    {
        std::lock_guard<std::mutex> lock(gLock);
        // The swap empties the shared queue while holding the lock, and the boxes are shown
        // without it.
        failures.swap(gFailures);
    }
    if (failures.empty()) return;
    gShowing = true;
    // The title is read once for the whole batch.
    const String title = GetLauncherState().WebSettings().mTitle;
    for (const auto& [target, reason] : failures) {
        ui::MessageBox(Owner(), openerFailureText(target, reason).Text(), title.Text(), ui::MB_OK | ui::MB_ICONWARNING);
    }
    gShowing = false;
}

} // namespace kavex
