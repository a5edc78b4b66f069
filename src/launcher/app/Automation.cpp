#include "launcher/app/Automation.h"

#include <cstdlib>

#include "launcher/LauncherState.h"
#include "platform/FileSystem.h"
#include "ui/Window.h"

namespace kavex {

namespace {

constexpr const char16_t* _AUTOMATION_CLASS = u"Kavex Automation";
constexpr uintptr_t _EXIT_TIMER = 1;
// After the first quit, it is posted again at this pace until the run ends,
// so that a modal wait started in between cannot keep the program alive.
constexpr uint32_t _REPEAT_MS = 100;

void SaveScreenshot() {
    const char* folder = std::getenv("KAVEX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') return;
    FrameWindow* launcher = GetLauncherState().FrameWindows().Get(0);
    if (launcher == nullptr || launcher->mHwnd == nullptr) return;
    ui::Surface pixels;
    if (!ui::CaptureWindow(launcher->mHwnd, &pixels)) return;
    String path = String::FromUtf8(folder);
    FileSystem::CreateFolderPath(path);
    path += u"/launcher.png";
    pixels.WritePng(path);
}

ui::LRESULT AutomationProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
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

} // namespace

void StartAutomation() {
    const char* after = std::getenv("KAVEX_HEADLESS_EXIT_AFTER_MS");
    if (after == nullptr || *after == '\0') return;
    char* end = nullptr;
    unsigned long milliseconds = std::strtoul(after, &end, 10);
    if (end == after || *end != '\0') return;
    ui::RegisterClass(_AUTOMATION_CLASS, 0, &AutomationProc);
    ui::HWND window = ui::CreateWindowEx(0, _AUTOMATION_CLASS, u"", ui::WS_POPUP, 0, 0, 0, 0, nullptr);
    if (window != nullptr) ui::SetTimer(window, _EXIT_TIMER, uint32_t(milliseconds));
}

} // namespace kavex
