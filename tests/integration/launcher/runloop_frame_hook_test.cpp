// The frame message hook, which every frame window offers each
// message first: the prompt's answer (MSG_CONFIRM) and what each pending
// confirmation runs, the plug-in prompt's answer (MSG_SETUPPLUGIN), the rule
// that hides the main window beside the launcher window, and the hall
// program, started only when the build's trusted signer signed it.
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "RunLoopFixture.h"
#include "launcher/install/PluginSetup.h"
#include "launcher/runloop/GameStage.h"
#include "launcher/runloop/RunLoopServices.h"
#include "launcher/startup/StartupHooks.h"
#include "launcher/windows/BossKey.h"
#include "launcher/windows/MainWindow.h"
#include "launcher/windows/MenuCommands.h"
#include "platform/Signature.h"

namespace kavex::runloop_test {
namespace {

constexpr int32_t _PROMPT_FRAME = 3;

enum class Signer { None, Demo, Other };

const char* SignerName(Signer signer) {
    switch (signer) {
    case Signer::Demo: return "the demo signer";
    case Signer::Other: return "a signer the build does not accept";
    default: return "nobody";
    }
}

class FrameHookTest : public RunLoopTest {
protected:
    void SetUp() override {
        RunLoopTest::SetUp();
        // What start-up and the run loop install before any frame window
        // gets a message.
        installRunLoopServices();
        installStartupHooks(GetLauncherState());
        GetLauncherState().mDataFolder = Text(mFolder.string());
        for (int32_t id : {0, 3, 4, 5})
            ASSERT_TRUE(createFrameWindow(id, u"frame", 0, 0, 200, 150, FrameWindow::_TYPE_PAINTED));
    }
    void TearDown() override {
        // A hall download a case left running ends with the test.
        runLoopState().mHall.DestroyWorker();
        runLoopState().mHallFile = String();
        setMenuCommandHooks(MenuCommandHooks{});
        setBossKeyHooks(BossKeyHooks{});
        setMainWindowChromeHooks(MainWindowChromeHooks{});
        setMessagePumpKeyFilter(nullptr);
        RunLoopTest::TearDown();
    }

    static FrameWindow* Frame(int32_t id) { return frameWindowTable().Get(id); }
    static void Show(int32_t id) { ui::ShowWindow(Frame(id)->mHwnd, ui::SW_SHOW); }
    static bool Visible(int32_t id) { return ui::IsWindowVisible(Frame(id)->mHwnd); }

    // Handles messages (web engine events included) until the condition
    // holds or the time is up; a quit message taken on the way is reported.
    bool PumpUntil(const std::function<bool()>& condition, int limitMs = 5000, bool* quit = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            const ui::DrainResult drained = ui::DrainMessages(1000, 100);
            if (drained.quit && quit != nullptr) *quit = true;
            ui::WaitMessage(5);
        }
        return true;
    }
    static bool QuitPosted() {
        ui::MSG message{};
        bool quit = false;
        while (ui::PeekMessage(&message, nullptr, 0, 0, ui::PM_REMOVE)) quit = quit || message.message == ui::WM_QUIT;
        return quit;
    }

    // A shell script that writes its arguments, one a line, into `marker`;
    // signed as asked.
    fs::path Program(const std::string& name, const fs::path& marker, Signer signer) {
        const fs::path plain = mFolder / (name + ".plain");
        std::ofstream(plain, std::ios::binary)
            << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << marker.string() << "'\nexit 0\n";
        const fs::path out = mFolder / name;
        if (signer == Signer::None) {
            fs::copy_file(plain, out, fs::copy_options::overwrite_existing);
        } else {
            const bool demo = signer == Signer::Demo;
            EXPECT_TRUE(SignFile(Text(plain.string()), Text(demo ? KAVEX_DEMO_SIGNER_KEY : KAVEX_OTHER_SIGNER_KEY),
                                 Text(demo ? KAVEX_DEMO_SIGNER_CERT : KAVEX_OTHER_SIGNER_CERT), Text(out.string())));
        }
        fs::permissions(out, fs::perms::owner_exec, fs::perm_options::add);
        return out;
    }
    // Waits for a started program's mark; empty when none came.
    static std::string WaitForMark(const fs::path& marker, int limitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(marker)) {
                // The script may still be writing.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return ReadBytes(marker);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    }
};

// MSG_CONFIRM: the prompt (frame window 3) goes away and the pending
// confirmation runs once; the message then goes on to the stray-window rule,
// so the hook reports it unhandled.
struct ConfirmCase {
    const char* name;
    int32_t pending;
};

void PrintTo(const ConfirmCase& confirm, std::ostream* out) { *out << confirm.name; }

class ConfirmTest : public FrameHookTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmTest, HidesThePromptAndRunsThePendingConfirmation) {
    const ConfirmCase& confirm = GetParam();
    LauncherState& state = GetLauncherState();
    WebHostSettings& web = webHostSettings();

