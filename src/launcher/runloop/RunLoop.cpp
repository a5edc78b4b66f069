#include "launcher/runloop/RunLoop.h"

#include "common/Log.h"
#include "launcher/loader/LoaderState.h"
#include "launcher/runloop/GameStage.h"
#include "launcher/runloop/RunLoopServices.h"
#include "launcher/services/OpenerFailures.h"
#include "launcher/services/Statistics.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebEngineHost.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/MessagePump.h"
#include "launcher/windows/TitleBarItem.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// The login stage pumps the launcher window without stage work; only the
// channel report, which nobody waits for, moves on meanwhile.
bool LauncherIdle(uint32_t) {
    pumpChannelReport();
    pumpOpenerFailures();
    return true;
}

// With the channel report sent, the login stage has nothing to watch: the
// page, the player and the windows come as messages.
bool LauncherQuiet() { return pendingChannelReports() == 0; }

bool ParameterWaitIdle(uint32_t elapsed) {
    pumpChannelReport();
    pumpOpenerFailures();
    return waitForGameParameters(elapsed);
}

void ClearLogo(WebWindow&) {
    if (MainWindow* main = currentMainWindow()) main->mShowLogo = false;
}

// Where the login stage shows a page: the place the script gave it, or for
// a page the script never placed, the one it was created with.
WebWindow::LoginPlace LoginPlaceOf(const WebWindow& page) {
    if (page.mLoginPlace.mSet) return page.mLoginPlace;
    return WebWindow::LoginPlace{true, page.mType, page.mX, page.mY, page.mWidth, page.mHeight};
}

// Mode 1: the launcher window with the login page until the page reaches
// the game, then the main window until the game page gives its parameters.
void LoginStage(LauncherState& state) {
    WebHostSettings& web = webHostSettings();
    Trace(u"[MC] Show frame window, %d, %d", web.mGameUrlFound ? 1 : 0, state.mRefreshGuard);
    FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME);
    const HWND launcherHwnd = launcher != nullptr ? launcher->mHwnd : nullptr;
    if (!web.mGameUrlFound) {
        state.mLauncherWindowShown = true;
        if (launcherHwnd != nullptr) {
            ShowWindow(launcherHwnd, SW_SHOW);
            UpdateWindow(launcherHwnd);
        }
        if (HWND main = mainWindowHandle()) ShowWindow(main, SW_HIDE);
        WebWindow* page = pageManager().gamePage();
        if (page != nullptr && page->mType != WebWindow::_TYPE_POPUP && launcher != nullptr) {
            // A page the clean-up made a pop-up over the layered launcher
            // window follows that window again, at the place the script gave
            // it; a child page is in place.
            if (launcher->mType == FrameWindow::_TYPE_LAYERED) {
                const WebWindow::LoginPlace place = LoginPlaceOf(*page);
                attachWindow(launcher, page->mHwnd, place.mX, place.mY, place.mWidth, place.mHeight);
                placeAttached(launcher);
            }
            showWebPage(*page);
        } else if (page != nullptr && launcher != nullptr && launcher->mAttachedWindow == page->mHwnd) {
            placeAttached(launcher);
        }
        if (launcherHwnd != nullptr) SetFocus(launcherHwnd);
        if (state.mRefreshGuard == 0 && launcherHwnd != nullptr) runMessagePump(launcherHwnd, &LauncherIdle, true, &LauncherQuiet);
        if (!web.mGameUrlFound && state.mRefreshGuard == 0) {
            Trace(u"[MC] Show frame window return, %d, %d", 0, 0);
            return;
        }
    }
    if (!ensureMainWindow(state)) return;
    WebWindow* page = pageManager().gamePage();
    const bool pageVisible = page != nullptr && page->mHwnd != nullptr && IsWindowVisible(page->mHwnd);
    if (!pageVisible && (web.mGameUrlFound || state.mRefreshGuard != 0)) {
        Trace(u"[MC] No game window, continue loop main window.");
        runMessagePump(state.mMainWindow.mHwnd, &ParameterWaitIdle, true);
    }
}

// Mode 0: the main window with the `startGame` address.
void WebStage(LauncherState& state) {
    Trace(u"[MC] Show web window");
    if (mainWindowHandle() == nullptr) {
        if (!ensureMainWindow(state)) return;
        PageManager& pages = pageManager();
        WebWindow* page = pages.showPage(state.mMainWindow.mHwnd, PageManager::_MAIN_PAGE_ID, String(),
                                         [&pages](WebWindow& window) { pages.hideOnRenavigate(window); }, true);
        if (page != nullptr) {
            page->mOnReady = &ClearLogo;
            page->mOnNavigated = [&pages](WebWindow& window) { pages.loginNavigationRule(window); };
            setSiteFlag(*page, _SITE_PLUGINS, false);
            setSiteFlag(*page, _SITE_SCRIPT_DIALOGS, false);
            setSiteFlag(*page, _SITE_CONTEXT_MENU, false);
            setSiteFlag(*page, _SITE_SCROLL_BARS, state.WebSettings().mEnableScrollBar);
            Trace(u"[MC] Show page at: %ls", state.mGameAddress.Text());
            navigate(*page, state.mGameAddress);
        }
    }
    const HWND main = state.mMainWindow.mHwnd;
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    if (WebWindow* page = pageManager().mainPage()) {
        if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
        RECT client;
        GetClientRect(main, &client);
        MoveWindow(page->mHwnd, 0, 0, client.Width(), client.Height(), true);
        showWebPage(*page);
    }
    runMessagePump(main, &ParameterWaitIdle, true);
}

