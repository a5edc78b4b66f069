// Refresh (menu command 1001, page command "refresh") and log-off (MSG_LOGOFF,
// the kick function) in the running stage loop, in login mode and in loader
// mode: the stage ends, the clean-up runs (loader unloaded, render window
// destroyed, `loginDone` false again, the game page given back to the
// launcher window in login mode) and the next loop turn starts the stage the
// mode now asks for (Parts 4.6, 5.3, 6.2, 6.3).
#include "RunLoopFixture.h"
#include "launcher/startup/StartupHooks.h"
#include "launcher/windows/BossKey.h"
#include "launcher/windows/MainWindow.h"
#include "launcher/windows/MenuCommands.h"

namespace kavex::runloop_test {
namespace {

// The run loop with the launcher's menu command hooks in place, as start-up
// installs them: menu command 1001 is the launcher's refresh.
class RunLoopRefreshTest : public RunLoopTest {
protected:
    void SetUp() override {
        RunLoopTest::SetUp();
        installStartupHooks(GetLauncherState());
    }
    void TearDown() override {
        setMenuCommandHooks(MenuCommandHooks{});
        setBossKeyHooks(BossKeyHooks{});
        setMainWindowChromeHooks(MainWindowChromeHooks{});
        setMessagePumpKeyFilter(nullptr);
        RunLoopTest::TearDown();
    }

