#include "launcher/runloop/GameStage.h"

#include "common/Log.h"
#include "launcher/loader/LoaderState.h"
#include "launcher/runloop/MainWindowSetup.h"
#include "launcher/runloop/RunLoop.h"
#include "launcher/services/OpenerFailures.h"
#include "launcher/services/Statistics.h"
#include "launcher/state/LauncherLayout.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/web/WebSite.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/MenuCommands.h"
#include "launcher/windows/MessagePump.h"
#include "launcher/windows/TitleBarBlink.h"
#include "launcher/windows/TitleBarItem.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "transfer/ServerInfoReader.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// The render window hangs at most this many windows below the game page.
constexpr int32_t _RENDER_PARENT_DEPTH = 3;

bool GameIdle(uint32_t elapsed) {
    pumpChannelReport();
    pumpOpenerFailures();
    return gameTick(elapsed);
}

bool IsWordUnit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           unit == u'_';
}

// The value after the first "<key>=" that one or more word characters
// follow (the search "<key>=\w+"); 0 when there is none.
int32_t UrlNumber(const String& url, char16_t key) {
    std::u16string_view view = url.View();
    for (size_t i = 0; i + 2 < view.size(); ++i) {
        if (view[i] == key && view[i + 1] == u'=' && IsWordUnit(view[i + 2])) {
            return leadingInteger(String(view.substr(i + 2)));
        }
    }
    return 0;
}

bool StartsWithFrameUrl(const String& url) {
    for (const String& frameUrl : webHostSettings().mFrameUrls) {
        if (!frameUrl.IsEmpty() && url.StartsWith(frameUrl.Text())) return true;
    }
    return false;
}

// The render window's parent: the game page's innermost window (its first
// child, at most three levels down), or the main window without a game page.
HWND RenderParent(WebWindow* page, HWND main) {
    if (page == nullptr || page->mHwnd == nullptr) return main;
    HWND parent = page->mHwnd;
    for (int32_t depth = 0; depth < _RENDER_PARENT_DEPTH; ++depth) {
        std::vector<HWND> children = GetChildren(parent);
        if (children.empty()) break;
        parent = children.front();
    }
    return parent;
}

// The game page moves from wherever the login stage had it into the main window.
void TakeGamePage(WebWindow& page, HWND main) {
    hideWebPage(page);
    // The launcher window would otherwise keep placing the page over itself.
    FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME);
    if (launcher != nullptr && launcher->mAttachedWindow == page.mHwnd) launcher->mAttachedWindow = nullptr;
    SetStyle(page.mHwnd, WS_CHILD | WS_VISIBLE);
    SetExStyle(page.mHwnd, 0);
    SetParent(page.mHwnd, main);
    RECT client;
    GetClientRect(main, &client);
    MoveWindow(page.mHwnd, 0, 0, client.Width(), client.Height(), true);
    pageManager().setLoginPageHooks(page);
    // What the page told while it was still the login pop-up (its server's
    // name, a new message) reaches the main window now.
    if (page.mSite) page.mSite->DeliverHeldCalls();
}

// What the server information told: the server list, the current server and
// its logout address, kept once, where the pages read them.
void TakeServerInformation(LauncherState& state, DownloadSlot& slot, const String& pageUrl) {
    ServerInfoKeys keys;
    const InfoServerSettings& info = state.mInfoServer;
    keys.mStatusKey = info.mStatusKey;
    keys.mSuccessValue = info.mSuccessValue;
    keys.mSignTemplate = info.mSignTemplate;
    keys.mIdKey = info.mIdKey;
    keys.mSecondIdKey = info.mSecondIdKey;
    keys.mUserNameKey = state.mMenuBindings[0];
    keys.mLogoutUrlKey = state.mMenuBindings[1];
    keys.mCurrentServerNameKey = state.mMenuBindings[2];
    keys.mServerNameKey = state.mMenuBindings[3];
    keys.mServerExtraKey = state.mMenuBindings[4];
    keys.mServerUrlKey = state.mMenuBindings[5];
    keys.mImUrlKey = state.mMenuBindings[6];
    keys.mImFlagKey = state.mMenuBindings[7];
    ReadServerInfo(slot, keys, pageUrl);

    const ServerInfo& read = slot.mInfo;
    WebHostSettings& web = state.WebSettings();
    web.mServers.clear();
    for (size_t i = 0; i < read.mServerNames.size(); ++i) {
        WebServerEntry entry;
        entry.mName = read.mServerNames[i];
        if (i < read.mServerUrls.size()) entry.mUrl = read.mServerUrls[i];
        web.mServers.push_back(std::move(entry));
    }
    web.mCurrentServer = read.mCurrentServerName;
    web.mServerLogoutUrl = read.mLogoutUrl;
}

