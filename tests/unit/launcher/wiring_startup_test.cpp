// Start-up leaves every part's hooks filled: the web engine runs before the
// scripts add pages (whose views wait for the stage loop), the main window gets its menu bar, tray icon and boss
// hot key when it is created, and its menu commands reach the launcher.
#include <cstdlib>
#include <memory>

#include "StartupFixture.h"
#include "launcher/runloop/GameStage.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebEngineHost.h"
#include "launcher/windows/BossKey.h"
#include "launcher/windows/MainWindow.h"
#include "launcher/windows/MenuBar.h"
#include "launcher/windows/MenuCommands.h"
#include "launcher/windows/MessagePump.h"
#include "launcher/windows/TrayIcon.h"
#include "ui/MessageLoop.h"
#include "ui/Window.h"
#include "launcher/web/WebSite.h"
#include "ui/DeferredWebView.h"
#include "ui/headless/HeadlessWebEngine.h"

namespace kavex::test {

namespace {

using namespace ui;

constexpr const char16_t* _DISPATCH_CLASS = u"Kavex3D Web Dispatch";

// What the stage loop saw, taken while start-up was still running.
struct StageView {
    bool engineRunning = false;
    int enginesMade = 0;
    bool loginViewWaits = false;
    bool commandHandlerIsMenuHandler = false;
    bool messageHookSet = false;
    bool nativeMenu = false;
    bool trayIcon = false;
    bool hotKey = false;
    bool bossHooksReachState = false;
    bool bossConfigInDataFolder = false;
    std::vector<String> askedTexts;
};

StageView gView;
HeadlessBackend* gDesktop = nullptr;

int gEnginesMade = 0;

std::unique_ptr<IWebEngine> MakeEngine() {
    ++gEnginesMade;
    return std::make_unique<HeadlessWebEngine>();
}

// Whether the variables children inherit were there when the engine's
// libraries began to load on their thread.
bool gEnvironmentSetAtPreparation = false;
int gPreparations = 0;

void LookAtPreparation() {
    // Start-up asks more than once; the first asking begins the load.
    if (gPreparations++ > 0) return;
    const char* client = std::getenv("[MICRO-CLIENT]");
    const char* kavex3d = std::getenv("[KAVEX-3D]");
    gEnvironmentSetAtPreparation = client != nullptr && kavex3d != nullptr;
}

bool DispatchWindowExists() {
    for (HWND hwnd : gDesktop->StackingOrder()) {
        if (GetClassName(hwnd) == String(_DISPATCH_CLASS)) return true;
    }
    return false;
}

void LookAtStage(LauncherState& state) {
    gView.engineRunning = DispatchWindowExists();
    gView.enginesMade = gEnginesMade;
    if (WebWindow* login = pageManager().mainPage(); login != nullptr && login->mSite) {
        auto* view = dynamic_cast<DeferredWebView*>(login->mSite->View());
        gView.loginViewWaits = view != nullptr && !view->IsRealized();
    }
    // Control+Shift+F12 as the hot-key box gives it.
    state.mBossKey = int32_t(VK_F12 | ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8));
    state.mBossKeyEnabled = true;
    if (!ensureMainWindow(state)) return;
    MainWindow& main = state.mMainWindow;
    using Handler = void (*)(uint32_t, const String&, const String&);
    const Handler* handler = main.mCommandHandler.target<Handler>();
    gView.commandHandlerIsMenuHandler = handler != nullptr && *handler == &menuCommandHandler;
    gView.messageHookSet = bool(main.mMessageHook);
    gView.nativeMenu = hasNativeMenu(main);
    gView.trayIcon = gDesktop->FindTrayIcon(main.mHwnd, _TRAY_ICON_ID) != nullptr;
    gView.hotKey = gDesktop->IsHotKeyRegistered(MOD_CONTROL | MOD_SHIFT, VK_F12);
    const BossKeyHooks& boss = bossKeyHooks();
    gView.bossHooksReachState = boss.hotkey == &state.mBossKey && boss.enabled == &state.mBossKeyEnabled &&
                                boss.title && boss.title() == state.WebSettings().mTitle;
    gView.bossConfigInDataFolder = boss.configPath && boss.configPath().EndsWith(u"/mcconfig.ini");
    // The clean-cache item of the native menu bar goes through the title
    // bar's WM_COMMAND, the command handler and the launcher's question;
    // the answer No keeps the cache.
    gDesktop->QueueMessageBoxAnswer(IDNO);
    if (gDesktop->ChooseMenuCommand(main.mHwnd, uint32_t(_CMD_CLEAN_CACHE))) DrainMessages(10000, 5000);
    for (const auto& asked : gDesktop->AskedMessageBoxes()) gView.askedTexts.push_back(asked.text);
    state.mRunState = _RUN_LEAVE_AFTER_STAGE;
}

class WiringStartup : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        gView = StageView();
        gEnginesMade = 0;
        gDesktop = mDesktop;
        setWebEngineFactory(&MakeEngine);
        StartupSteps().runStageLoop = &LookAtStage;
    }

    void TearDown() override {
        setMenuCommandHooks(MenuCommandHooks());
        setBossKeyHooks(BossKeyHooks());
        setMainWindowChromeHooks(MainWindowChromeHooks());
        setMessagePumpKeyFilter(nullptr);
        stopWebEngine();
        setWebEngineFactory(nullptr);
        gDesktop = nullptr;
        StartupTest::TearDown();
    }
};