    static ui::HWND Main() { return GetLauncherState().mMainWindow.mHwnd; }
    static void Refresh() { menuCommandHandler(_CMD_REFRESH, String(), String()); }
    // The game tells the host that the player is logged in.
    static void LoginDone() {
        Invoke(Main(), u"logindone");
        EXPECT_TRUE(webHostSettings().mLoginDone);
    }
    // What the clean-up leaves behind whatever ended the stage.
    static void ExpectStageCleanedUp() {
        LauncherState& state = GetLauncherState();
        EXPECT_FALSE(GetLoaderState().IsLoaded());
        EXPECT_FALSE(webHostSettings().mLoginDone);
        EXPECT_EQ(state.mWaitStart, 0u);
    }
};

// How the player or the game leaves a running game in login mode for one of
// the operator's own pages, which the next loop turn shows in the launcher
// window again.
struct BackToLoginCase {
    const char* name;
    int32_t launcherType;
    int32_t pageType;
    // The page it goes to (a path below /frame/), and what sends it there.
    const char* target;
    std::function<void(const std::string& targetUrl)> prepare;
    std::function<void(const std::string& targetUrl)> trigger;
    const char* logLine; // with the target URL appended
};

void PrintTo(const BackToLoginCase& road, std::ostream* out) { *out << road.name; }

class BackToLoginTest : public RunLoopRefreshTest, public ::testing::WithParamInterface<BackToLoginCase> {};

std::vector<BackToLoginCase> BackToLoginCases() {
    auto main = [] { return GetLauncherState().mMainWindow.mHwnd; };
    auto logOff = [main](const std::string&) { ui::SendMessage(main(), MSG_LOGOFF, 0, 0); };
    return {
        // The game sends the player to the operator's server list.
        {"PageRefreshCommand", FrameWindow::_TYPE_PAINTED, WebWindow::_TYPE_CHILD, "/frame/servers",
         [](const std::string&) {},
         [main](const std::string& target) { Invoke(main(), u"refresh", {Variable(String::FromUtf8(target))}); },
         "[MC] Switch location to: "},
        {"LogOffToTheLogoffUrl", FrameWindow::_TYPE_LAYERED, WebWindow::_TYPE_POPUP, "/frame/logout",
         [](const std::string& target) { webHostSettings().mLogoffUrl = String::FromUtf8(target); }, logOff,
         "[MC] Logoff to "},
        {"LogOffToTheServerLogoutUrl", FrameWindow::_TYPE_PAINTED, WebWindow::_TYPE_CHILD, "/frame/server-out",
         [](const std::string& target) {
             // The server's own logout page wins over the script's logoff page.
             webHostSettings().mLogoffUrl = u"http://127.0.0.1:9/never";
             webHostSettings().mServerLogoutUrl = String::FromUtf8(target);
         },
         logOff, "[MC] Logoff to "},
        {"KickFunctionOfTheGame", FrameWindow::_TYPE_LAYERED, WebWindow::_TYPE_POPUP, "/frame/kicked",
         [](const std::string& target) {
             webHostSettings().mKickFunction = u"kickout";
             webHostSettings().mExitUrl = String::FromUtf8(target);
         },
         [main](const std::string&) { Invoke(main(), u"kickout"); }, "[MC] Logoff to "},
    };
}

TEST_P(BackToLoginTest, TheNextTurnIsTheLoginStageWithThePageGivenBack) {
    const BackToLoginCase& road = GetParam();
    WebWindow* login = UseLoginMode(road.launcherType, road.pageType);
    ASSERT_NE(login, nullptr);
    const std::string targetUrl = mServer.Url(road.target);
    mServer.Serve(road.target, "<html><body>operator page</body></html>");
    road.prepare(targetUrl);

    LauncherState& state = GetLauncherState();
    int phase = 0;
    size_t rendersBefore = 0;
    ui::HWND renderBefore = nullptr;
    bool backInLoginStage = false;
    mOnIdle = [&] {
        if (phase == 0 && login->mReady && state.mLauncherWindowShown) {
            navigate(*login, Text(mServer.Url("/game/play"))); // the player logs in
            phase = 1;
        } else if (phase == 1 && CountCalls("render") >= 2) {
            renderBefore = RenderWindow();
            LoginDone();
            road.trigger(targetUrl);
            phase = 2;
        } else if (phase == 2 && state.mLauncherWindowShown && login->mReady && ui::IsWindowVisible(login->mHwnd) &&
                   locationUrl(*login).ToUtf8() == targetUrl) {
            // The login stage again, with the operator's page in the launcher window.
            backInLoginStage = true;
            ExpectStageCleanedUp();
            EXPECT_EQ(RenderWindow(), nullptr);
            EXPECT_FALSE(ui::IsWindow(renderBefore));
            EXPECT_EQ(state.mMode, _MODE_LAUNCHER_FIRST);
            EXPECT_EQ(state.mGameStage, 0);
            EXPECT_TRUE(ui::IsWindowVisible(LauncherWindow()));
            EXPECT_FALSE(ui::IsWindowVisible(Main()));
            EXPECT_EQ(pageManager().gamePage(), login);
            if (road.launcherType == FrameWindow::_TYPE_LAYERED) {
                // Over a layered window the page floats, attached to it.
                EXPECT_EQ(ui::GetParent(login->mHwnd), nullptr);
                EXPECT_EQ(ui::GetStyle(login->mHwnd) & ui::WS_POPUP, ui::WS_POPUP);
                EXPECT_NE(ui::GetExStyle(login->mHwnd) & ui::WS_EX_TOOLWINDOW, 0u);
                EXPECT_EQ(frameWindowTable().Get(0)->mAttachedWindow, login->mHwnd);
            } else {
                EXPECT_EQ(ui::GetParent(login->mHwnd), LauncherWindow());
                EXPECT_EQ(ui::GetStyle(login->mHwnd) & ui::WS_CHILD, ui::WS_CHILD);
                EXPECT_EQ(frameWindowTable().Get(0)->mAttachedWindow, nullptr);
            }
            rendersBefore = CountCalls("render");
            navigate(*login, Text(mServer.Url("/game/play"))); // and logs in again
            phase = 3;
        } else if (phase == 3 && CountCalls("render") >= rendersBefore + 2) {
            Leave();
            phase = 4;
        }
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_TRUE(backInLoginStage);
    EXPECT_EQ(phase, 4);
    EXPECT_EQ(mLog.Matching(road.logLine + targetUrl).size(), 1u) << mLog.All();
    EXPECT_EQ(mLog.Matching("[MC] Switching to frame url " + targetUrl).size(), 1u);
    // Two login stages, two game stages, the loader loaded and unloaded twice.
    EXPECT_EQ(mLog.Matching("[MC] Show frame window, 0, 0").size(), 2u);
    EXPECT_EQ(mLog.Matching("[MC] Show game window, game stage 2, mc type 1").size(), 2u);
    EXPECT_EQ(CountCalls("create"), 2u);
    EXPECT_EQ(CountCalls("delete"), 2u);
    EXPECT_EQ(Calls().back(), "delete");
    // The second time the loader file in the folder has the digest already.
    EXPECT_EQ(mServer.RequestCount("/kavex3d.lod"), 1u);
    EXPECT_EQ(mServer.RequestCount(road.target), 1u) << mLog.All();
}

INSTANTIATE_TEST_SUITE_P(Endings, BackToLoginTest, ::testing::ValuesIn(BackToLoginCases()),
                         [](const ::testing::TestParamInfo<BackToLoginCase>& info) { return info.param.name; });

// Menu command 1001 in login mode: while the game has not said "logindone"
// the game page is reloaded in a new browser (the location switch with
// restart), which leaves the frame pages: the next turn is the web stage.
TEST_F(RunLoopRefreshTest, LoginModeRefreshReloadsTheGamePageInTheWebStage) {
    WebWindow* login = UseLoginMode(FrameWindow::_TYPE_PAINTED, WebWindow::_TYPE_CHILD);
    ASSERT_NE(login, nullptr);
    const std::string gameUrl = mServer.Url("/game/play");
    LauncherState& state = GetLauncherState();
    int phase = 0;
    size_t rendersBefore = 0;
    mOnIdle = [&] {
        if (phase == 0 && login->mReady && state.mLauncherWindowShown) {
            navigate(*login, Text(gameUrl));
            phase = 1;
        } else if (phase == 1 && CountCalls("render") >= 2) {
            Refresh();
            // A second click before the next tick is the same refresh.
            Refresh();
            rendersBefore = CountCalls("render");
            phase = 2;
        } else if (phase == 2 && CountCalls("create") == 2 && CountCalls("render") >= rendersBefore + 2) {
            WebWindow* page = pageManager().mainPage();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(pageManager().gamePage(), page);
            EXPECT_EQ(ui::GetParent(page->mHwnd), Main());
            EXPECT_TRUE(ui::IsWindowVisible(Main()));
            EXPECT_FALSE(ui::IsWindowVisible(LauncherWindow()));
            Leave();
            phase = 3;
        }
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(phase, 3);
    EXPECT_EQ(mLog.Matching("[MC] Refresh " + gameUrl).size(), 1u) << mLog.All();
    EXPECT_EQ(mLog.Matching("[MC] Switch location to: " + gameUrl + ", restart 1").size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] Show frame window,").size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] Show web window").size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] Show game window, game stage 2, mc type 1").size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] Show game window, game stage 2, mc type 0").size(), 1u);
    EXPECT_EQ(CountCalls("delete"), 2u);
    EXPECT_EQ(mServer.RequestCount("/game/play"), 2u);
    EXPECT_EQ(mServer.RequestCount("/kavex3d.lod"), 1u);
}