    // What each confirmation acts on: the cache files, and a visible page.
    for (const char* name : {"kavexsetup", "kavex3d.kob", "kavex3d.lod"})
        std::ofstream(mFolder / name) << "cached";
    Show(0);
    WebWindow* page =
        pageManager().addLoginPage(10, 10, 100, 80, Text(mServer.Url("/frame/login")), WebWindow::_TYPE_CHILD, true, 0);
    ASSERT_NE(page, nullptr);
    navigate(*page, Text(mServer.Url("/frame/login")));
    ASSERT_TRUE(PumpUntil([&] { return page->mReady; }));
    showWebPage(*page);
    ASSERT_TRUE(ui::IsWindowVisible(page->mHwnd));
    ASSERT_FALSE(QuitPosted());

    Show(_PROMPT_FRAME);
    web.mPendingConfirmation = confirm.pending;
    EXPECT_FALSE(frameMessageHook(MSG_CONFIRM, _PROMPT_FRAME, 0, Frame(0)));
    // After a clean the prompt comes back to tell what went, asking nothing.
    EXPECT_EQ(Visible(_PROMPT_FRAME), confirm.pending == _PENDING_CLEAN_CACHE);
    EXPECT_EQ(web.mPendingConfirmation, _PENDING_NONE);

    // 1: the exit; the stage ends and the loop leaves after it.
    EXPECT_EQ(state.mRunState, confirm.pending == _PENDING_EXIT ? _RUN_LEAVE_AFTER_STAGE : _RUN_RUNNING);
    EXPECT_EQ(QuitPosted(), confirm.pending == _PENDING_EXIT);
    // 2: the cache clean.
    const bool cleaned = confirm.pending == _PENDING_CLEAN_CACHE;
    for (const char* name : {"kavexsetup", "kavex3d.kob", "kavex3d.lod"})
        EXPECT_EQ(fs::exists(mFolder / name), !cleaned) << name;
    // 3: the refresh (menu command 1001): without a game running, the
    // visible page is loaded again.
    if (confirm.pending == _PENDING_REFRESH) {
        EXPECT_TRUE(PumpUntil([&] { return mServer.RequestCount("/frame/login") == 2; }));
    } else {
        ui::DrainMessages(1000, 200);
        EXPECT_EQ(mServer.RequestCount("/frame/login"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Pending, ConfirmTest,
                         ::testing::Values(ConfirmCase{"Nothing", _PENDING_NONE}, ConfirmCase{"Exit", _PENDING_EXIT},
                                           ConfirmCase{"CleanCache", _PENDING_CLEAN_CACHE},
                                           ConfirmCase{"Refresh", _PENDING_REFRESH}),
                         [](const ::testing::TestParamInfo<ConfirmCase>& info) { return info.param.name; });

// The answer reaches the hook the way the script sends it: sendMsg to the
// launcher window while the main window is hidden.
TEST_F(FrameHookTest, ConfirmSentToTheLauncherWindowReachesTheHook) {
    setFrameMessageHook(&frameMessageHook);
    Show(_PROMPT_FRAME);
    webHostSettings().mPendingConfirmation = _PENDING_EXIT;
    ui::SendMessage(Frame(0)->mHwnd, MSG_CONFIRM, _PROMPT_FRAME, 0);
    setFrameMessageHook(nullptr);
    EXPECT_FALSE(Visible(_PROMPT_FRAME));
    EXPECT_EQ(GetLauncherState().mRunState, _RUN_LEAVE_AFTER_STAGE);
    EXPECT_TRUE(QuitPosted());
}

// MSG_SETUPPLUGIN: the plug-in prompt's OK button. The downloaded installer
// runs with "-s" only when a signer the build trusts signed it; without a
// plug-in address the program registers itself with "/regserver".
struct PluginCase {
    const char* name;
    bool pluginAddress;
    Signer installerSigner;
    bool started;
    const char* arguments; // what the started program was given
};

void PrintTo(const PluginCase& plugin, std::ostream* out) { *out << plugin.name; }

class SetupPluginTest : public FrameHookTest, public ::testing::WithParamInterface<PluginCase> {};

TEST_P(SetupPluginTest, RunsTheInstallerOnlyWhenItMayRun) {
    const PluginCase& plugin = GetParam();
    LauncherState& state = GetLauncherState();
    const fs::path marker = mFolder / "ran";
    if (plugin.pluginAddress) {
        state.mPluginAddress = Text(mServer.Url("/kavexsetup"));
        Program(String(_PLUGIN_INSTALLER_FILE).ToUtf8(), marker, plugin.installerSigner);
    } else {
        state.mExePath = Text(Program("kavex-itself", marker, Signer::None).string());
    }
    Show(4);

    EXPECT_TRUE(frameMessageHook(MSG_SETUPPLUGIN, 4, 0, Frame(0)));
    EXPECT_FALSE(Visible(4));
    // Started: the progress window waits for it; otherwise the prompt ends.
    EXPECT_EQ(Visible(5), plugin.started);
    EXPECT_EQ(QuitPosted(), !plugin.started);
    EXPECT_EQ(WaitForMark(marker, plugin.started ? 5000 : 300), plugin.started ? plugin.arguments : "")
        << SignerName(plugin.installerSigner);
}

INSTANTIATE_TEST_SUITE_P(
    Installer, SetupPluginTest,
    ::testing::Values(PluginCase{"SignedByTheDemoSigner", true, Signer::Demo, true, "-s\n"},
                      PluginCase{"Unsigned", true, Signer::None, false, ""},
                      PluginCase{"SignedByAnotherSigner", true, Signer::Other, false, ""},
                      PluginCase{"NoPluginAddressRegistersTheProgram", false, Signer::None, true, "/regserver\n"}),
    [](const ::testing::TestParamInfo<PluginCase>& info) { return info.param.name; });

// The main window must not stand beside the launcher window while that
// window is the stage: any message of a frame window hides it, with a log line.
struct StrayCase {
    const char* name;
    bool launcherIsStage, mainVisible, launcherVisible;
    bool hidden;
};

void PrintTo(const StrayCase& stray, std::ostream* out) { *out << stray.name; }

class StrayMainWindowTest : public FrameHookTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayMainWindowTest, MainWindowHiddenOnlyBesideTheLauncherStage) {
    const StrayCase& stray = GetParam();
    LauncherState& state = GetLauncherState();
    ASSERT_TRUE(ensureMainWindow(state));
    const ui::HWND main = state.mMainWindow.mHwnd;
    const ui::HWND launcher = Frame(0)->mHwnd;
    state.mLauncherWindowShown = stray.launcherIsStage;
    if (stray.mainVisible) ui::ShowWindow(main, ui::SW_SHOW);
    if (stray.launcherVisible) Show(0);

    // Any message of any frame window (here frame window 3's mouse move).
    EXPECT_FALSE(frameMessageHook(ui::WM_MOUSEMOVE, 1, 0x00140010, Frame(_PROMPT_FRAME)));
    EXPECT_EQ(ui::IsWindowVisible(main), stray.mainVisible && !stray.hidden);
    EXPECT_EQ(ui::IsWindowVisible(launcher), stray.launcherVisible);
    char line[160];
    std::snprintf(line, sizeof line,
                  "[MC] !!!!!!Mainwindow 0x%x shown when frame 0x%x shown, hide main msg 0x200(0x1,0x140010)",
                  unsigned(reinterpret_cast<uintptr_t>(main)), unsigned(reinterpret_cast<uintptr_t>(launcher)));
    EXPECT_EQ(mLog.Matching(line).size(), stray.hidden ? 1u : 0u) << mLog.All();
    EXPECT_EQ(mLog.Matching("!!!!!!Mainwindow").size(), stray.hidden ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Windows, StrayMainWindowTest,
                         ::testing::Values(StrayCase{"BothVisibleLauncherStage", true, true, true, true},
                                           StrayCase{"MainWindowIsTheStage", false, true, true, false},
                                           StrayCase{"MainWindowHidden", true, false, true, false},
                                           StrayCase{"LauncherWindowHidden", true, true, false, false}),
                         [](const ::testing::TestParamInfo<StrayCase>& info) { return info.param.name; });

// On a desktop whose primary monitor lies right of another one, the main
// window is centred on the primary monitor, and the script's screen width is
// that monitor's.
TEST_F(FrameHookTest, MainWindowIsCentredOnThePrimaryMonitor) {
    auto* desktop = dynamic_cast<ui::HeadlessBackend*>(ui::GetWindowBackend());
    ASSERT_NE(desktop, nullptr);
    desktop->SetMonitors({{ui::RECT{1920, 0, 3200, 1024}, ui::RECT{1920, 0, 3200, 984}},
                          {ui::RECT{0, 0, 1920, 1080}, ui::RECT{0, 0, 1920, 1040}}});
    LauncherState& state = GetLauncherState();
    state.mWidth = 1000;
    state.mHeight = 700;
    ASSERT_TRUE(ensureMainWindow(state));
    ui::RECT rect;
    ASSERT_TRUE(ui::GetWindowRect(state.mMainWindow.mHwnd, &rect));
    // The outer rectangle grows around the client area by the frame.
    EXPECT_EQ((rect.left + rect.right) / 2, 1920 + 640);
    EXPECT_EQ((rect.top + rect.bottom) / 2, 512);
    EXPECT_EQ(ui::GetSystemMetrics(ui::SM_CXSCREEN), 1280);
}

// The prompt's answer goes on to the same rule (step 3 continues with step 5).
TEST_F(FrameHookTest, ConfirmAlsoHidesAStrayMainWindow) {
    LauncherState& state = GetLauncherState();
    ASSERT_TRUE(ensureMainWindow(state));
    state.mLauncherWindowShown = true;
    ui::ShowWindow(state.mMainWindow.mHwnd, ui::SW_SHOW);
    Show(0);
    Show(_PROMPT_FRAME);
    EXPECT_FALSE(frameMessageHook(MSG_CONFIRM, _PROMPT_FRAME, 0, Frame(0)));
    EXPECT_FALSE(Visible(_PROMPT_FRAME));
    EXPECT_FALSE(ui::IsWindowVisible(state.mMainWindow.mHwnd));
    EXPECT_EQ(mLog.Matching("!!!!!!Mainwindow").size(), 1u);
}

// The hall program: once its download has finished, the next message of any
// frame window starts it with the hall argument, but only when the build's
// trusted signer signed it; any other file is deleted and never started.
struct HallCase {
    const char* name;
    Signer signer;
    bool started;
};

void PrintTo(const HallCase& hall, std::ostream* out) { *out << hall.name; }

class HallProgramTest : public FrameHookTest, public ::testing::WithParamInterface<HallCase> {};

TEST_P(HallProgramTest, StartedOnlyWithTheTrustedSignature) {
    const HallCase& hall = GetParam();
    LauncherState& state = GetLauncherState();
    const fs::path marker = mFolder / "hall-ran";
    mServer.Serve("/hall", ReadBytes(Program("hall-served", marker, hall.signer)));
    state.mHallAddress = Text(mServer.Url("/hall"));
    state.mHallArgument = u"--room 7";
    startHallDownload(state);
    const fs::path saved = mFolder / "hall";

    // Frame windows keep getting messages while the download runs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!state.mHallAddress.IsEmpty() && std::chrono::steady_clock::now() < end) {
        EXPECT_FALSE(frameMessageHook(ui::WM_MOUSEMOVE, 0, 0, Frame(0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(state.mHallAddress.IsEmpty()) << "the hall download did not finish";
    EXPECT_EQ(mServer.RequestCount("/hall"), 1u);

    EXPECT_EQ(WaitForMark(marker, hall.started ? 5000 : 300), hall.started ? "--room\n7\n" : "")
        << SignerName(hall.signer);
    EXPECT_EQ(fs::exists(saved), hall.started);
    const std::vector<std::string> refused =
        mLog.Matching("[MC] Hall program " + saved.string() + " is not signed by a trusted signer, deleted");
    EXPECT_EQ(refused.size(), hall.started ? 0u : 1u) << mLog.All();

    // Started once: later messages do not start it again.
    fs::remove(marker);
    EXPECT_FALSE(frameMessageHook(ui::WM_MOUSEMOVE, 0, 0, Frame(0)));
    EXPECT_EQ(WaitForMark(marker, 300), "");
}

INSTANTIATE_TEST_SUITE_P(Signatures, HallProgramTest,
                         ::testing::Values(HallCase{"SignedByTheDemoSigner", Signer::Demo, true},
                                           HallCase{"Unsigned", Signer::None, false},
                                           HallCase{"SignedByAnotherSigner", Signer::Other, false}),
                         [](const ::testing::TestParamInfo<HallCase>& info) { return info.param.name; });

} // namespace
} // namespace kavex::runloop_test
