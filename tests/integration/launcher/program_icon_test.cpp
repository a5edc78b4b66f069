// The program's icon (the skin's embedded icon picture) on the simulated
// desktop: the main window gets it as its big icon when it is created, the
// launcher window gets it at start-up in mode 1, and the tray icon shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/Memory.h"
#include "launcher/runloop/GameStage.h"
#include "launcher/runloop/MainWindowSetup.h"
#include "launcher/startup/Startup.h"
#include "launcher/startup/StartupHooks.h"
#include "launcher/startup/StartupSteps.h"
#include "launcher/state/LauncherState.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebEngineHost.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/BossKey.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "launcher/windows/MenuCommands.h"
#include "launcher/windows/MessagePump.h"
#include "launcher/windows/TrayIcon.h"
#include "platform/KnownFolders.h"
#include "platform/Resources.h"
#include "support/TestEnvironment.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"
#include "ui/headless/HeadlessWebEngine.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

// Factory handed to setWebEngineFactory in SetUp, so any web engine start-up creates is the
// headless one; each call returns a new engine.
std::unique_ptr<ui::IWebEngine> MakeHeadlessEngine() { return std::make_unique<ui::HeadlessWebEngine>(); }

// Fixture for the icon cases. SetUp installs the headless desktop, clears launcher state and web
// host settings, and makes a fresh temp folder the current directory. TearDown undoes each of
// these so no window, hook or tray picture carries over to the next case.
class ProgramIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        mDesktop = ui::HeadlessBackend::Install();
        ResetLauncherState();
        webHostSettings() = WebHostSettings{};
        setWebEngineFactory(&MakeHeadlessEngine);
        // Saved before switching folders so TearDown can restore it; otherwise later tests would
        // run inside this case's temp folder.
        mSavedFolder = fs::current_path();
        fs::current_path(test::MakeTempDir("icon"));
    }
    void TearDown() override {
        LauncherState& state = GetLauncherState();
        // Only cases that created a main window have one to destroy; the rest skip this step.
        if (state.mMainWindow.mHwnd != nullptr) destroyMainWindow(state.mMainWindow);
        setCurrentMainWindow(nullptr);
        pageManager().destroyAllPages();
        destroyAllFrameWindows();
        stopWebEngine();
        setWebHostServices(nullptr);
        webHostSettings() = WebHostSettings{};
        setFrameMessageHook(nullptr);
        setFrameButtonClickHandler(nullptr);
        setMenuCommandHooks(MenuCommandHooks{});
        setBossKeyHooks(BossKeyHooks{});
        setMainWindowChromeHooks(MainWindowChromeHooks{});
        setMessagePumpKeyFilter(nullptr);
        // The tray picture is cleared together with the hooks, so the next case starts with no
        // tray icon picture.
        setTrayIconPicture(nullptr);
        ResetLauncherState();
        ui::ResetWindowSystem();
        fs::current_path(mSavedFolder);
    }

    // Asks the headless desktop for its record of the window. Returns nullptr both for a window
    // the desktop does not know and for a window showing no icon.
    const ui::Image* IconOf(ui::HWND hwnd) const {
        const ui::HeadlessBackend::NativeWindow* native = mDesktop->Find(hwnd);
        return native != nullptr ? native->icon : nullptr;
    }

    ui::HeadlessBackend* mDesktop = nullptr;
    fs::path mSavedFolder;
};

TEST_F(ProgramIconTest, TheProgramIconIsTheSkinsIconPicture) {
    const ui::Image* icon = programIcon();
    ASSERT_NE(icon, nullptr);
    // Pointers are compared, so a second call must return the same image object rather than decode
    // the picture again.
    EXPECT_EQ(programIcon(), icon); // loaded once
    // The skin's square "icon.png"; a skin without one has its logo stand in.
    ByteBuffer bytes;
    // Picks the resource the same way the program does: icon.png when the skin has one, logo.png
    // otherwise. Only the sizes are compared, because this decode is a separate image object.
    const char16_t* name = LoadResource(u"icon.png", bytes) ? u"icon.png" : u"logo.png";
    ASSERT_TRUE(LoadResource(name, bytes));
    std::unique_ptr<ui::Image> expected = ui::Image::FromBytes(bytes.Data(), bytes.Size());
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(icon->Width(), expected->Width());
    EXPECT_EQ(icon->Height(), expected->Height());
}

TEST_F(ProgramIconTest, TheMainWindowAndItsTrayIconGetTheProgramIconAtCreation) {
    LauncherState& state = GetLauncherState();
    installStartupHooks(state);
    ASSERT_TRUE(ensureMainWindow(state));
    const ui::HWND main = state.mMainWindow.mHwnd;
    // The window must hold the very image programIcon returns, not just one of the same size.
    EXPECT_EQ(IconOf(main), programIcon());
    // The tray icon is looked up by its owning main window together with _TRAY_ICON_ID.
    const ui::TrayIcon* tray = mDesktop->FindTrayIcon(main, _TRAY_ICON_ID);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->icon, programIcon());
}

