/*
 * Fills the hooks that the tray icon, title bar, menu commands, boss key and message pump leave
 * open, binding them to the launcher state, the page manager and the loader. The menu's game
 * commands choose their path by whether the game's render window is showing: with it visible, a
 * refresh restarts or signals the game, and without it the visible page is reloaded. The lambdas
 * capture the given state by reference, so that state must outlive the installed hooks. Each
 * command reads captions, texts and folders from the state when it runs, so later changes by the
 * scripts take effect.
 */
#include "launcher/startup/StartupHooks.h"

#include <memory>

#include "common/Log.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/loader/LoaderState.h"
#include "launcher/runloop/MainWindowSetup.h"
#include "launcher/runloop/RunLoop.h"
#include "launcher/services/OpenerFailures.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/web/WebWindow.h"
#include "launcher/windows/BossKey.h"
#include "launcher/windows/BossKeyConfig.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/MenuBar.h"
#include "launcher/windows/MenuCommands.h"
#include "launcher/windows/MessagePump.h"
#include "launcher/windows/TitleBar.h"
#include "launcher/windows/TrayIcon.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// A handle that is set but whose window is gone counts as none, so callers never act on a
// destroyed window.
HWND MainHandle() {
    HWND main = GetLauncherState().mMainWindow.mHwnd;
    return main != nullptr && IsWindow(main) ? main : nullptr;
}

HWND RenderHandle() {
    HWND render = runLoopState().mRenderWindow.mHwnd;
    return render != nullptr && IsWindow(render) ? render : nullptr;
}

// In this mode the render window is shown and hidden by hand around the pages, as ShowGame and
// ShowPage do.
bool LoaderMode() { return GetLauncherState().mMode == _MODE_LOADER_AT_ONCE; }

// Given to showPage as its hook; it turns off the logo of the current main window when there is
// one.
void ClearLogo(WebWindow&) {
    if (MainWindow* main = currentMainWindow()) main->mShowLogo = false;
}

// In loader mode the render window is shown and repainted first. The main page's last flag is true
// only outside loader mode, and focus goes to the render window whenever it exists, so keys reach
// the game.
void ShowGame() {
    HWND render = RenderHandle();
    if (LoaderMode() && render != nullptr) {
        ShowWindow(render, SW_SHOW);
        UpdateWindow(render);
    }
    if (HWND main = MainHandle()) {
        pageManager().showPage(main, PageManager::_MAIN_PAGE_ID, String(), &ClearLogo, !LoaderMode());
    }
    if (render != nullptr) SetFocus(render);
}

// Mode 2 has no page to reload: the loader itself starts over.
void RestartLoader(LauncherState& state, HWND render) {
    Trace(u"[MC] Refresh, re-initializing");
    LoaderState& loader = GetLoaderState();
    // Clean-up comes first so the loader starts from nothing. With mUseCurrentPath an empty app
    // name is passed, and only non-empty parameters are added before Start is given the render
    // window.
    loader.CleanUp();
    loader.SelectLocal(state.mLoaderPath);
    loader.ChooseFolder(state.mUseCurrentPath ? String() : state.mAppName, state.mAppSize, state.mUseCurrentPath);
    for (const String& parameter : state.mLoaderParameters) {
        if (!parameter.IsEmpty()) loader.AddParameter(parameter);
    }
    loader.Start(render);
}

// The refresh has three outcomes. Without a visible render window, the visible page is reloaded.
// With one, a game that has not loaded is left alone; otherwise the guard lets one refresh through
// and then restarts the loader, forwards WM_MC_GAMEREFRESH (1, 0) once login is done, or reloads
// the main page.
void Refresh() {
    LauncherState& state = GetLauncherState();
    HWND render = RenderHandle();
    if (render == nullptr || !IsWindowVisible(render)) {
        pageManager().reloadVisiblePage();
        return;
    }
    if (!GetLoaderState().IsLoaded()) return;
    // One refresh per game tick: a second click before the tick would start
    // the same restart twice.
    if (state.mRefreshGuard != 0) return;
    state.mRefreshGuard = 1;
    if (LoaderMode()) {
        RestartLoader(state, render);
        return;
    }
    if (webHostSettings().mLoginDone) {
        Trace(u"[MC] Send msg to game, %d, %d, %d", int32_t(WM_MC_GAMEREFRESH), 1, 0);
        GetLoaderState().ForwardMessage(WM_MC_GAMEREFRESH, 1, 0);
        return;
    }
    // Before login the main page is sent back to its own address, or to an empty one when there is
    // no main page, and a quit message is posted.
    WebWindow* page = pageManager().mainPage();
    const String url = page != nullptr ? locationUrl(*page) : String();
    Trace(u"[MC] Refresh %ls", url.Text());
    pageManager().switchLocation(url, true);
    PostQuitMessage(0);
}

