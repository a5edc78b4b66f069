// The run loop's stages on the simulated desktop with the headless web
// engine, loopback servers and the test loader (RunLoopFixture.h): the roads
// of the three modes to a running loader, the parameter wait, the channel
// report and the frame windows closed by their role.
#include <algorithm>
#include <thread>

#include "RunLoopFixture.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/MenuCommands.h"
#include "launcher/windows/TitleBarItem.h"

namespace kavex::runloop_test {
namespace {

TEST_F(RunLoopTest, LoaderModeStartsTheLoaderAtOnceInTheMainWindow) {
    fs::copy_file(KAVEX_TEST_LOADER, mFolder / "game.lod");
    LauncherState& state = GetLauncherState();
    state.mMode = _MODE_LOADER_AT_ONCE;
    state.mLoaderPath = Text((mFolder / "game.lod").string());
    state.mLoaderParameters = {u"server=s1", u"", u"user=a=b"};

    ui::HWND renderParent = nullptr;
    int phase = 0;
    ui::HWND other = nullptr;
    mOnIdle = [&] {
        ui::HWND render = runLoopState().mRenderWindow.mHwnd;
        if (render == nullptr || CountCalls("render") < 2) return;
        if (phase == 0) {
            renderParent = ui::GetParent(render);
            ui::SetFocus(render);
            phase = 1;
        } else if (phase == 1 && CountCalls("message 6 1") > 0) {
            // Another program's window takes the focus.
            ui::RegisterClass(u"RunLoopOther", 0, &ui::DefWindowProc);
            other = ui::CreateWindowEx(0, u"RunLoopOther", u"other", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 50, 50,
                                       nullptr);
            ui::SetFocus(other);
            phase = 2;
        } else if (phase == 2 && CountCalls("message 6 0") > 0) {
            if (mServer.RequestCount("/s") >= 1) {
                Leave();
                phase = 3;
            }
        }
    };
    RunLoop();

    EXPECT_EQ(phase, 3) << mLog.All();
    EXPECT_EQ(renderParent, state.mMainWindow.mHwnd);
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0].rfind("create ", 0), 0u);
    EXPECT_EQ(calls[1], "message 1104 1 0") << "the device scale";
    EXPECT_EQ(calls[2], "setup server=s1");
    EXPECT_EQ(calls[3], "setup user=a=b");
    EXPECT_EQ(calls.back(), "delete");
    EXPECT_EQ(state.mRunState, _RUN_LEAVE_AFTER_STAGE);
    EXPECT_EQ(runLoopState().mRenderWindow.mHwnd, nullptr);
    EXPECT_FALSE(GetLoaderState().IsLoaded());

    // One start report: the loader stage passes no name with useCurrentPath.
    const std::vector<std::string> reports = StatisticsQueries("/s");
    ASSERT_EQ(reports.size(), 1u) << mLog.All();
    // The recording server keeps the keys, not their order.
    for (const char* field : {"g=&", "p=p&", "v=10005&", "l=d&", "z=0", "m=0&", "o=0&"})
        EXPECT_NE(reports[0].find(field), std::string::npos) << field << " in " << reports[0];
    EXPECT_EQ(mLog.Matching("[MC] Show game window, game stage 0, mc type 2").size(), 1u);
}

