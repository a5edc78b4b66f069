#include "launcher/app/Automation.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "launcher/LauncherState.h"
#include "platform/FileSystem.h"
#include "ui/Window.h"

namespace kavex {

namespace {

constexpr const char16_t* _AUTOMATION_CLASS = u"Kavex Automation";
constexpr uintptr_t _EXIT_TIMER = 1;
// Until the launcher window is first visible, it is looked at this often;
// the message pump runs right after the window is shown and painted, so the
// report follows within about this time.
constexpr uintptr_t _SHOWN_TIMER = 2;
constexpr uint32_t _SHOWN_POLL_MS = 1;
// After the first quit, it is posted again at this pace until the run ends,
// so that a modal wait started in between cannot keep the program alive.
constexpr uint32_t _REPEAT_MS = 100;

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

FrameWindow* LauncherWindow() {
    FrameWindow* launcher = GetLauncherState().FrameWindows().Get(0);
    return launcher != nullptr && launcher->mHwnd != nullptr ? launcher : nullptr;
}

// Appends the monotonic clock in nanoseconds, the clock every process of the
// machine shares, so that whoever started the program can subtract, and the
// window's native id (the X window on the desktop), so that an observer of
// the window system can tell the launcher window from the others.
void ReportFirstShown(const char* path, ui::HWND window) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    std::fprintf(file, "%lld %llu\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                 static_cast<unsigned long long>(ui::GetNativeWindowId(window)));
    std::fclose(file);
}

void SaveScreenshot() {
    const char* folder = Setting("KAVEX_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    FrameWindow* launcher = LauncherWindow();
    if (launcher == nullptr) return;
    ui::Surface pixels;
    if (!ui::CaptureWindow(launcher->mHwnd, &pixels)) return;
    String path = String::FromUtf8(folder);
    FileSystem::CreateFolderPath(path);
    path += u"/launcher.png";
    pixels.WritePng(path);
}

ui::LRESULT AutomationProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == ui::WM_TIMER && wParam == _SHOWN_TIMER) {
        FrameWindow* launcher = LauncherWindow();
        if (launcher != nullptr && ui::IsWindowVisible(launcher->mHwnd)) {
            ui::KillTimer(hwnd, _SHOWN_TIMER);
            if (const char* path = Setting("KAVEX_REPORT_FIRST_SHOWN")) ReportFirstShown(path, launcher->mHwnd);
        }
        return 0;
    }
    if (message == ui::WM_TIMER && wParam == _EXIT_TIMER) {
        static bool sFirst = true;
        if (sFirst) {
            sFirst = false;
            SaveScreenshot();
            ui::SetTimer(hwnd, _EXIT_TIMER, _REPEAT_MS);
        }
        LauncherState& state = GetLauncherState();
        if (state.mRunState == _RUN_RUNNING) state.mRunState = _RUN_LEAVE_AFTER_STAGE;
        ui::PostQuitMessage(0);
        return 0;
    }
    return ui::DefWindowProc(hwnd, message, wParam, lParam);
}

ui::HWND sWindow = nullptr;

} // namespace

void StopAutomation() {
    if (sWindow == nullptr) return;
    ui::DestroyWindow(sWindow);
    sWindow = nullptr;
}

void StartAutomation() {
    bool exitAfter = false;
    unsigned long milliseconds = 0;
    if (const char* after = Setting("KAVEX_HEADLESS_EXIT_AFTER_MS")) {
        char* end = nullptr;
        milliseconds = std::strtoul(after, &end, 10);
        exitAfter = *end == '\0';
    }
    const bool reportShown = Setting("KAVEX_REPORT_FIRST_SHOWN") != nullptr;
    if (!exitAfter && !reportShown) return;
    ui::RegisterClass(_AUTOMATION_CLASS, 0, &AutomationProc);
    ui::HWND window = ui::CreateWindowEx(0, _AUTOMATION_CLASS, u"", ui::WS_POPUP, 0, 0, 0, 0, nullptr);
    if (window == nullptr) return;
    sWindow = window;
    if (exitAfter) ui::SetTimer(window, _EXIT_TIMER, uint32_t(milliseconds));
    if (reportShown) ui::SetTimer(window, _SHOWN_TIMER, _SHOWN_POLL_MS);
}

} // namespace kavex