// Refresh (1001) before "logindone" reloads the game page in a fresh
// browser inside the main window; closing the game afterwards brings the
// server list back over the launcher window at the place the script gave
// the login page, for this game and for the next one, as it does without a
// refresh.
TEST_F(RunLoopRefreshTest, AfterARefreshClosingTheGameBringsTheServerListBackInItsPlace) {
    WebWindow* login = UseLoginMode(FrameWindow::_TYPE_LAYERED, WebWindow::_TYPE_POPUP);
    ASSERT_NE(login, nullptr);
    const std::string gameUrl = mServer.Url("/game/play");
    const std::string serversUrl = mServer.Url("/frame/servers");
    mServer.Serve("/frame/servers", "<html><body>servers</body></html>");
    webHostSettings().mExitUrl = Text(serversUrl);
    LauncherState& state = GetLauncherState();
    int phase = 0;
    size_t rendersBefore = 0;
    int serverListsSeen = 0;
    // The page over the launcher window, placed as addLoginPage(10, 10, 300, 200) asked.
    auto expectServerListInTheLauncher = [&](WebWindow* page) {
        ++serverListsSeen;
        FrameWindow* launcher = frameWindowTable().Get(0);
        EXPECT_EQ(pageManager().gamePage(), page);
        EXPECT_TRUE(ui::IsWindowVisible(LauncherWindow()));
        EXPECT_FALSE(ui::IsWindowVisible(Main()));
        EXPECT_EQ(ui::GetParent(page->mHwnd), nullptr);
        EXPECT_EQ(ui::GetStyle(page->mHwnd) & ui::WS_POPUP, ui::WS_POPUP);
        EXPECT_EQ(launcher->mAttachedWindow, page->mHwnd);
        EXPECT_EQ(page->mType, WebWindow::_TYPE_POPUP);
        EXPECT_EQ(launcher->mAttachedX, 10);
        EXPECT_EQ(launcher->mAttachedY, 10);
        EXPECT_EQ(launcher->mAttachedWidth, 300);
        EXPECT_EQ(launcher->mAttachedHeight, 200);
        ui::RECT launcherRect, pageRect;
        ui::GetWindowRect(LauncherWindow(), &launcherRect);
        ui::GetWindowRect(page->mHwnd, &pageRect);
        EXPECT_EQ(pageRect.left, launcherRect.left + 10);
        EXPECT_EQ(pageRect.top, launcherRect.top + 10);
        EXPECT_EQ(pageRect.Width(), 300);
        EXPECT_EQ(pageRect.Height(), 200);
    };
    auto closeTheGame = [] { menuCommandHandler(_CMD_CLOSE, String(), String()); };
    mOnIdle = [&] {
        WebWindow* page = pageManager().mainPage();
        if (phase == 0 && login->mReady && state.mLauncherWindowShown) {
            navigate(*login, Text(gameUrl));
            phase = 1;
        } else if (phase == 1 && CountCalls("render") >= 2) {
            Refresh();
            rendersBefore = CountCalls("render");
            phase = 2;
        } else if (phase == 2 && CountCalls("create") == 2 && CountCalls("render") >= rendersBefore + 2) {
            closeTheGame();
            phase = 3;
        } else if ((phase == 3 || phase == 5) && page != nullptr && state.mLauncherWindowShown && page->mReady &&
                   ui::IsWindowVisible(page->mHwnd) && locationUrl(*page).ToUtf8() == serversUrl) {
            expectServerListInTheLauncher(page);
            if (phase == 5) {
                Leave();
                phase = 6;
                return;
            }
            rendersBefore = CountCalls("render");
            navigate(*page, Text(gameUrl)); // the next game
            phase = 4;
        } else if (phase == 4 && CountCalls("render") >= rendersBefore + 2) {
            closeTheGame();
            phase = 5;
        }
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(phase, 6);
    EXPECT_EQ(serverListsSeen, 2);
    EXPECT_EQ(mLog.Matching("[MC] Switch location to: " + gameUrl + ", restart 1").size(), 1u);
    EXPECT_EQ(CountCalls("create"), 3u);
}

// Once the game said "logindone", 1001 is the game's own refresh (message
// 1091), once per game tick; a stage that ends forgets "logindone", so the
// next 1001 reloads the page again.
TEST_F(RunLoopRefreshTest, RefreshTalksToTheGameUntilTheStageEnds) {
    WebWindow* login = UseLoginMode(FrameWindow::_TYPE_PAINTED, WebWindow::_TYPE_CHILD);
    ASSERT_NE(login, nullptr);
    const std::string gameUrl = mServer.Url("/game/play");
    LauncherState& state = GetLauncherState();
    int phase = 0;
    size_t rendersBefore = 0;
    mOnIdle = [&] {
        if (phase == 0 && login->mReady && state.mLauncherWindowShown) {
            navigate(*login, Text(gameUrl));
            phase = 1;
        } else if (phase == 1 && CountCalls("render") >= 2) {
            LoginDone();
            Refresh();
            Refresh(); // before the next tick: ignored
            EXPECT_EQ(CountCalls("message 1091 1 0"), 1u);
            phase = 2;
        } else if (phase == 2) {
            Refresh(); // after a tick: passed on again
            EXPECT_EQ(CountCalls("message 1091 1 0"), 2u);
            EXPECT_EQ(CountCalls("delete"), 0u);
            // The game sends the player to the game page again: the stage ends.
            Invoke(Main(), u"refresh", {Variable(Text(gameUrl))});
            rendersBefore = CountCalls("render");
            phase = 3;
        } else if (phase == 3 && CountCalls("create") == 2 && CountCalls("render") >= rendersBefore + 2) {
            // "logindone" went with the stage: the page is reloaded again.
            EXPECT_FALSE(webHostSettings().mLoginDone);
            Refresh();
            EXPECT_EQ(CountCalls("message 1091"), 2u);
            Leave();
            phase = 4;
        }
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(phase, 4);
    EXPECT_EQ(mLog.Matching("[MC] Send msg to game, 1091, 1, 0").size(), 2u);
    EXPECT_EQ(mLog.Matching("[MC] Refresh " + gameUrl).size(), 1u) << mLog.All();
    // The page command leaves the page where it is: the web stage shows it.
    EXPECT_EQ(mLog.Matching("[MC] Switch location to: " + gameUrl + ", restart 0").size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] Show web window").size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] Show game window, game stage 2, mc type 0").size(), 1u);
    EXPECT_EQ(pageManager().gamePage(), nullptr); // the reload with restart forgot it
}

