// The fixture of the run loop tests: the simulated desktop with the headless
// web engine, loopback servers for the operator's pages, the loader file, the
// blacklist and the statistics endpoint, and the test loader, which records
// every call the program makes into it.
//
// The stage loop runs for real; the test acts from the pump's idle rest (the
// player logging in, the player leaving), and a deadline there plus a
// watchdog thread turn a loop that never ends into a failure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../transfer/LogCapture.h"
#include "common/Digest.h"
#include "common/Variable.h"
#include "launcher/loader/LoaderState.h"
#include "launcher/runloop/RunLoop.h"
#include "launcher/services/Statistics.h"
#include "launcher/state/LauncherState.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebEngineHost.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MessagePump.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"
#include "ui/MessageLoop.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"
#include "ui/headless/HeadlessWebEngine.h"

namespace kavex::runloop_test {

namespace fs = std::filesystem;
using test::ScriptedHttpServer;

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::unique_ptr<ui::IWebEngine> MakeHeadlessEngine() {
    auto engine = std::make_unique<ui::HeadlessWebEngine>();
    engine->SetWakeFunction(&ui::WakeUiThread);
    return engine;
}

// A stage loop that never returns fails the run instead of hanging it.
class LoopWatchdog : public test::Watchdog {
public:
    explicit LoopWatchdog(std::chrono::seconds limit) : test::Watchdog(limit, "the stage loop") {}
};

// Sends _WM_INVOKE to the main window as the game does; returns the result.
inline Variable Invoke(ui::HWND main, const char16_t* command, std::vector<Variable> arguments = {},
                       bool withList = true) {
    InvokeArguments list;
    list.mArguments.MakeArray(Variable::_TYPE_NONE, 0);
    for (Variable& argument : arguments) *list.mArguments.AppendElement() = argument;
    ui::SendMessage(main, _WM_INVOKE, ui::WPARAM(command), withList ? ui::LPARAM(&list) : 0);
    return list.mResult;
}

class RunLoopTest : public ::testing::Test {
protected:
    static inline RunLoopTest* sCurrent = nullptr;

    void SetUp() override {
        ASSERT_TRUE(mServer.IsRunning());
        mDesktop = ui::HeadlessBackend::Install();
        ResetLauncherState();
        webHostSettings() = WebHostSettings{};
        setWebEngineFactory(&MakeHeadlessEngine);
        ASSERT_TRUE(startWebEngine());

        mFolder = test::MakeTempDir("runloop");
        mSavedFolder = fs::current_path();
        fs::current_path(mFolder);
        mCalls = mFolder / "calls.log";
        setenv("KAVEX_TEST_LOADER_LOG", mCalls.c_str(), 1);
        unsetenv("KAVEX_TEST_LOADER_CREATE");
        unsetenv("KAVEX_TEST_LOADER_BLANK_UPDATES");
        Environment::Remove(_MICRO_CLIENT_VARIABLE);

        mLoaderBytes = ReadBytes(KAVEX_TEST_LOADER);
        ASSERT_FALSE(mLoaderBytes.empty());
        mLoaderDigest = DigestText(ComputeDigest(mLoaderBytes.data(), mLoaderBytes.size())).ToUtf8();
        LoaderTrust& trust = GetLoaderState().mTrust;
        trust.mAcceptedDigests = {ComputeDigest(mLoaderBytes.data(), mLoaderBytes.size())};
        trust.mBlacklistAddress = Text(mServer.Url("/dev/bl"));
        mServer.Serve("/dev/bl", "");
        mServer.Serve("/s", "");
        mServer.Serve("/tick", "");
        mServer.Serve("/kavex3d.lod", mLoaderBytes);
        mServer.Serve("/frame/login", "<html><body>login</body></html>");
        mSavedStatistics = statisticsAddress();
        setStatisticsAddress(Text(mServer.Url("/s")));

        LauncherState& state = GetLauncherState();
        state.mUseCurrentPath = true;
        // The data and install folder, as start-up would have chosen and entered it.
        state.mDataFolder = String::FromUtf8(mFolder.string());
        state.mInstallFolder = state.mDataFolder;
        state.mAppName = u"my game-1";
        state.mAppTimeout = 400;

        sCurrent = this;
        setMessagePumpSleep(&IdleRest);
        mDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    }

    void TearDown() override {
        setMessagePumpSleep(nullptr);
        sCurrent = nullptr;
        LauncherState& state = GetLauncherState();
        if (state.mMainWindow.mHwnd != nullptr) destroyMainWindow(state.mMainWindow);
        setCurrentMainWindow(nullptr);
        pageManager().destroyFloatingWindows();
        pageManager().destroyAllPages();
        destroyAllFrameWindows();
        stopWebEngine();
        setWebHostServices(nullptr);
        webHostSettings() = WebHostSettings{};
        setStatisticsAddress(mSavedStatistics);
        GetLoaderState().mTrust = LoaderTrust::FromBuildSettings();
        ResetLauncherState();
        ui::ResetWindowSystem();
        fs::current_path(mSavedFolder);
    }

