// LauncherState: the process-wide record of everything the scripts set
// through `_launcher`, the window slots, the page list, the start-up
// requests and the run state of the stage loop.
//
// The settings the pages act on (page addresses, the kick function, the
// title, `enableScrollBar`, the exit and same-server questions, the game
// margins, the looks of the IM and video windows), the server list the
// information server reports and the question waiting for the prompt
// window's answer are not kept here but in the web host's one record, which the
// web host reads directly and the state reaches through WebSettings().
//
// Exactly one exists; it is made before start-up runs and lives until the
// process ends. Everything reaches it through GetLauncherState(). Only the
// user-interface thread reads or writes it.
//
// The fields follow the order in which the launcher object declares them;
// the start-up and run-loop fields come after the script-visible ones.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/String.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "launcher/windows/RunStates.h"

namespace kavex {

// Owned by the web host (src/launcher/web) and the QQ client bridge; the
// state only holds them.
struct WebWindow;
class QQClientBridge;

// Values of `mMode` (printed as "mc type").
inline constexpr int32_t _MODE_WEB_GAME = 0;
inline constexpr int32_t _MODE_LAUNCHER_FIRST = 1;
inline constexpr int32_t _MODE_LOADER_AT_ONCE = 2;

// Values of `mCopyMode`.
inline constexpr int32_t _COPY_NONE = 0;
inline constexpr int32_t _COPY_TO = 1;
inline constexpr int32_t _COPY_DELETE = 2;


// The id of the main page in the page list.
inline constexpr int32_t _MAIN_PAGE_ID = -1;

// The information server settings given to `setInfoServer`.
struct InfoServerSettings {
    String mUrlTemplate;
    String mIdKey;
    String mSecondIdKey;
    String mStatusKey;
    String mSuccessValue;
    String mSignTemplate;
};

// The server information keys bound to the custom menu items; index i holds
// binding i + 1 (1 user name, 2 logout URL, 3 current server name, 4 server
// name, 5 server extra, 6 server URL, 7 IM URL, 8 IM flag).
inline constexpr size_t _MENU_BINDING_COUNT = 8;

// One page of the page list.
struct LauncherPage {
    int32_t mId = 0;
    std::shared_ptr<WebWindow> mPage;
};

struct LauncherState {
    // ---- Settings made by scripts -------------------------------------

    String mAppName;
    String mFileName;
    String mResName;
    String mExeName;
    String mCmd;
    // The address given to `startGame`.
    String mGameAddress;
    // The local loader file chosen by `setLoader` / `startLoader`.
    String mLoaderPath;
    // The prompt texts the player sees until the scripts replace them (the
    // exit and same-server questions are the web host's: WebSettings()).
    String mPromptCaption = u"提示";
    String mCleanCacheQuestion = u"确定清理游戏缓存数据吗？";
    String mImMenuCaption = u"VIP专线";
    String mBossKeyWarning = u"设置的老板键太简单，请至少使用Ctrl，Alt或Shift中的一个键";
    // Main-window style bits (_MAIN_FLAG_* of MainWindow.h).
    uint32_t mWindowFlags = _MAIN_FLAGS_DEFAULT;
    int32_t mWidth = 1200;
    int32_t mHeight = 900;
    int32_t mLoadingWidth = 0;
    int32_t mLoadingHeight = 0;
    bool mUseCurrentPath = false;
    bool mShortcutRequested = false;
    bool mAbort = false;
    int32_t mAppSize = 900;
    int32_t mAppTimeout = 3000;
    int32_t mMode = _MODE_WEB_GAME;
    String mPluginAddress;
    String mMicroClientAddress;
    String mMicroClientDigestAddress;
    int32_t mCopyMode = _COPY_NONE;
    String mCopyPath;
    String mReportAddress;
    String mHallAddress;
    String mHallArgument;
    // The address given to `addWebWindow`; start-up navigates the login page to it.
    String mWebWindowAddress;
    InfoServerSettings mInfoServer;
    std::array<String, _MENU_BINDING_COUNT> mMenuBindings;
    int32_t mBossKey = 0;
    bool mBossKeyEnabled = false;
    bool mAppAutoStart = false;
    bool mInstallRequested = false;
    bool mUninstallRequested = false;
    String mPassArgs;
    std::shared_ptr<QQClientBridge> mQQClient;
    // The one main window record; it exists before its window does, so the
    // scripts' settings have somewhere to go.
    MainWindow mMainWindow;
    // Open web pages in insertion order; id -1 marks the main page.
    std::vector<LauncherPage> mPages;
    // `startLoader` parameters, each "name=value".
    std::vector<String> mLoaderParameters;

    // The frame windows 0 to 6 (0 is the launcher window).
    FrameWindowTable& FrameWindows() const { return frameWindowTable(); }
    // The settings the scripts make for the pages, kept once, where the web
    // host reads them.
    WebHostSettings& WebSettings() const { return webHostSettings(); }

    // ---- Start-up -----------------------------------------------------

    // The running program file (full path) and its folder without a trailing
    // separator; the folder never changes during the run.
    String mExePath;
    String mStartFolder;
    // From the first line of mc.cfg.
    bool mMcLog = false;
    bool mAutoUpgrade = true;
    // The default install folder under the kavex folder (or the one
    // install.inf names), and the data folder that became the current directory.
    String mInstallFolder;
    String mDataFolder;

    // ---- Run loop and pages -------------------------------------------

    int32_t mRunState = _RUN_RUNNING;
    // 0 no game URL seen, 1 game URL seen, 2 game parameters taken.
    int32_t mGameStage = 0;
    int32_t mRefreshGuard = 0;
    bool mLauncherWindowShown = false;
    std::shared_ptr<WebWindow> mGamePage;
    // Milliseconds when the wait for the game parameters began; 0 when not waiting.
    uint32_t mWaitStart = 0;
    std::shared_ptr<WebWindow> mImWindow;
    std::shared_ptr<WebWindow> mVideoWindow;
};

// The process-wide launcher state.
LauncherState& GetLauncherState();

// Puts every field back to its default, the web settings included (tests,
// and nothing else: the frame window table and the windows themselves are
// not touched).
void ResetLauncherState();

} // namespace kavex