// In loader mode there are no pages to switch: a page command "refresh", a
// log-off and the kick function end the stage, and the next turn starts the
// loader stage again.
struct LoaderEndingCase {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> trigger;
    const char* logLine;
};

void PrintTo(const LoaderEndingCase& ending, std::ostream* out) { *out << ending.name; }

class LoaderModeEndingTest : public RunLoopRefreshTest, public ::testing::WithParamInterface<LoaderEndingCase> {};

std::vector<LoaderEndingCase> LoaderEndingCases() {
    auto main = [] { return GetLauncherState().mMainWindow.mHwnd; };
    return {
        {"PageRefreshCommand", [] {},
         [main] { Invoke(main(), u"refresh", {Variable(String(u"http://127.0.0.1:9/again"))}); },
         "[MC] Switch location to: http://127.0.0.1:9/again, restart 0"},
        {"LogOff", [] { webHostSettings().mLogoffUrl = u"http://127.0.0.1:9/logoff"; },
         [main] { ui::SendMessage(main(), MSG_LOGOFF, 0, 0); }, "[MC] Logoff to http://127.0.0.1:9/logoff"},
        {"KickFunction",
         [] {
             webHostSettings().mKickFunction = u"kickout";
             webHostSettings().mServerLogoutUrl = u"http://127.0.0.1:9/out";
         },
         [main] { Invoke(main(), u"kickout"); }, "[MC] Logoff to http://127.0.0.1:9/out"},
    };
}