// What a valid answer tells the player: the user item (name, logout
// address), the drop-down item (current server) and the server list in the
// drop-down window, and the IM item with its page, preloaded hidden so that
// the first click shows it at once. An answer with another status shows
// nothing: the items stay as they were.
void ShowServerInformation(LauncherState& state, const ServerInfo& info) {
    if (info.mStatus.IsEmpty() || !(info.mStatus == state.mInfoServer.mSuccessValue)) {
        Trace(u"[MC] Server data status %ls, nothing shown", info.mStatus.Text());
        return;
    }
    MainWindow& main = state.mMainWindow;
    if (!info.mUserName.IsEmpty()) updateTitleBarItem(main, _CMD_USER, info.mLogoutUrl, info.mUserName, 255);
    if (!info.mCurrentServerName.IsEmpty())
        updateTitleBarItem(main, _CMD_DROP_DOWN, String(), info.mCurrentServerName, 255);
    if (HWND list = comboBoxControl(_SERVER_LIST_FRAME, 0)) {
        SendMessage(list, CB_RESETCONTENT, 0, 0);
        int32_t current = -1;
        for (size_t i = 0; i < info.mServerNames.size(); ++i) {
            SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(info.mServerNames[i].Text()));
            if (current < 0 && info.mServerNames[i] == info.mCurrentServerName) current = int32_t(i);
        }
        if (current >= 0) SendMessage(list, CB_SETCURSEL, WPARAM(current), 0);
    }
    // The list window names the server in use above the list (its label 0).
    if (!info.mCurrentServerName.IsEmpty() && setLabelText(_SERVER_LIST_FRAME, 0, info.mCurrentServerName))
        redrawFrame(frameWindowTable().Get(_SERVER_LIST_FRAME));
    if (info.mImFlag == String(u"1") && !info.mImUrl.IsEmpty()) {
        updateTitleBarItem(main, _CMD_IM, info.mImUrl, String(), 255);
        pageManager().toggleImWindow(info.mImUrl, state.mImMenuCaption, true);
    }
    if (main.mHwnd != nullptr) SendMessage(main.mHwnd, WM_NCACTIVATE, 1, 0);
}

} // namespace

int32_t leadingInteger(const String& text) {
    std::u16string_view view = text.View();
    size_t i = 0;
    while (i < view.size() && (view[i] == u' ' || view[i] == u'\t')) ++i;
    bool negative = false;
    if (i < view.size() && (view[i] == u'+' || view[i] == u'-')) negative = view[i++] == u'-';
    int64_t value = 0;
    for (; i < view.size() && view[i] >= u'0' && view[i] <= u'9'; ++i) {
        value = value * 10 + (view[i] - u'0');
        // Out of range reads as the limit, as the engine's conversion does.
        if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
    }
    return int32_t(negative ? -value : value);
}