TEST_F(ProgramIconTest, SetIconReachesTheDesktopForTopLevelWindowsOnly) {
    ASSERT_TRUE(ui::RegisterClass(u"IconTestWindow", 0, &ui::DefWindowProc));
    const ui::HWND top = ui::CreateWindowEx(0, u"IconTestWindow", u"top", ui::WS_POPUP, 0, 0, 100, 100, nullptr);
    ASSERT_NE(top, nullptr);
    const ui::Image* icon = programIcon();
    ASSERT_NE(icon, nullptr);
    // The small icon is not shown on its own.
    EXPECT_EQ(ui::SendMessage(top, ui::WM_SETICON, ui::ICON_SMALL, reinterpret_cast<ui::LPARAM>(icon)), 0);
    EXPECT_EQ(IconOf(top), nullptr);
    ui::SendMessage(top, ui::WM_SETICON, ui::ICON_BIG, reinterpret_cast<ui::LPARAM>(icon));
    EXPECT_EQ(IconOf(top), icon);
    ui::SendMessage(top, ui::WM_SETICON, ui::ICON_BIG, 0);
    EXPECT_EQ(IconOf(top), nullptr);
}

// Start-up with a script of the test's: the stage loop is replaced by one
// that looks at the launcher window and leaves.
class StartupIconTest : public ProgramIconTest {
protected:
    // These are static because the stage-loop lambda captures nothing, and Lookup goes to
    // StartupOptions as a plain function. SetUp resets sLoopRan and sLauncherIcon for every case.
    static inline std::string sScript;
    static inline bool sLoopRan = false;
    static inline const ui::Image* sLauncherIcon = nullptr;

    // Resource lookup used during start-up. Only launcher.lua is served, with the case's script as
    // its bytes; every other name reports not found.
    static bool Lookup(const String& name, ByteBuffer& bytes) {
        if (!name.Equals(u"launcher.lua")) return false;
        return bytes.Attach(sScript.data(), _dword(sScript.size()), true);
    }

    void SetUp() override {
        ProgramIconTest::SetUp();
        // The whole step table is saved so TearDown can put it back. Only the installation-entry
        // and self-upgrade steps become no-ops here.
        mSavedSteps = StartupSteps();
        StartupSteps().writeInstallationEntries = [](LauncherState&) {};
        StartupSteps().checkSelfUpgrade = [](LauncherState&) {};
        // Stage loop used in place of the real one. It reads the icon of frame window 0 from the
        // desktop, then sets _RUN_LEAVE_AFTER_STAGE, so start-up returns after this single stage.
        StartupSteps().runStageLoop = [](LauncherState& state) {
            sLoopRan = true;
            FrameWindow* launcher = frameWindowTable().Get(0);
            const auto* native = launcher != nullptr ? static_cast<ui::HeadlessBackend*>(ui::GetWindowBackend())
                                                           ->Find(launcher->mHwnd)
                                                     : nullptr;
            sLauncherIcon = native != nullptr ? native->icon : nullptr;
            state.mRunState = _RUN_LEAVE_AFTER_STAGE;
        };
        sLoopRan = false;
        sLauncherIcon = nullptr;
        // The data folder is removed before and after each case, so files left by an earlier run
        // cannot change start-up.
        fs::remove_all(KnownFolders::KavexData().ToUtf8());
    }
    void TearDown() override {
        StartupSteps() = mSavedSteps;
        fs::remove_all(KnownFolders::KavexData().ToUtf8());
        ProgramIconTest::TearDown();
    }

    void Run(const std::string& script) {
        sScript = script;
        StartupOptions options;
        options.mResources = &Lookup;
        options.mCheckProgramFile = false;
        // RunLauncher must return 0, and the replaced stage loop must actually have run; otherwise
        // sLauncherIcon would prove nothing.
        EXPECT_EQ(RunLauncher(std::string(), options), 0);
        EXPECT_TRUE(sLoopRan);
    }

    StartupStepTable mSavedSteps;
};

TEST_F(StartupIconTest, TheLauncherWindowGetsTheProgramIconInMode1) {
    // This script adds a web window to the launcher window. The next case starts a game instead
    // and expects no icon on the launcher window.
    Run("_launcher.appName = 'icontest'\n"
        "_launcher:addWebWindow(10, 10, 300, 200, 'about:blank', 2, true, 0)\n");
    EXPECT_EQ(sLauncherIcon, programIcon());
}

TEST_F(StartupIconTest, NotInTheOtherModes) {
    Run("_launcher.appName = 'icontest'\n"
        "_launcher:startGame('about:blank')\n");
    EXPECT_EQ(sLauncherIcon, nullptr);
}

} // namespace
} // namespace kavex