TEST_P(LoaderModeEndingTest, TheNextTurnStartsTheLoaderAgain) {
    const LoaderEndingCase& ending = GetParam();
    UseLoaderMode();
    ending.prepare();
    LauncherState& state = GetLauncherState();
    int phase = 0;
    size_t rendersBefore = 0;
    mOnIdle = [&] {
        if (phase == 0 && CountCalls("render") >= 2) {
            LoginDone();
            ending.trigger();
            rendersBefore = CountCalls("render");
            phase = 1;
        } else if (phase == 1 && CountCalls("create") == 2 && CountCalls("render") >= rendersBefore + 2 &&
                   mServer.RequestCount("/s") >= 2) {
            EXPECT_FALSE(webHostSettings().mLoginDone);
            EXPECT_NE(RenderWindow(), nullptr);
            EXPECT_EQ(ui::GetParent(RenderWindow()), Main());
            EXPECT_EQ(state.mMode, _MODE_LOADER_AT_ONCE);
            Leave();
            phase = 2;
        }
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(mLog.Matching(ending.logLine).size(), 1u) << mLog.All();
    EXPECT_EQ(mLog.Matching("[MC] Show game window, game stage 0, mc type 2").size(), 2u);
    std::vector<std::string> lifecycle, creates;
    for (const std::string& call : Calls()) {
        if (call.rfind("create", 0) == 0) creates.push_back(call);
        if (call.rfind("create", 0) == 0 || call.rfind("setup", 0) == 0 || call == "delete")
            lifecycle.push_back(call.rfind("create", 0) == 0 ? "create" : call);
    }
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"create", "setup server=s1", "delete", "create",
                                                   "setup server=s1", "delete"}));
    // Each stage made its own render window (the loader gets its native id).
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_NE(creates[0], creates[1]);
    // One start report per start of the loader work.
    EXPECT_EQ(mServer.RequestCount("/s"), 2u);
    ExpectStageCleanedUp();
    EXPECT_EQ(RenderWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Endings, LoaderModeEndingTest, ::testing::ValuesIn(LoaderEndingCases()),
                         [](const ::testing::TestParamInfo<LoaderEndingCase>& info) { return info.param.name; });