// Mode 2: the loader `startLoader` named, at once.
void LoaderStage(LauncherState& state) {
    if (!ensureMainWindow(state)) return;
    ShowWindow(state.mMainWindow.mHwnd, SW_SHOW);
    UpdateWindow(state.mMainWindow.mHwnd);
    LoaderState& loader = GetLoaderState();
    loader.SelectLocal(state.mLoaderPath);
    loader.ChooseFolder(state.mUseCurrentPath ? String() : state.mAppName, state.mAppSize, state.mUseCurrentPath);
    for (const String& parameter : state.mLoaderParameters) {
        if (!parameter.IsEmpty()) loader.AddParameter(parameter);
    }
}

// The game page goes back over (or into) the launcher window for the next
// login stage, in the role and at the place the script gave it there: a
// page made anew inside the main window (a reload on a fresh browser) has
// the main window's size, which would cover the launcher and run off the
// screen.
void ReturnGamePage(WebWindow& page) {
    FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME);
    hideWebPage(page);
    if (launcher == nullptr || launcher->mHwnd == nullptr || page.mHwnd == nullptr) return;
    const WebWindow::LoginPlace place = LoginPlaceOf(page);
    if (place.mType == WebWindow::_TYPE_POPUP) {
        // A pop-up again, owned by the launcher window, at the launcher's
        // attached place (which the script set when it added the page).
        page.mType = WebWindow::_TYPE_POPUP;
        page.mOwner = launcher->mHwnd;
        page.mX = place.mX;
        page.mY = place.mY;
        page.mWidth = place.mWidth;
        page.mHeight = place.mHeight;
    }
    if (launcher->mType == FrameWindow::_TYPE_LAYERED || place.mType == WebWindow::_TYPE_POPUP) {
        // A layered window cannot show children: the page floats over it.
        SetParent(page.mHwnd, nullptr);
        SetStyle(page.mHwnd, WS_POPUP | WS_VISIBLE);
        SetExStyle(page.mHwnd, WS_EX_TOOLWINDOW);
        launcher->mAttachedWindow = page.mHwnd;
    } else {
        SetStyle(page.mHwnd, WS_CHILD | WS_VISIBLE);
        SetExStyle(page.mHwnd, 0);
        SetParent(page.mHwnd, launcher->mHwnd);
        launcher->mAttachedWindow = nullptr;
        MoveWindow(page.mHwnd, place.mX, place.mY, place.mWidth, place.mHeight, false);
    }
    // The style bits above say visible; the page stays hidden until the
    // login stage shows it.
    ShowWindow(page.mHwnd, SW_HIDE);
}

} // namespace

RunLoopState& runLoopState() {
    static RunLoopState state;
    return state;
}

void runStageLoop(LauncherState& state) {
    installRunLoopServices();
    // Each stage shows its window before it pumps messages: the pages start
    // their views right after that first showing.
    realizeWebViewsSoon();
    GetLoaderState().mStartReport = &sendStartReport;
    while (true) {
        switch (state.mMode) {
        case _MODE_LAUNCHER_FIRST:
            LoginStage(state);
            break;
        case _MODE_LOADER_AT_ONCE:
            LoaderStage(state);
            break;
        default:
            WebStage(state);
            break;
        }
        runGameStage(state);
        stageCleanUp(state);
        if (state.mRunState != _RUN_RUNNING) break;
    }
}

void stageCleanUp(LauncherState& state) {
    WebHostSettings& web = webHostSettings();
    state.mGameStage = 0;
    web.mGameUrlFound = false;
    web.mLoginDone = false;
    web.mLastPageUrl = String();

    RunLoopState& loop = runLoopState();
    loop.mDownloads.DestroyWorker();
    loop.mDownloads.mProgress = 0.0f;
    loop.mDownloads.mBuffer.Clear();
    loop.mDownloads.mFileName = String();
    loop.mDownloads.mKind = 0;
    loop.mDownloads.mStallStart = 0;
    pageManager().destroyFloatingWindows();

    GetLoaderState().CleanUp();

    if (loop.mRenderWindow.mHwnd != nullptr) {
        destroyRenderWindow(loop.mRenderWindow);
        state.mWaitStart = 0;
    }

    WebWindow* gamePage = pageManager().gamePage();
    if (state.mMode == _MODE_LAUNCHER_FIRST && gamePage != nullptr) ReturnGamePage(*gamePage);

    for (int32_t id = 0; id < _FRAME_WINDOW_COUNT; ++id) {
        FrameWindow* frame = frameWindowTable().Get(id);
        if (frame != nullptr && frame->mHwnd != nullptr) ShowWindow(frame->mHwnd, SW_HIDE);
    }
    if (state.mMode == _MODE_LAUNCHER_FIRST) {
        if (HWND main = mainWindowHandle()) ShowWindow(main, SW_HIDE);
    }

    MainWindow& main = state.mMainWindow;
    updateTitleBarItem(main, _CMD_IM, String(), state.mImMenuCaption, 0);
    for (int32_t id : {_CMD_USER, _CMD_DROP_DOWN, _CMD_SPARE_1013}) updateTitleBarItem(main, id, String(), String(), 0);
}

} // namespace kavex
