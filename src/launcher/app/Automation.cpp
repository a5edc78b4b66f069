#include "launcher/app/Automation.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "launcher/loader/LoaderState.h"
#include "launcher/state/LauncherState.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebSite.h"
#include "launcher/windows/FrameIds.h"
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
// The game's first frame is looked for at this pace.
constexpr uintptr_t _RENDERING_TIMER = 3;
constexpr uint32_t _RENDERING_POLL_MS = 50;
// After the first quit, it is posted again at this pace until the run ends,
// so that a modal wait started in between cannot keep the program alive.
constexpr uint32_t _REPEAT_MS = 100;

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

FrameWindow* LauncherWindow() {
    FrameWindow* launcher = GetLauncherState().FrameWindows().Get(_LAUNCHER_FRAME);
    return launcher != nullptr && launcher->mHwnd != nullptr ? launcher : nullptr;
}

// Appends the monotonic clock in nanoseconds, the clock every process of the
// machine shares, so that whoever started the program can subtract, and what
// the moment is about.
void AppendReport(const char* path, const std::string& what) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    std::fprintf(file, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, what.c_str());
    std::fclose(file);
}

// The window's native id (the X window on the desktop) lets an observer of
// the window system tell the reported window from the others.
void ReportWindow(const char* path, ui::HWND window) {
    AppendReport(path, std::to_string(static_cast<unsigned long long>(ui::GetNativeWindowId(window))));
}

// The first page from the network whose top document finished loading (its
// onload ran): the login page of an ordinary start. A blank page that a view
// shows before its first address does not count.
void ReportPageLoaded(const ui::WebEvent& event) {
    static bool sReported = false;
    if (sReported || event.kind != ui::_WEB_DOCUMENT_COMPLETE) return;
    const std::string url = event.url.ToUtf8();
    if (url.rfind("http", 0) != 0) return;
    sReported = true;
    if (const char* path = Setting("KAVEX_REPORT_PAGE_LOADED")) AppendReport(path, url);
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
            if (const char* path = Setting("KAVEX_REPORT_FIRST_SHOWN")) ReportWindow(path, launcher->mHwnd);
        }
        return 0;
    }
    if (message == ui::WM_TIMER && wParam == _RENDERING_TIMER) {
        const ui::HWND main = mainWindowHandle();
        if (GetLoaderState().IsRendering() && main != nullptr) {
            ui::KillTimer(hwnd, _RENDERING_TIMER);
            if (const char* path = Setting("KAVEX_REPORT_GAME_RENDERING")) ReportWindow(path, main);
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
    if (Setting("KAVEX_REPORT_PAGE_LOADED") != nullptr) setPageEventObserver(&ReportPageLoaded);
    const bool reportRendering = Setting("KAVEX_REPORT_GAME_RENDERING") != nullptr;
    if (!exitAfter && !reportShown && !reportRendering) return;
    ui::RegisterClass(_AUTOMATION_CLASS, 0, &AutomationProc);
    ui::HWND window = ui::CreateWindowEx(0, _AUTOMATION_CLASS, u"", ui::WS_POPUP, 0, 0, 0, 0, nullptr);
    if (window == nullptr) return;
    sWindow = window;
    if (exitAfter) ui::SetTimer(window, _EXIT_TIMER, uint32_t(milliseconds));
    if (reportShown) ui::SetTimer(window, _SHOWN_TIMER, _SHOWN_POLL_MS);
    if (reportRendering) ui::SetTimer(window, _RENDERING_TIMER, _RENDERING_POLL_MS);
}

} // namespace kavex