bool ensureMainWindow(LauncherState& state) {
    MainWindow& main = state.mMainWindow;
    if (main.mHwnd != nullptr && IsWindow(main.mHwnd)) return true;
    setCurrentMainWindow(&main);
    if (!main.mMessageHook) main.mMessageHook = &hostMessageHandler;
    if (!main.mCommandHandler) main.mCommandHandler = &menuCommandHandler;
    main.mTickHook = &gameTick;
    if (!main.mOnCreated) main.mOnCreated = [&state] { return mainWindowCreated(state); };
    // Centred on the primary monitor, which need not begin at the screen's
    // origin on every desktop.
    const RECT screen = GetScreenRect();
    MainWindowPlacement placement =
        mainWindowPlacement(state, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    placement.mX += screen.left;
    placement.mY += screen.top;
    // Created at the loading size it does not maximise at start.
    state.mWindowFlags = placement.mFlags;
    main.mLoadingMode = placement.mLoadingMode;
    return createMainWindow(main, placement.mX, placement.mY, placement.mWidth, placement.mHeight, state.WebSettings().mTitle,
                            placement.mFlags);
}

void runGameStage(LauncherState& state) {
    Trace(u"[MC] Show game window, game stage %d, mc type %d", state.mGameStage, state.mMode);
    if (state.mGameStage != _GAME_STAGE_PARAMETERS && state.mMode != _MODE_LOADER_AT_ONCE) return;
    if (!ensureMainWindow(state)) {
        Trace(u"[MC] Create main window fail");
        return;
    }
    const HWND main = state.mMainWindow.mHwnd;
    webHostSettings().mGameUrlFound = false;
    state.mLauncherWindowShown = false;
    if (FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME); launcher != nullptr && launcher->mHwnd)
        ShowWindow(launcher->mHwnd, SW_HIDE);
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    if ((state.mWindowFlags & _MAIN_FLAG_MAXIMIZE_AT_START) != 0) ShowWindow(main, SW_SHOWMAXIMIZED);

    WebWindow* page = pageManager().gamePage();
    if (page != nullptr) TakeGamePage(*page, main);
    const HWND parent = RenderParent(page, main);

    RunLoopState& loop = runLoopState();
    RenderWindow& render = loop.mRenderWindow;
    LoaderState& loader = GetLoaderState();
    if (render.mHwnd == nullptr || !IsWindow(render.mHwnd)) {
        render.mOnCreated = [&render] {
            GetLoaderState().Start(render.mHwnd);
            return true;
        };
        render.mOnDestroying = [](HWND) { GetLoaderState().Unload(); };
        RECT parentClient;
        GetClientRect(parent, &parentClient);
        const RECT rect = renderWindowRect(parentClient, state.WebSettings().mGameMargins);
        if (!createRenderWindow(render, parent, rect.left, rect.top, rect.Width(), rect.Height(), String())) {
            Failure(u"[MC] The render window could not be created");
            render.mHwnd = nullptr;
            return;
        }
    } else {
        // Start loads the file at once when it is ready.
        loader.Start(render.mHwnd);
    }

    if (page != nullptr) {
        logPageShowLine(*page, true, true);
        page->mShown = true;
        ShowWindow(page->mHwnd, SW_SHOW);
    }
    ShowWindow(render.mHwnd, SW_SHOW);
    UpdateWindow(render.mHwnd);
    SetFocus(render.mHwnd);

    const InfoServerSettings& info = state.mInfoServer;
    if (!info.mUrlTemplate.IsEmpty()) {
        const String pageUrl = page != nullptr ? locationUrl(*page) : String();
        loop.mDownloads.StartServerInfoDownload(info.mUrlTemplate, info.mIdKey, info.mSecondIdKey, pageUrl,
                                                info.mSignTemplate);
    } else {
        loop.mDownloads.StartPluginDownload(state.mPluginAddress, _PLUGIN_SETUP_NAME);
    }

    state.mRefreshGuard = 0;
    runMessagePump(main, &GameIdle, false);
}