// Menu command 1001 in loader mode restarts the loader inside the running
// stage, once per game tick; the stage does not end.
TEST_F(RunLoopRefreshTest, LoaderModeRefreshRestartsTheLoaderInTheSameStage) {
    UseLoaderMode();
    int phase = 0;
    ui::HWND renderBefore = nullptr;
    size_t rendersBefore = 0;
    mOnIdle = [&] {
        if (phase == 0 && CountCalls("render") >= 2) {
            renderBefore = RenderWindow();
            Refresh();
            Refresh(); // before the next tick: ignored
            EXPECT_EQ(CountCalls("create"), 2u);
            EXPECT_EQ(CountCalls("delete"), 1u);
            rendersBefore = CountCalls("render");
            phase = 1;
        } else if (phase == 1 && CountCalls("render") >= rendersBefore + 2) {
            EXPECT_EQ(RenderWindow(), renderBefore);
            EXPECT_TRUE(GetLoaderState().IsLoaded());
            // The same render window: the restart created the loader on it again.
            std::vector<std::string> creates;
            for (const std::string& call : Calls())
                if (call.rfind("create", 0) == 0) creates.push_back(call);
            ASSERT_EQ(creates.size(), 2u);
            EXPECT_EQ(creates[0], creates[1]);
            Leave();
            phase = 2;
        }
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(mLog.Matching("[MC] Refresh, re-initializing").size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] Show game window").size(), 1u);
    EXPECT_EQ(CountCalls("setup server=s1"), 2u);
    EXPECT_EQ(Calls().back(), "delete");
}

// A log-off without any address and a "refresh" without an argument list do
// nothing: the game goes on in the same stage.
TEST_F(RunLoopRefreshTest, EndingsWithoutATargetLeaveTheStageRunning) {
    UseLoaderMode();
    int phase = 0;
    size_t rendersBefore = 0;
    mOnIdle = [&] {
        if (phase == 0 && CountCalls("render") >= 2) {
            ui::SendMessage(Main(), MSG_LOGOFF, 0, 0);
            Invoke(Main(), u"refresh", {}, false);
            rendersBefore = CountCalls("render");
            phase = 1;
        } else if (phase == 1 && CountCalls("render") >= rendersBefore + 3) {
            Leave();
            phase = 2;
        }
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(phase, 2);
    EXPECT_TRUE(mLog.Matching("[MC] Logoff to").empty());
    EXPECT_TRUE(mLog.Matching("[MC] Switch location").empty());
    EXPECT_EQ(mLog.Matching("[MC] Show game window").size(), 1u);
    EXPECT_EQ(CountCalls("create"), 1u);
}

} // namespace
} // namespace kavex::runloop_test