// When a close was registered the game gets WM_CLOSE and handles it. Otherwise the quit message is
// posted only if the player confirms on the main window, with the exit address.
void Exit() {
    if (webHostSettings().mCloseRegistered) {
        GetLoaderState().ForwardMessage(WM_CLOSE, 0, 0);
        return;
    }
    const String& url = webHostSettings().mExitUrl;
    Trace(u"[MC] Exit to %ls", url.Text());
    if (pageManager().confirmExit(MainHandle(), url)) PostQuitMessage(0);
}

void ShowPage(int32_t id, const String& url) {
    // In loader mode the render window is hidden and focus cleared first, so the page takes its
    // place and the game loses the keyboard.
    if (LoaderMode()) {
        if (HWND render = RenderHandle()) ShowWindow(render, SW_HIDE);
        SetFocus(nullptr);
    }
    if (HWND main = MainHandle()) pageManager().showPage(main, id, url, WebWindow::Hook(), true);
}

// The captions and texts are read from the state each time a command runs, not when the hooks are
// made.
MenuCommandHooks MenuHooks(LauncherState& state) {
    MenuCommandHooks hooks;
    hooks.openWithShell = [](const String& url) { Process::ShellOpen(url); };
    hooks.showGame = &ShowGame;
    hooks.refresh = &Refresh;
    hooks.createDesktopShortcut = [&state](const String& name) { createDesktopShortcut(state, name, String()); };
    hooks.cleanCacheTitle = [&state] { return state.mPromptCaption; };
    hooks.cleanCacheText = [&state] { return state.mCleanCacheQuestion; };
    hooks.showPrompt = [](int32_t action, const String& text) {
        pageManager().showPromptWindow(_PROMPT_FRAME, 0, 0, true, String(), text, action);
    };
    hooks.cleanCache = [&state] { cleanGameCacheAndTell(state, MainHandle()); };
    hooks.exit = &Exit;
    hooks.hideIMWindow = [] {
        if (WebWindow* im = pageManager().imWindow()) hideWebPage(*im);
    };
    hooks.openIMWindow = [&state](const String& url) { pageManager().toggleImWindow(url, state.mImMenuCaption, false); };
    hooks.showPage = &ShowPage;
    return hooks;
}

BossKeyHooks BossHooks(LauncherState& state) {
    BossKeyHooks hooks;
    // These are pointers into the state, so the boss key sees the values that ReadBossKeyConfig
    // writes after the hooks are installed.
    hooks.hotkey = &state.mBossKey;
    hooks.enabled = &state.mBossKeyEnabled;
    hooks.title = [&state] { return state.WebSettings().mTitle; };
    hooks.warningText = [&state] { return state.mBossKeyWarning; };
    // The data folder is the current directory from start-up's folder choice on.
    hooks.configPath = [&state] {
        // mDataFolder stays empty when the chosen folder could not be entered. For example, a data
        // folder /home/p/game gives /home/p/game/ followed by the config file name.
        const String folder = state.mDataFolder.IsEmpty() ? FileSystem::CurrentDirectory() : state.mDataFolder;
        return folder + String(u"/") + String(_BOSS_CONFIG_FILE_NAME);
    };
    hooks.imWindow = []() -> HWND {
        WebWindow* im = pageManager().imWindow();
        return im != nullptr ? im->mHwnd : nullptr;
    };
    // Nothing happens without an IM window; otherwise the change is logged before the shown flag
    // is recorded.
    hooks.setIMWindowShown = [](bool shown) {
        WebWindow* im = pageManager().imWindow();
        if (im == nullptr) return;
        logPageShowLine(*im, shown, shown);
        im->mShown = shown;
    };
    hooks.destroyVideoWindow = [] {
        if (WebWindow* video = pageManager().videoWindow()) destroyWebWindow(*video);
    };
    hooks.showPromptMessage = [](const String& text) {
        pageManager().showPromptWindow(_PROMPT_FRAME, 0, 0, true, String(), text, 0);
    };
    return hooks;
}

} // namespace

void installStartupHooks(LauncherState& state) {
    installOpenerFailureReport();
    setTrayIconPicture(programIcon());
    installTitleBar();
    setMenuCommandHooks(MenuHooks(state));
    setBossKeyHooks(BossHooks(state));
    setMessagePumpKeyFilter(&webPageKeyFilter);
}

} // namespace kavex
