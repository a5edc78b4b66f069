/*
 * Carries out the main window's menu and title bar commands by id: menuCommandHandler picks an
 * action for each known id and sends every other id to the page hook. The actions come from the
 * MenuCommandHooks that setMenuCommandHooks stores; an unset hook makes its command do nothing.
 * The helpers act on frame windows through frameWindowTable() and on the main window through
 * currentMainWindow().
 */
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/MenuCommands.h"

#include "common/Log.h"
#include "launcher/windows/BossKey.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "launcher/windows/TitleBarItem.h"
#include "launcher/windows/TrayIcon.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

MenuCommandHooks gHooks;


// Null when there is no main window or its handle is no longer a live window, so the Win32 calls
// below get either a real window or none.
HWND MainHandle() {
    MainWindow* window = currentMainWindow();
    return window != nullptr && IsWindow(window->mHwnd) ? window->mHwnd : nullptr;
}

void CleanCacheAfterQuestion() {
    const String text = gHooks.cleanCacheText ? gHooks.cleanCacheText() : String();
    // With the prompt frame created, the question goes to that frame with the clean-cache action
    // and the cleaning is left to it; otherwise a Yes/No message box asks, and only Yes cleans.
    if (frameWindowTable().Get(_PROMPT_FRAME) != nullptr && gHooks.showPrompt) {
        gHooks.showPrompt(_PROMPT_ACTION_CLEAN_CACHE, text);
        return;
    }
    const String title = gHooks.cleanCacheTitle ? gHooks.cleanCacheTitle() : String();
    if (MessageBox(MainHandle(), text.c_str(), title.c_str(), MB_ICONQUESTION | MB_YESNO) == IDYES &&
        gHooks.cleanCache) {
        gHooks.cleanCache();
    }
}

void Minimize() {
    // Frames 1, 2 and 3 are the server list, boss key settings and prompt windows; they and the IM
    // window are hidden before the main window minimises.
    for (int32_t id : {1, 2, 3}) {
        FrameWindow* frame = frameWindowTable().Get(id);
        if (frame != nullptr && frame->mHwnd != nullptr) ShowWindow(frame->mHwnd, SW_HIDE);
    }
    if (gHooks.hideIMWindow) gHooks.hideIMWindow();
    if (HWND main = MainHandle()) ShowWindow(main, SW_MINIMIZE);
}

// Shows the server list under the drop-down item, right edges aligned, or
// centred on the main window when that place is the screen's corner.
void ToggleServerList() {
    FrameWindow* frame = frameWindowTable().Get(_SERVER_LIST_FRAME);
    MainWindow* main = currentMainWindow();
    if (frame == nullptr || frame->mHwnd == nullptr || main == nullptr) return;
    if (IsWindowVisible(frame->mHwnd)) {
        ShowWindow(frame->mHwnd, SW_HIDE);
        return;
    }
    // Without a drop-down item on the title bar, nothing is shown.
    const std::optional<RECT> item = titleBarItemScreenRect(*main, _CMD_DROP_DOWN);
    if (!item) return;
    RECT frameRect{}, client{}, mainRect{};
    GetWindowRect(frame->mHwnd, &frameRect);
    GetClientRect(frame->mHwnd, &client);
    int32_t x = item->right - frameRect.Width();
    int32_t y = item->bottom;
    // Example: main window at (100, 100) sized 800x600 and a 200x300 list give x = 100 + 300 = 400
    // and y = 100 + 150 = 250.
    if (x == 0 && y == 0 && GetWindowRect(main->mHwnd, &mainRect)) {
        x = mainRect.left + (mainRect.Width() - frameRect.Width()) / 2;
        y = mainRect.top + (mainRect.Height() - frameRect.Height()) / 2;
    }
    // The frame keeps its client size and only changes place.
    moveFrame(_SERVER_LIST_FRAME, x, y, client.Width(), client.Height());
    ShowWindow(frame->mHwnd, SW_SHOW);
    UpdateWindow(frame->mHwnd);
    SetFocus(frame->mHwnd);
}

} // namespace

void setMenuCommandHooks(const MenuCommandHooks& hooks) { gHooks = hooks; }

// The text argument is unused; only the id and URL choose and drive the action.
void menuCommandHandler(uint32_t id, const String& /*text*/, const String& url) {
    const int32_t command = int32_t(id);
    switch (command) {
    case _CMD_OPEN_URL:
        if (!url.IsEmpty() && gHooks.openWithShell) gHooks.openWithShell(url);
        return;
    case _CMD_GAME:
        if (gHooks.showGame) gHooks.showGame();
        return;
    case _CMD_REFRESH:
        if (gHooks.refresh) gHooks.refresh();
        return;
    case _CMD_SHORTCUT:
        if (gHooks.createDesktopShortcut) gHooks.createDesktopShortcut(url);
        return;
    case _CMD_CLEAN_CACHE:
        CleanCacheAfterQuestion();
        return;
    case _CMD_CLOSE:
        if (gHooks.exit) gHooks.exit();
        return;
    case _CMD_MAXIMIZE:
        // Maximise acts only on a window that is not zoomed, and restore only on a zoomed one, so
        // repeating either does nothing.
        if (HWND main = MainHandle(); main != nullptr && !IsZoomed(main)) ShowWindow(main, SW_SHOWMAXIMIZED);
        return;
    case _CMD_RESTORE:
        if (HWND main = MainHandle(); main != nullptr && IsZoomed(main)) ShowWindow(main, SW_RESTORE);
        return;
    case _CMD_MINIMIZE:
        Minimize();
        return;
    case _CMD_TRAY:
        // Hidden, the program comes back through its tray icon; where no
        // notification area shows one, it is minimised instead, so that the
        // player can always reach it again.
        if (HWND main = MainHandle(); main != nullptr && !IsTrayIconShown(main, _TRAY_ICON_ID)) {
            Trace(u"[MC] No notification area shows the tray icon: minimising instead of hiding");
            Minimize();
            return;
        }
        // A missing main window also reaches this call, since the tray check above needs a live
        // handle.
        bossToggle(false);
        return;
    case _CMD_IM:
        if (gHooks.openIMWindow) gHooks.openIMWindow(url);
        return;
    case _CMD_DROP_DOWN:
    // Both ids toggle the server list: a visible list hides, a hidden one is placed and shown.
    case _CMD_USER:
        ToggleServerList();
        return;
    case _CMD_BOSS:
        toggleBossKeySettings();
        return;
    default:
        // Every id not listed above is treated as a page command and passed on with its URL.
        if (gHooks.showPage) gHooks.showPage(command, url);
        return;
    }
}

} // namespace kavex