    // Every idle rest of every pump: the test's next action, then the wait.
    static void IdleRest(uint32_t milliseconds) {
        RunLoopTest* self = sCurrent;
        if (self != nullptr) {
            if (std::chrono::steady_clock::now() > self->mDeadline) {
                if (!self->mTimedOut) ADD_FAILURE() << "the stage loop did not reach its end in time";
                self->mTimedOut = true;
                GetLauncherState().mRunState = _RUN_LEAVE_NOW;
                ui::PostQuitMessage(0);
            } else if (self->mOnIdle) {
                self->mOnIdle();
            }
        }
        // A quiet pump's long rest is cut short: what it would wait for is
        // the test's next action, which comes from here.
        ui::WaitMessage(milliseconds != 0 ? std::min<uint32_t>(milliseconds, 20) : 2);
    }

    void RunLoop() {
        LoopWatchdog watchdog(std::chrono::seconds(40));
        runStageLoop(GetLauncherState());
    }

    // The player leaves: what a confirmed exit does.
    static void Leave() {
        GetLauncherState().mRunState = _RUN_LEAVE_AFTER_STAGE;
        ui::PostQuitMessage(0);
    }

    static String Text(const std::string& utf8) { return String::FromUtf8(utf8); }

    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(mCalls);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    size_t CountCalls(const std::string& prefix) const {
        size_t count = 0;
        for (const std::string& call : Calls())
            if (call.rfind(prefix, 0) == 0) ++count;
        return count;
    }
    std::vector<std::string> StatisticsQueries(const std::string& path) const {
        std::vector<std::string> queries;
        for (const test::RecordedRequest& request : mServer.Requests(path)) queries.push_back(request.mQuery);
        return queries;
    }

    // A game page: its "param" elements, and a name that marks it quiet.
    std::string GamePage(const std::vector<std::pair<std::string, std::string>>& parameters) const {
        std::string html = "<html><body><object id=\"game\">";
        for (const auto& [name, value] : parameters)
            html += "<param name=\"" + name + "\" value=\"" + value + "\">";
        return html + "</object></body></html>";
    }
    std::vector<std::pair<std::string, std::string>> RemoteLoaderParameters() const {
        return {{"libmd5", mLoaderDigest},
                {"liburl", mServer.Url("/kavex3d.lod")},
                {"size", "5"},
                {"param1", "alpha"},
                {"other", "skipped"},
                {"param2", "beta"}};
    }
    void UseWebMode(const std::string& gamePath) {
        LauncherState& state = GetLauncherState();
        state.mMode = _MODE_WEB_GAME;
        state.mGameAddress = Text(mServer.Url(gamePath));
        webHostSettings().mQuietUrls = {u"/game/"};
    }
    // Mode 1: the launcher window (frame window 0) of the given type with
    // the login page of the given type over it, navigated to /frame/login;
    // /game/ pages are quiet and /frame/ pages the operator's own.
    WebWindow* UseLoginMode(int32_t launcherType, int32_t pageType) {
        if (!createFrameWindow(0, u"launcher", 100, 100, 400, 300, launcherType)) return nullptr;
        mServer.Serve("/game/play", GamePage(RemoteLoaderParameters()));
        GetLauncherState().mMode = _MODE_LAUNCHER_FIRST;
        webHostSettings().mQuietUrls = {u"/game/"};
        webHostSettings().mFrameUrls = {Text(mServer.Url("/frame/"))};
        WebWindow* login =
            pageManager().addLoginPage(10, 10, 300, 200, Text(mServer.Url("/frame/login")), pageType, true, 0);
        if (login != nullptr) navigate(*login, Text(mServer.Url("/frame/login")));
        return login;
    }
    // Mode 2: the test loader copied into the folder as the local loader.
    void UseLoaderMode() {
        fs::copy_file(KAVEX_TEST_LOADER, mFolder / "game.lod", fs::copy_options::overwrite_existing);
        LauncherState& state = GetLauncherState();
        state.mMode = _MODE_LOADER_AT_ONCE;
        state.mLoaderPath = Text((mFolder / "game.lod").string());
        state.mLoaderParameters = {u"server=s1"};
    }
    static ui::HWND LauncherWindow() {
        FrameWindow* launcher = frameWindowTable().Get(0);
        return launcher != nullptr ? launcher->mHwnd : nullptr;
    }
    static ui::HWND RenderWindow() { return runLoopState().mRenderWindow.mHwnd; }

    test::LogCapture mLog;
    ScriptedHttpServer mServer;
    ui::HeadlessBackend* mDesktop = nullptr;
    fs::path mFolder, mSavedFolder, mCalls;
    std::string mLoaderBytes, mLoaderDigest;
    String mSavedStatistics;
    std::function<void()> mOnIdle;
    std::chrono::steady_clock::time_point mDeadline;
    bool mTimedOut = false;
};

} // namespace kavex::runloop_test