bool gameTick(uint32_t elapsed) {
    LauncherState& state = GetLauncherState();
    // Loads the file once it is ready, then drives the loader.
    GetLoaderState().Tick();

    if (!state.mInfoServer.mUrlTemplate.IsEmpty() || !state.mPluginAddress.IsEmpty()) {
        DownloadSlot& slot = runLoopState().mDownloads;
        const int32_t kind = slot.mKind;
        if (slot.Poll() && kind == DownloadSlot::_KIND_SERVER_INFO) {
            Trace(u"[MC] Server data done");
            WebWindow* page = pageManager().gamePage();
            TakeServerInformation(state, slot, page != nullptr ? locationUrl(*page) : String());
            ShowServerInformation(state, slot.mInfo);
            slot.StartPluginDownload(state.mPluginAddress, _PLUGIN_SETUP_NAME);
        }
    }

    if (state.mMainWindow.mHwnd != nullptr) titleBarBlinkTick(state.mMainWindow);
    state.mRefreshGuard = 0;
    waitForGameParameters(elapsed);
    return true;
}

bool waitForGameParameters(uint32_t) {
    LauncherState& state = GetLauncherState();
    if (state.mGameStage != _GAME_STAGE_URL_FOUND) return true;
    WebWindow* page = pageManager().mainPage();
    if (page == nullptr) return true;

    const std::vector<std::pair<String, String>> pairs = collectElementPairs(*page, _GAME_PARAMETER_TAG);
    if (pairs.size() >= 2) {
        const String* digest = nullptr;
        const String* address = nullptr;
        const String* size = nullptr;
        for (const auto& [name, value] : pairs) {
            if (digest == nullptr && name.Equals(u"libmd5")) digest = &value;
            if (address == nullptr && name.Equals(u"liburl")) address = &value;
            if (size == nullptr && name.Equals(u"size")) size = &value;
        }
        if (digest != nullptr && address != nullptr && !digest->IsEmpty() && !address->IsEmpty()) {
            state.mGameStage = _GAME_STAGE_PARAMETERS;
            state.mWaitStart = 0;
            LoaderState& loader = GetLoaderState();
            if (!state.mLoaderPath.IsEmpty() && FileSystem::FileExists(state.mLoaderPath)) {
                Trace(u"[MC] Use local loader: %ls", state.mLoaderPath.Text());
                loader.SelectLocal(state.mLoaderPath);
            } else {
                Trace(u"[MC] Use remote loader: %ls, %ls", address->Text(), digest->Text());
                loader.Select(*address, *digest);
            }
            int32_t sizeMb = size != nullptr ? leadingInteger(*size) : 0;
            if (sizeMb == 0) sizeMb = state.mAppSize;
            loader.ChooseFolder(state.mAppName, sizeMb, state.mUseCurrentPath);
            // The tick address and the alternative hosts come with the
            // page's list too; without them its loader would be fetched from
            // one host only and its progress never reported.
            for (const auto& [name, value] : pairs) {
                if (name.StartsWith(u"param") || name.Equals(u"tickurl") || name.Equals(u"cdnip"))
                    loader.AddParameter(name, value);
            }
            pageManager().setGamePage(page);
            PostQuitMessage(0);
            return true;
        }
    }

    // Not (yet) given: a page that never gives them is reloaded once every
    // `appTimeout`, unless it went back to the operator's own pages.
    const _dword now = Clock::Tick();
    if (state.mWaitStart == 0) {
        // 0 means "not waiting", so a wait that starts at tick 0 starts at 1.
        state.mWaitStart = now != 0 ? now : 1;
        return true;
    }
    if (now - state.mWaitStart <= _dword(state.mAppTimeout)) return true;
    state.mWaitStart = 0;
    const String url = locationUrl(*page);
    Trace(u"[MC] Timeout of getting game param, refresh %ls", url.Text());
    if (StartsWithFrameUrl(url)) {
        state.mGameStage = _GAME_STAGE_NONE;
    } else {
        reload(*page);
    }
    return true;
}

void loadingSizeFromUrl(const String& url) {
    const int32_t width = UrlNumber(url, u'w');
    if (width == 0) return;
    const int32_t height = UrlNumber(url, u'h');
    if (height == 0) return;
    LauncherState& state = GetLauncherState();
    state.mLoadingWidth = width;
    state.mLoadingHeight = height;
}

} // namespace kavex
