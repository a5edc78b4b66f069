// Plug-in setup: the registration check of both forms and the prompt's
// answer, which never starts an installer without a trusted signature.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/install/PluginSetup.h"
#include "launcher/install/UpgradeCheck.h"
#include "launcher/state/LauncherState.h"
#include "launcher/windows/FrameWindow.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "support/TestEnvironment.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::test {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

String S(const fs::path& path) { return String::FromUtf8(path.string()); }

class PluginSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        mDesktop = ui::HeadlessBackend::Install();
        ResetLauncherState();
        mWork = MakeTempDir("plugin-work");
        GetLauncherState().mDataFolder = S(mWork);
        fs::remove_all(KnownFolders::LocalAppData().ToUtf8() + "/Kavex");
        RegistryKey root(RegistryRoot::ClassesRoot);
        root.DeleteSubKey(u"CLSID");
        root.DeleteSubKey(u"TypeLib");
        RegistryKey user(RegistryRoot::CurrentUser);
        user.DeleteSubKey(u"SOFTWARE\\MozillaPlugins");
    }
    void TearDown() override { destroyAllFrameWindows(); }

    static void Register(RegistryRoot root, const String& path) {
        RegistryKey key(root);
        ASSERT_TRUE(key.CreateSubKey(path));
    }

    fs::path mWork;
    ui::HeadlessBackend* mDesktop = nullptr;
};

// On this system a form is registered when the registry store has its keys,
// as the installer (or the program started with "/regserver") writes them;
// the program checks no plug-in file of its own unless it carries one.
TEST_F(PluginSetupTest, RegistrationIsTheKeysTheInstallerWrites) {
    // Nothing embedded and no installer downloaded: nothing to install.
    EXPECT_TRUE(isActiveXPluginRegistered());
    EXPECT_TRUE(isMozillaPluginRegistered());

    // With an installer at hand, a form counts only when its keys exist.
    WriteText(mWork / _PLUGIN_INSTALLER_FILE, "installer");
    EXPECT_FALSE(isActiveXPluginRegistered());
    EXPECT_FALSE(isMozillaPluginRegistered());
    Register(RegistryRoot::ClassesRoot, String(u"CLSID\\") + _PLUGIN_CLASS_IDS[1] + u"\\InprocServer32");
    EXPECT_FALSE(isActiveXPluginRegistered()); // the type library is still missing
    Register(RegistryRoot::ClassesRoot, String(u"TypeLib\\") + _PLUGIN_TYPE_LIBRARY_ID + u"\\1.0");
    EXPECT_TRUE(isActiveXPluginRegistered());
    EXPECT_FALSE(isMozillaPluginRegistered());
    Register(RegistryRoot::CurrentUser, String(u"SOFTWARE\\MozillaPlugins\\") + _MOZILLA_PLUGIN_ID);
    EXPECT_TRUE(isMozillaPluginRegistered());
}

// What "/regserver" and the demo's installer write is exactly what the check reads.
TEST_F(PluginSetupTest, RegisteringWritesEveryKeyTheCheckReads) {
    WriteText(mWork / _PLUGIN_INSTALLER_FILE, "installer");
    const String server = S(mWork / "插件 folder" / "kavex");
    ASSERT_TRUE(registerPluginForms(server));
    EXPECT_TRUE(isActiveXPluginRegistered());
    EXPECT_TRUE(isMozillaPluginRegistered());
    RegistryKey mozilla(RegistryRoot::CurrentUser, RegistryKey::_ACCESS_READ);
    ASSERT_TRUE(mozilla.OpenSubKey(String(u"SOFTWARE\\MozillaPlugins\\") + _MOZILLA_PLUGIN_ID));
    String path;
    ASSERT_TRUE(mozilla.ReadString(u"Path", path));
    EXPECT_EQ(path, server);
}

TEST_F(PluginSetupTest, AnUntrustedInstallerIsNeverStarted) {
    ASSERT_TRUE(createFrameWindow(4, u"plugin", 0, 0, 100, 100, 0));
    ASSERT_TRUE(createFrameWindow(5, u"progress", 0, 0, 100, 100, 0));
    const fs::path marker = mWork / "started";
    // A script that would leave a mark if it ever ran.
    WriteText(mWork / _PLUGIN_INSTALLER_FILE, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    GetLauncherState().mPluginAddress = u"http://127.0.0.1:1/kavexsetup";
    EXPECT_FALSE(runPluginInstaller(GetLauncherState()));
    EXPECT_FALSE(ui::IsWindowVisible(frameWindowTable().Get(5)->mHwnd));
    // The prompt ends: the pump gets its quit message.
    ui::MSG message{};
    bool quit = false;
    while (ui::PeekMessage(&message, nullptr, 0, 0, ui::PM_REMOVE)) quit = quit || message.message == ui::WM_QUIT;
    EXPECT_TRUE(quit);
    ui::WaitMessage(200);
    EXPECT_FALSE(fs::exists(marker));
    // The player is told why nothing happens, instead of a silent exit.
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_NE(mDesktop->AskedMessageBoxes()[0].text.ToUtf8().find("签名"), std::string::npos);
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].type, uint32_t(ui::MB_OK | ui::MB_ICONWARNING));
}

TEST_F(PluginSetupTest, NoPromptUnlessThePlayerConfirmedTheExit) {
    ASSERT_TRUE(createFrameWindow(4, u"plugin", 0, 0, 100, 100, 0));
    WriteText(mWork / _PLUGIN_INSTALLER_FILE, "installer");
    GetLauncherState().mRunState = _RUN_LEAVE_NOW;
    offerPluginSetup(GetLauncherState());
    EXPECT_FALSE(ui::IsWindowVisible(frameWindowTable().Get(4)->mHwnd));
    // Confirmed: the prompt shows and the pump runs until its quit.
    GetLauncherState().mRunState = _RUN_LEAVE_AFTER_STAGE;
    ui::PostQuitMessage(0);
    offerPluginSetup(GetLauncherState());
    EXPECT_TRUE(ui::IsWindowVisible(frameWindowTable().Get(4)->mHwnd));
}

} // namespace
} // namespace kavex::test
