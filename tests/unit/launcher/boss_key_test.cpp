// The boss key: hiding and bringing back the right windows, the hot key
// with its modifiers, the tray icon, the settings window and mcconfig.ini.
// The hot key, the tray click and the settings window's OK reach the main
// window as messages and go the way the game stage routes them: through the
// host message handler to the run loop's services.
#include "unit/windows/titlebar_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "launcher/runloop/RunLoopServices.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/BossKeyConfig.h"
#include "launcher/windows/FrameControls.h"

namespace kavex::test {
namespace {

using namespace ui;

// The hot-key control's value format puts the virtual key in the low byte and the HOTKEYF_ flags
// in the byte above it, so this is F12 with the Control and Shift flags shifted up by 8.
constexpr uint32_t _CTRL_SHIFT_F12 = VK_F12 | ((HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8);

// Window procedure for the IM and video test windows. They need no behaviour of their own, only a
// registered class that CreateWindowEx can use.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class BossKey : public TitleBarFixture {
protected:
    // Fixture setup. Services and the message hook are in place before Create, so the hot key,
    // tray clicks and MSG_SETBOSS reach hostMessageHandler as they do in the game. The IM and
    // video windows start visible so the tests can see what the boss key hides and what it brings
    // back.
    void SetUp() override {
        TitleBarFixture::SetUp();
        installRunLoopServices();
        mWindow->mMessageHook = &hostMessageHandler;
        AddChrome();
        Create();
        mConfigPath = String::FromUtf8((MakeTempDir("boss") / "mcconfig.ini").string());
        RegisterClass(u"BossTestPage", 0, &PlainProc);
        mIm = CreateWindowEx(0, u"BossTestPage", u"IM", WS_CAPTION, 50, 50, 200, 300, nullptr);
        mVideo = CreateWindowEx(0, u"BossTestPage", u"Video", WS_CAPTION, 60, 60, 200, 100, nullptr);
        ShowWindow(mIm, SW_SHOW);
        ShowWindow(mVideo, SW_SHOW);
        // Each frame id plays a part in the tests. Frame 0 is the launcher window: while it shows,
        // bossToggle does nothing. Frame 2 is the settings window that menu command 1017 opens.
        // Frame 3's presence sends warnings to showPromptMessage. The check box and hot-key box
        // get the trailing 2 and are read back as control 0 of frame 2 by isChecked(2, 0) and
        // getHotkey(2, 0).
        for (int32_t id : {0, 1, 2, 3}) ASSERT_TRUE(createFrameWindow(id, u"F", 10, 10, 120, 80, 1));
        addCheckBox(0, 10, 10, 15, 15, false, 2);
        addHotkeyBox(0, 10, 40, 100, 26, u"Sans", 0xFFF064, 12, 0xFFFF00, 0, 2);

        // The hooks connect the boss key code to the fixture's fields. mHotkey and mEnabled
        // receive a saved choice. IM show and hide requests are recorded in order, for example
        // {false, true} for hide then restore. Prompt text is collected in mPrompts so tests can
        // read it.
        BossKeyHooks hooks;
        hooks.hotkey = &mHotkey;
        hooks.enabled = &mEnabled;
        hooks.title = [] { return String(u"Kavex Game"); };
        hooks.warningText = [] { return String(u"Pick Ctrl, Alt or Shift"); };
        hooks.configPath = [this] { return mConfigPath; };
        hooks.imWindow = [this] { return mIm; };
        hooks.setIMWindowShown = [this](bool shown) { mImShownCalls.push_back(shown); };
        // mVideo is cleared after destruction so a test can check it is null and a second hide
        // does not destroy a dead handle.
        hooks.destroyVideoWindow = [this] {
            if (mVideo != nullptr) DestroyWindow(mVideo);
            mVideo = nullptr;
        };
        hooks.showPromptMessage = [this](const String& text) { mPrompts.push_back(text); };
        setBossKeyHooks(hooks);
        // The tray icon exists from the start so tests can see the hot key remove it and the tray
        // button keep it.
        ASSERT_TRUE(addTrayIcon(mWindow->mHwnd, u"Kavex Game"));
    }

    // Clears the web host services after the fixture tears down, so the next test starts without
    // this test's services.
    void TearDown() override {
        TitleBarFixture::TearDown();
        setWebHostServices(nullptr);
    }

    // Looks up a frame by id; the id must exist in the table because the result is dereferenced.
    HWND Frame(int32_t id) { return frameWindowTable().Get(id)->mHwnd; }
    // Shows frames 1 to 3 but never frame 0, because a visible frame 0 stops the toggle.
    void ShowFrames() {
        for (int32_t id : {1, 2, 3}) ShowWindow(Frame(id), SW_SHOW);
    }
    // Reads the config file as raw bytes; a missing file yields an empty vector because the stream
    // never opens.
    std::vector<uint8_t> ConfigBytes() {
        std::ifstream in(mConfigPath.ToUtf8(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    int32_t mHotkey = 0;
    bool mEnabled = false;
    String mConfigPath;
    HWND mIm = nullptr, mVideo = nullptr;
    std::vector<bool> mImShownCalls;
    std::vector<String> mPrompts;
};

// The first press hides the main and IM windows, destroys the video window, hides the frames and
// removes the tray icon. The second press restores only the main and IM windows and brings the
// icon back.
TEST_F(BossKey, HotKeyHidesEverythingAndBringsBackWhatWasVisible) {
    ASSERT_TRUE(registerBossHotkey(mWindow->mHwnd, _CTRL_SHIFT_F12));
    EXPECT_TRUE(mDesktop->IsHotKeyRegistered(MOD_CONTROL | MOD_SHIFT, VK_F12));
    ShowFrames();

    ASSERT_TRUE(mDesktop->PressHotKey(MOD_CONTROL | MOD_SHIFT, VK_F12));
    Drain();
    EXPECT_FALSE(IsWindowVisible(mWindow->mHwnd));
    EXPECT_FALSE(IsWindowVisible(mIm));
    EXPECT_EQ(mVideo, nullptr);
    for (int32_t id : {1, 2, 3}) EXPECT_FALSE(IsWindowVisible(Frame(id))) << id;
    EXPECT_EQ(mDesktop->FindTrayIcon(mWindow->mHwnd, _TRAY_ICON_ID), nullptr);
    EXPECT_FALSE(mDesktop->ClickTrayIcon(mWindow->mHwnd, _TRAY_ICON_ID, WM_LBUTTONDOWN))
        << "no icon to click while the hot key hides the program";

    ASSERT_TRUE(mDesktop->PressHotKey(MOD_CONTROL | MOD_SHIFT, VK_F12));
    Drain();
    EXPECT_TRUE(IsWindowVisible(mWindow->mHwnd));
    EXPECT_TRUE(IsWindowVisible(mIm));
    // Frames hidden by the first press stay hidden; restoring brings back only the main and IM
    // windows.
    for (int32_t id : {1, 2, 3}) EXPECT_FALSE(IsWindowVisible(Frame(id))) << id;
    ASSERT_NE(mDesktop->FindTrayIcon(mWindow->mHwnd, _TRAY_ICON_ID), nullptr);
    EXPECT_EQ(mImShownCalls, (std::vector<bool>{false, true}));
}

// Command 1010 minimises and 1011 hides to the tray while keeping the icon. A left-button-down on
// the icon shows the window un-minimised. The IM window stays hidden because it was hidden before.
TEST_F(BossKey, HiddenIMWindowStaysHiddenAndTrayClickRestoresMinimised) {
    ShowWindow(mIm, SW_HIDE);
    // The minimise button, then the tray button: hidden with the icon kept.
    menuCommandHandler(1010, u"", u"");
    ASSERT_TRUE(IsIconic(mWindow->mHwnd));
    menuCommandHandler(1011, u"", u"");
    Drain();
    EXPECT_FALSE(IsWindowVisible(mWindow->mHwnd));
    ASSERT_TRUE(mDesktop->ClickTrayIcon(mWindow->mHwnd, _TRAY_ICON_ID, WM_LBUTTONDOWN));
    Drain();
    EXPECT_TRUE(IsWindowVisible(mWindow->mHwnd));
    EXPECT_FALSE(IsIconic(mWindow->mHwnd));
    EXPECT_FALSE(IsWindowVisible(mIm));
    EXPECT_NE(mDesktop->FindTrayIcon(mWindow->mHwnd, _TRAY_ICON_ID), nullptr);
    // Other tray clicks do nothing.
    mDesktop->ClickTrayIcon(mWindow->mHwnd, _TRAY_ICON_ID, WM_RBUTTONUP);
    Drain();
    EXPECT_TRUE(IsWindowVisible(mWindow->mHwnd));
}

// A visible frame 0 blocks the toggle: the main window and the tray icon stay as they were.
TEST_F(BossKey, NothingWhileTheLauncherWindowShows) {
    ShowWindow(Frame(0), SW_SHOW);
    bossToggle(true);
    EXPECT_TRUE(IsWindowVisible(mWindow->mHwnd));
    EXPECT_NE(mDesktop->FindTrayIcon(mWindow->mHwnd, _TRAY_ICON_ID), nullptr);
}

// Only the Alt, Control and Shift flags of the second byte become MOD_ flags. HOTKEYF_EXT and bits
// above the four flags are dropped, so 0x41 with 0xF0 gives modifiers 0. The key registered is the
// low byte.
TEST_F(BossKey, ModifierConversion) {
    struct Case {
        uint32_t value;
        uint32_t modifiers;
    } cases[] = {
        {VK_F12 | (HOTKEYF_ALT << 8), MOD_ALT},
        {VK_F12 | (HOTKEYF_CONTROL << 8), MOD_CONTROL},
        {VK_F12 | (HOTKEYF_SHIFT << 8), MOD_SHIFT},
        {_CTRL_SHIFT_F12, MOD_CONTROL | MOD_SHIFT},
        {0x41 | ((HOTKEYF_EXT | HOTKEYF_ALT) << 8), MOD_ALT},
        {0x41 | (0xF0 << 8), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bossHotkeyModifiers(c.value), c.modifiers) << std::hex << c.value;
        // The settings window refuses a key without modifier before it gets here.
        ASSERT_TRUE(registerBossHotkey(mWindow->mHwnd, c.value)) << std::hex << c.value;
        EXPECT_TRUE(mDesktop->IsHotKeyRegistered(c.modifiers, c.value & 0xFF)) << std::hex << c.value;
    }
    // 0 only unregisters.
    ASSERT_TRUE(registerBossHotkey(mWindow->mHwnd, _CTRL_SHIFT_F12));
    // A value of 0 returns false and leaves Ctrl+Shift+F12, registered just before, unregistered.
    EXPECT_FALSE(registerBossHotkey(mWindow->mHwnd, 0));
    EXPECT_FALSE(mDesktop->IsHotKeyRegistered(MOD_CONTROL | MOD_SHIFT, VK_F12));
}

// A bare F12 and F12 with only HOTKEYF_EXT both count as having no modifier. Either one is
// refused, nothing is stored or registered, and the settings window stays open.
TEST_F(BossKey, SettingsWindowRefusesKeyWithoutModifier) {
    menuCommandHandler(1017, u"", u"");
    ASSERT_TRUE(IsWindowVisible(Frame(2)));
    // With no hot key set, the box shows the placeholder value.
    EXPECT_EQ(getHotkey(2, 0), _BOSS_HOTKEY_PLACEHOLDER) << "Control without a key while none is set";
    EXPECT_FALSE(isChecked(2, 0));

    setCheckBox(2, true);
    for (uint32_t value : {uint32_t(VK_F12), uint32_t(VK_F12 | (HOTKEYF_EXT << 8))}) {
        setHotkey(2, value);
        // With the prompt window the text goes there.
        SendMessage(mWindow->mHwnd, MSG_SETBOSS, 2, 0);
        ASSERT_EQ(mPrompts.size(), 1u);
        EXPECT_EQ(mPrompts[0], String(u"Pick Ctrl, Alt or Shift"));
        mPrompts.clear();
    }
    // Without it, in a message box over the settings window.
    destroyFrameWindow(frameWindowTable().Get(3));
    SendMessage(mWindow->mHwnd, MSG_SETBOSS, 2, 0);
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    const auto& asked = mDesktop->AskedMessageBoxes()[0];
    EXPECT_EQ(asked.owner, Frame(2));
    EXPECT_EQ(asked.caption, String(u"Kavex Game"));
    EXPECT_EQ(asked.type, uint32_t(MB_OKCANCEL));

    EXPECT_TRUE(IsWindowVisible(Frame(2)));
    EXPECT_FALSE(mEnabled);
    EXPECT_FALSE(std::filesystem::exists(mConfigPath.ToUtf8()));
    EXPECT_FALSE(mDesktop->IsHotKeyRegistered(0, VK_F12));
}

// The settings window opens centred on the main window: left = main.left + (main width − frame
// width) / 2. For example, a main window 800 wide at x 0 and a frame 120 wide give a left of 340.
TEST_F(BossKey, SettingsWindowSavesRegistersAndHides) {
    menuCommandHandler(1017, u"", u"");
    const RECT main = Outer();
    RECT frame;
    GetWindowRect(Frame(2), &frame);
    EXPECT_EQ(frame.left, main.left + (main.Width() - frame.Width()) / 2);
    EXPECT_EQ(frame.top, main.top + (main.Height() - frame.Height()) / 2);

    setCheckBox(2, true);
    setHotkey(2, _CTRL_SHIFT_F12);
    SendMessage(mWindow->mHwnd, MSG_SETBOSS, 2, 0);
    EXPECT_FALSE(IsWindowVisible(Frame(2)));
    EXPECT_TRUE(mEnabled);
    EXPECT_EQ(uint32_t(mHotkey), _CTRL_SHIFT_F12);
    EXPECT_TRUE(mDesktop->IsHotKeyRegistered(MOD_CONTROL | MOD_SHIFT, VK_F12));
    // The file holds exactly eight bytes, and readBossKeyConfig gives back the same hot key and
    // enabled flag.
    EXPECT_EQ(ConfigBytes(), (std::vector<uint8_t>{0x7B, 0x03, 0, 0, 1, 0, 0, 0}));
    BossKeyConfig read;
    ASSERT_TRUE(readBossKeyConfig(mConfigPath, &read));
    EXPECT_EQ(uint32_t(read.hotkey), _CTRL_SHIFT_F12);
    EXPECT_TRUE(read.enabled);

    // Opened again, it shows the saved choice; unchecked with a bare key stores nothing.
    menuCommandHandler(1017, u"", u"");
    EXPECT_TRUE(isChecked(2, 0));
    EXPECT_EQ(getHotkey(2, 0), _CTRL_SHIFT_F12);
    // Unchecked with a bare key, the save disables the boss key, zeroes the hot key, unregisters
    // it and overwrites the file with eight zero bytes.
    setCheckBox(2, false);
    setHotkey(2, VK_F12);
    SendMessage(mWindow->mHwnd, MSG_SETBOSS, 2, 0);
    EXPECT_FALSE(mEnabled);
    EXPECT_EQ(mHotkey, 0);
    EXPECT_FALSE(mDesktop->IsHotKeyRegistered(MOD_CONTROL | MOD_SHIFT, VK_F12));
    EXPECT_EQ(ConfigBytes(), (std::vector<uint8_t>(8, 0)));
    // Frame ids from 7 on are ignored.
    SendMessage(mWindow->mHwnd, MSG_SETBOSS, 7, 0);
    EXPECT_EQ(ConfigBytes(), (std::vector<uint8_t>(8, 0)));
}

// A seven-byte file is rejected, and the output is left as the caller set it (the hot key stays
// 5).
TEST_F(BossKey, ShortConfigIsIgnored) {
    std::ofstream(mConfigPath.ToUtf8(), std::ios::binary).write("\x7B\x03\x00\x00\x01\x00\x00", 7);
    BossKeyConfig config{5, true};
    EXPECT_FALSE(readBossKeyConfig(mConfigPath, &config));
    EXPECT_EQ(config.hotkey, 5);
}

// The icon uses WM_MC_TRAYICON as its callback message and the title as its tip. Longer titles are
// cut to 127 UTF-16 units.
TEST_F(BossKey, TrayTipIsCutTo127Characters) {
    const TrayIcon* icon = mDesktop->FindTrayIcon(mWindow->mHwnd, _TRAY_ICON_ID);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->callbackMessage, WM_MC_TRAYICON);
    EXPECT_EQ(icon->tip, String(u"Kavex Game"));
    std::u16string longTitle(200, u'x');
    EXPECT_EQ(trayIconRecord(mWindow->mHwnd, String(longTitle)).tip.Length(), 127u);
    // A pair of surrogates across the limit is dropped whole.
    longTitle = std::u16string(126, u'x') + u"\U0001F600" + u"tail";
    const String tip = trayIconRecord(mWindow->mHwnd, String(longTitle)).tip;
    EXPECT_EQ(tip.Length(), 126u);
}

} // namespace
} // namespace kavex::test