TEST_F(RunLoopTest, WebModeTakesTheParametersAndDownloadsTheLoader) {
    // The page gives the tick address among its parameters.
    std::vector<std::pair<std::string, std::string>> parameters = RemoteLoaderParameters();
    parameters.insert(parameters.begin() + 3, {"tickurl", mServer.Url("/tick?id=7")});
    mServer.Serve("/game/play", GamePage(parameters));
    UseWebMode("/game/play");
    Environment::SetText(_MICRO_CLIENT_VARIABLE, u"00000001");

    mOnIdle = [&] {
        if (CountCalls("render") >= 3 && mServer.RequestCount("/tick") >= 2 && mServer.RequestCount("/s") >= 1)
            Leave();
    };
    RunLoop();
    Environment::Remove(_MICRO_CLIENT_VARIABLE);

    EXPECT_FALSE(mTimedOut) << mLog.All();
    const std::vector<test::RecordedRequest> downloads = mServer.Requests("/kavex3d.lod");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].mQuery, "pv=10005");
    EXPECT_EQ(mLog.Matching("[MC] Use remote loader: " + mServer.Url("/kavex3d.lod") + ", " + mLoaderDigest).size(),
              1u);
    // Only the "param" names and the tick address reach the loader.
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[1], "message 1104 1 0") << "the device scale";
    EXPECT_EQ(calls[2], "setup tickurl=" + mServer.Url("/tick?id=7"));
    EXPECT_EQ(calls[3], "setup param1=alpha");
    EXPECT_EQ(calls[4], "setup param2=beta");

    // Fire-and-forget pings may overtake each other on the way.
    std::vector<std::string> ticks = StatisticsQueries("/tick");
    std::sort(ticks.begin(), ticks.end());
    EXPECT_EQ(ticks, (std::vector<std::string>{"id=7&pf=0", "id=7&pf=1"}));
    const std::vector<std::string> reports = StatisticsQueries("/s");
    ASSERT_EQ(reports.size(), 1u);
    for (const char* field : {"g=my_game_1&", "p=m&", "v=10005&"})
        EXPECT_NE(reports[0].find(field), std::string::npos) << field << " in " << reports[0];
    EXPECT_EQ(GetLauncherState().mGameStage, 0);
}