TEST_F(WiringStartup, HooksAreInPlaceWhenTheStageLoopRuns) {
    sResources[u"launcher.lua"] =
        "_launcher.appName = 'wiring'; _launcher.title = 'Wiring'\n"
        "_launcher:setCleanCachePrompt('Cache', 'Clean the wiring cache?')\n"
        "_launcher:addGameMenu('game', 0, false):addClearMenu('clean', 0, false)\n"
        "_launcher:addWebWindow(446, 284, 680, 370, 'http://127.0.0.1:9/\xE7\x99\xBB\xE5\xBD\x95', 2, true, 0)\n";
    EXPECT_EQ(Run(), 0);

    EXPECT_TRUE(gView.engineRunning) << "the web engine is not running when the stage loop starts";
    // Nothing of the engine stands before the first window: the login page
    // waits for its view until the stage loop has shown its window.
    EXPECT_EQ(gView.enginesMade, 0);
    EXPECT_TRUE(gView.loginViewWaits);
    EXPECT_EQ(gEnginesMade, 0) << "no pump turned, yet an engine was made";
    EXPECT_TRUE(gView.commandHandlerIsMenuHandler);
    EXPECT_TRUE(gView.messageHookSet);
    EXPECT_TRUE(gView.nativeMenu) << "the main window was created without its native menu bar";
    EXPECT_TRUE(gView.trayIcon) << "the main window was created without its tray icon";
    EXPECT_TRUE(gView.hotKey) << "the enabled boss key was not registered at main window creation";
    EXPECT_TRUE(gView.bossHooksReachState);
    EXPECT_TRUE(gView.bossConfigInDataFolder);
    ASSERT_EQ(gView.askedTexts.size(), 1u) << "the clean-cache menu item asked nothing";
    EXPECT_EQ(gView.askedTexts[0], String(u"Clean the wiring cache?"));
}

TEST_F(WiringStartup, ShutdownStopsTheEngineAndTakesTheTrayIconAndHotKey) {
    sResources[u"launcher.lua"] = "_launcher.appName = 'wiring'; _launcher.title = 'Wiring'";
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(gView.trayIcon);
    EXPECT_FALSE(DispatchWindowExists());
    EXPECT_FALSE(mDesktop->IsHotKeyRegistered(MOD_CONTROL | MOD_SHIFT, VK_F12));
}

// The environment is changed only before any thread of start-up runs: a
// thread reading it (the engine's libraries do while they load) while it
// changes can crash.
TEST_F(WiringStartup, TheInheritedVariablesAreSetBeforeTheEngineBeginsToLoad) {
    unsetenv("[MICRO-CLIENT]");
    unsetenv("[KAVEX-3D]");
    gEnvironmentSetAtPreparation = false;
    gPreparations = 0;
    setWebEngineFactory(&MakeEngine, &LookAtPreparation);
    sResources[u"launcher.lua"] = "_launcher.appName = 'wiring'; _launcher.title = 'Wiring'";
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(gEnvironmentSetAtPreparation);
    ASSERT_NE(std::getenv("[MICRO-CLIENT]"), nullptr);
    EXPECT_STREQ(std::getenv("[MICRO-CLIENT]"), "00000001");
    EXPECT_STREQ(std::getenv("[KAVEX-3D]"), "00000000");
}

} // namespace

} // namespace kavex::test