TEST_F(RunLoopTest, CachedLoaderWithTheDigestIsNotFetchedAgain) {
    std::ofstream(mFolder / "kavex3d.lod", std::ios::binary) << mLoaderBytes;
    mServer.Serve("/game/play", GamePage(RemoteLoaderParameters()));
    UseWebMode("/game/play");
    GetLoaderState().AddParameter(u"tickurl", Text(mServer.Url("/tick?id=8")));

    mOnIdle = [&] {
        // The report is not waited for by the program; the test waits for it.
        if (CountCalls("render") >= 1 && mServer.RequestCount("/tick") >= 1) Leave();
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(mServer.RequestCount("/kavex3d.lod"), 0u);
    EXPECT_EQ(StatisticsQueries("/tick"), (std::vector<std::string>{"id=8&pf=2"}));
}

TEST_F(RunLoopTest, ParameterWaitReloadsAPageWithoutParameters) {
    // "libmd5" alone: two pairs, but no loader address.
    mServer.Serve("/game/wait", GamePage({{"libmd5", mLoaderDigest}, {"liburl", ""}}));
    UseWebMode("/game/wait");

    mOnIdle = [&] {
        if (mServer.RequestCount("/game/wait") >= 3) Leave();
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_GE(mLog.Matching("[MC] Timeout of getting game param, refresh " + mServer.Url("/game/wait")).size(), 2u);
    EXPECT_EQ(mServer.RequestCount("/kavex3d.lod"), 0u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RunLoopTest, ParameterWaitEndsOnAFramePage) {
    mServer.Serve("/frame/game/wait", GamePage({{"size", "5"}}));
    UseWebMode("/frame/game/wait");
    webHostSettings().mFrameUrls = {Text(mServer.Url("/frame/"))};

    LauncherState& state = GetLauncherState();
    bool sawWait = false;
    mOnIdle = [&] {
        if (state.mGameStage == 1) sawWait = true;
        if (sawWait && state.mGameStage == 0) Leave();
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(mLog.Matching("[MC] Timeout of getting game param").size(), 1u);
    EXPECT_EQ(mServer.RequestCount("/frame/game/wait"), 1u);
}

TEST_F(RunLoopTest, LoginModeGoesFromTheLoginPageToTheRunningLoader) {
    // The game page names its server and has a message as soon as its
    // document is ready, while it is still the login pop-up.
    std::string game = GamePage(RemoteLoaderParameters());
    game.insert(game.find("</body>"), "<script type=\"text/x-kavex-external\">getGsName(\"S1 青龙\"); "
                                      "getNewMsg()</script>");
    mServer.Serve("/game/play", game);
    ASSERT_TRUE(createFrameWindow(0, u"launcher", 100, 100, 400, 300, FrameWindow::_TYPE_PAINTED));
    LauncherState& state = GetLauncherState();
    state.mMode = _MODE_LAUNCHER_FIRST;
    webHostSettings().mQuietUrls = {u"/game/"};
    webHostSettings().mFrameUrls = {Text(mServer.Url("/frame/"))};
    WebWindow* login = pageManager().addLoginPage(10, 10, 300, 200, Text(mServer.Url("/frame/login")),
                                                  WebWindow::_TYPE_POPUP, true, 0);
    ASSERT_NE(login, nullptr);
    navigate(*login, Text(mServer.Url("/frame/login")));

    bool loggedIn = false;
    bool launcherStage = false;
    mOnIdle = [&] {
        if (!loggedIn && login->mReady && state.mLauncherWindowShown) {
            // The player logs in; the operator's page sends the browser on to the game.
            launcherStage = true;
            navigate(*login, Text(mServer.Url("/game/play")));
            loggedIn = true;
        }
        if (CountCalls("render") >= 2) Leave();
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_TRUE(launcherStage);
    EXPECT_EQ(mLog.Matching("[MC] Found game url, " + mServer.Url("/game/play")).size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] No game window, continue loop main window.").size(), 1u);
    EXPECT_EQ(mLog.Matching("[MC] Show game window, game stage 2, mc type 1").size(), 1u);
    EXPECT_EQ(CountCalls("setup param1=alpha"), 1u);
    EXPECT_EQ(Calls().back(), "delete");
    // Those calls reached the main window once the page moved into it.
    EXPECT_EQ(mLog.Matching("[MC] Got gs name: S1 青龙").size(), 1u) << mLog.All();
    EXPECT_EQ(mLog.Matching("[MC] Got new message").size(), 1u);
    // The game page went back over the launcher window, hidden.
    EXPECT_EQ(pageManager().gamePage(), login);
    EXPECT_FALSE(ui::IsWindowVisible(login->mHwnd));
    EXPECT_FALSE(webHostSettings().mGameUrlFound);
}

// The operator of these tests: its information server answers for server 2
// of two, with the player's name, a logout address and an IM page, and the
// launcher names the members to read as the default script does.
class ServerInformationTest : public RunLoopTest {
protected:
    void ServeServerInformation() {
        // A server list, once read, is kept for the program's life; each test
        // starts with its own operator's.
        runLoopState().mDownloads.mInfo = ServerInfo();
        webHostSettings().mServers.clear();
        webHostSettings().mCurrentServer = String();
        mServer.Serve("/game/play", GamePage(RemoteLoaderParameters()));
        mServer.Serve("/im", "<html><body>im</body></html>");
        mServer.Serve("/info", "{\"status\":\"ok\",\"data\":{\"user_name\":\"\\u6e38\\u5ba2 Guest\","
                               "\"logout_url\":\"" + mServer.Url("/frame/logout") + "\",\"server_name\":\"S2 \\u767d\\u864e\","
                               "\"gsurl\":\"" + mServer.Url("/im") + "\"},\"servers\":["
                               "{\"server_name\":\"S1 \\u9752\\u9f99\",\"server_url\":\"" + mServer.Url("/game/play?sid=1") + "\"},"
                               "{\"server_name\":\"S2 \\u767d\\u864e\",\"server_url\":\"" + mServer.Url("/game/play?sid=2") + "\"}]}");
        LauncherState& state = GetLauncherState();
        state.mInfoServer.mUrlTemplate = Text(mServer.Url("/info?sid={sid}"));
        state.mInfoServer.mIdKey = u"sid";
        state.mInfoServer.mStatusKey = u"status";
        state.mInfoServer.mSuccessValue = u"ok";
        state.mMenuBindings[0] = u"user_name";
        state.mMenuBindings[1] = u"logout_url";
        state.mMenuBindings[2] = u"server_name";
        state.mMenuBindings[3] = u"server_name";
        state.mMenuBindings[5] = u"server_url";
        state.mMenuBindings[6] = u"gsurl";
        MainWindow& main = state.mMainWindow;
        addTitleBarItem(main, false, 1015, 2, u"", u"", u"", u"", 0, u"", 2, u"", u"");
        addTitleBarItem(main, false, 1014, 3, u"drop01.png", u"drop02.png", u"", u"", 0, u"", 0, u"", u"");
        addTitleBarItem(main, true, 1012, 7, u"", u"", u"", u"", 0, u"VIP", 2, u"", u"");
    }
};

// The server information of a valid login shows: the player's name in the
// user item, the current server in the drop-down item and the server list
// in the drop-down window, and the IM item with its page loaded hidden.
TEST_F(ServerInformationTest, ShowsTheUserTheServersAndTheImPage) {
    ServeServerInformation();
    UseWebMode("/game/play?sid=2");
    MainWindow& main = GetLauncherState().mMainWindow;
    ASSERT_TRUE(createFrameWindow(1, u"servers", 0, 0, 200, 100, FrameWindow::_TYPE_PAINTED));
    ASSERT_TRUE(addComboBox(0, 10, 10, 150, 200, u"", 0, 12, 0, 1));

    bool seen = false;
    mOnIdle = [&] {
        if (seen || findTitleBarItem(main, 1015)->showMask != 255 || pageManager().imWindow() == nullptr) return;
        seen = true;
        // What the player sees while the game runs.
        const TitleBarItem* user = findTitleBarItem(main, 1015);
        EXPECT_EQ(user->text.ToUtf8(), "游客 Guest");
        EXPECT_EQ(user->url.ToUtf8(), mServer.Url("/frame/logout"));
        EXPECT_EQ(findTitleBarItem(main, 1014)->text.ToUtf8(), "S2 白虎");
        EXPECT_EQ(findTitleBarItem(main, 1014)->showMask, 255);
        EXPECT_EQ(findTitleBarItem(main, 1012)->url.ToUtf8(), mServer.Url("/im"));
        EXPECT_EQ(findTitleBarItem(main, 1012)->showMask, 255);
        EXPECT_FALSE(ui::IsWindowVisible(pageManager().imWindow()->mHwnd)) << "loaded hidden until the first click";
        ui::HWND list = comboBoxControl(1, 0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(ui::SendMessage(list, ui::CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(ui::SendMessage(list, ui::CB_GETCURSEL, 0, 0), 1);
        Leave();
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_TRUE(seen);
    EXPECT_EQ(mServer.Requests("/info")[0].mQuery, "sid=2");
}

std::string ListEntry(ui::HWND list, int index) {
    std::u16string text(size_t(ui::SendMessage(list, ui::CB_GETLBTEXTLEN, ui::WPARAM(index), 0)) + 1, u'\0');
    ui::SendMessage(list, ui::CB_GETLBTEXT, ui::WPARAM(index), reinterpret_cast<ui::LPARAM>(text.data()));
    text.resize(text.size() - 1);
    return String(text).ToUtf8();
}

// The player clicks the server drop-down in the menu bar: the server list
// (frame window 1, laid out as the default script lays it out) opens under
// it with the current server named and every listed server to choose from;
// picking another server and confirming (the list's button sends MSG_CS for
// frame 1, list 0) plays that server's page and closes the list.
TEST_F(ServerInformationTest, TheDropDownOpensTheServerListAndPickingAServerPlaysIt) {
    ServeServerInformation();
    UseWebMode("/game/play?sid=2");
    MainWindow& main = GetLauncherState().mMainWindow;
    ASSERT_TRUE(createFrameWindow(1, u"选择服务器", 0, 0, 260, 150, FrameWindow::_TYPE_TOOL));
    ASSERT_TRUE(addLabel(0, 100, 34, 144, 22, u"", u"黑体", 0xFFF064, 14, 0, 1));
    ASSERT_TRUE(addComboBox(0, 16, 64, 228, 200, u"黑体", 0xFFF064, 14, 0xFFFF00, 1));
    FrameWindow* frame = frameWindowTable().Get(1);
    ASSERT_FALSE(ui::IsWindowVisible(frame->mHwnd));
    // Without the server information the drop-down is there but hidden.
    EXPECT_NE(findTitleBarItem(main, _CMD_DROP_DOWN)->showMask, 255);

    int phase = 0;
    std::optional<ui::RECT> item;
    mOnIdle = [&] {
        if (phase == 0) {
            if (findTitleBarItem(main, 1014)->showMask != 255 || ui::SendMessage(comboBoxControl(1, 0), ui::CB_GETCOUNT, 0, 0) == 0)
                return;
            EXPECT_FALSE(ui::IsWindowVisible(frame->mHwnd));
            item = titleBarItemScreenRect(main, 1014);
            ASSERT_TRUE(item.has_value());
            // What a click on the drop-down item runs (the simulated desktop
            // draws no menu bar to click into).
            menuCommandHandler(_CMD_DROP_DOWN, String(), String());
            phase = 1;
        } else if (phase == 1) {
            ASSERT_TRUE(ui::IsWindowVisible(frame->mHwnd)) << "the drop-down opens the server list";
            ui::RECT place{};
            ui::GetWindowRect(frame->mHwnd, &place);
            EXPECT_EQ(place.right, item->right);
            // Below the item, and never above the work area (this main
            // window draws no title band, so the item lies above the screen).
            EXPECT_EQ(place.top, std::max(item->bottom, ui::GetWorkArea(frame->mHwnd).top));
            EXPECT_EQ(frame->mLabels[0].mText.ToUtf8(), "S2 白虎");
            ui::HWND list = comboBoxControl(1, 0);
            ASSERT_EQ(ui::SendMessage(list, ui::CB_GETCOUNT, 0, 0), 2);
            EXPECT_EQ(ListEntry(list, 0), "S1 青龙");
            EXPECT_EQ(ListEntry(list, 1), "S2 白虎");
            EXPECT_EQ(ui::SendMessage(list, ui::CB_GETCURSEL, 0, 0), 1);
            // The player picks S1 and confirms.
            ui::SendMessage(list, ui::CB_SETCURSEL, 0, 0);
            ui::SendMessage(main.mHwnd, MSG_CS, 1, 0);
            phase = 2;
        } else if (phase == 2 && !mServer.Requests("/info").empty() && mServer.Requests("/info").back().mQuery == "sid=1") {
            Leave();
        }
    };
    RunLoop();

    EXPECT_FALSE(mTimedOut) << mLog.All();
    EXPECT_EQ(phase, 2) << "the list opened and a server was picked";
    EXPECT_EQ(mLog.Matching("[MC] Change server to S1 青龙").size(), 1u) << mLog.All();
    EXPECT_FALSE(ui::IsWindowVisible(frame->mHwnd)) << "the list closes once a server is chosen";
    EXPECT_EQ(webHostSettings().mCurrentServer.ToUtf8(), "S1 青龙");
    std::vector<std::string> played;
    for (const auto& request : mServer.Requests("/game/play")) played.push_back(request.mQuery);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back(), "sid=1");
}

TEST_F(RunLoopTest, ChannelReportIsOneGetThatNobodyWaitsFor) {
    LauncherState& state = GetLauncherState();
    sendChannelReport(state);
    EXPECT_TRUE(mLog.Matching("[MC] Report to url").empty());

    mServer.Serve("/channel", "ignored");
    state.mReportAddress = Text(mServer.Url("/channel?c=42"));
    sendChannelReport(state);
    EXPECT_EQ(mLog.Matching("[MC] Report to url " + mServer.Url("/channel?c=42")).size(), 1u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pendingChannelReports() > 0 && std::chrono::steady_clock::now() < end) {
        pumpChannelReport();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(pendingChannelReports(), 0u);
    ASSERT_EQ(mServer.RequestCount("/channel"), 1u);
    EXPECT_EQ(mServer.Requests("/channel")[0].mQuery, "c=42");
}

TEST_F(RunLoopTest, ClosingFrameWindowsByTheirRole) {
    for (int32_t id : {1, 5})
        ASSERT_TRUE(createFrameWindow(id, u"frame", 0, 0, 100, 100, FrameWindow::_TYPE_PAINTED));
    FrameWindow* list = frameWindowTable().Get(1);
    FrameWindow* progress = frameWindowTable().Get(5);
    ui::ShowWindow(list->mHwnd, ui::SW_SHOW);

    EXPECT_TRUE(frameMessageHook(ui::WM_CLOSE, 0, 0, list));
    EXPECT_FALSE(ui::IsWindowVisible(list->mHwnd));
    EXPECT_EQ(GetLauncherState().mRunState, _RUN_RUNNING);

    EXPECT_TRUE(frameMessageHook(ui::WM_CLOSE, 0, 0, progress));
    EXPECT_EQ(GetLauncherState().mRunState, _RUN_LEAVE_NOW);
    EXPECT_TRUE(ui::DrainMessages(1000, 1000).quit);
    EXPECT_FALSE(frameMessageHook(ui::WM_MOUSEMOVE, 0, 0, list));
}

} // namespace
} // namespace kavex::runloop_test
