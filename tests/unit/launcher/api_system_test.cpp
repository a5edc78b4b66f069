// The web, game and system methods of `_launcher`: page addresses and their
// rejection rules, copy and delete requests, prompts, the hall download,
// INI look-ups, messages to the windows, the loader files, the cache clean
// and the desktop shortcut.
#include <cstdlib>

#include "api_fixture.h"
#include "common/Compression.h"
#include "launcher/install/Housekeeping.h"
#include "launcher/services/OpenerFailures.h"
#include "launcher/web/WebWindow.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "ui/Window.h"

namespace kavex::test {
namespace {

namespace fs = std::filesystem;

// Helpers that turn launcher state and files into plain UTF-8 strings, so each case compares a
// single value.
class ApiSystemTest : public ApiTest {
protected:
    static std::string Utf8(const String& text) { return text.ToUtf8(); }
    // Puts a bar after every item, so an empty list gives "" and a one-item list "a|", and an
    // empty item still shows as an empty field.
    static std::string Joined(const std::vector<String>& list) {
        std::string text;
        for (const String& item : list) text += item.ToUtf8() + "|";
        return text;
    }
    // Creates the missing parent folders first, since the install and data folders used below may
    // not exist yet.
    static void WriteText(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Reads the whole file in binary, so line ends stay as written; a missing file gives an empty
    // string.
    static std::string ReadText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ApiSystemTest, TextSettersRejectWhatTheirRulesSay) {
    struct Case {
        const char* lua;
        std::function<std::string(const LauncherState&)> read;
        const char* expected;
    } cases[] = {
        {"_launcher:setFrameURLs('a')", [](auto& s) { return Joined(s.WebSettings().mFrameUrls); }, "a|"},
        {"_launcher:setFrameURLs('a')", [](auto& s) { return Joined(s.WebSettings().mFrameUrls); }, "a|a|"},
        {"_launcher:setFrameURLs('', 'b', nil, 'c')", [](auto& s) { return Joined(s.WebSettings().mFrameUrls); }, "a|a|b|nil|c|"},
        {"_launcher:setQuietURLs('q1', 'q2', 'q3', 'q4', 'q5')", [](auto& s) { return Joined(s.WebSettings().mQuietUrls); },
         "q1|q2|q3|q4|"},
        {"_launcher:setExitURL('http://exit/')", [](auto& s) { return Utf8(s.WebSettings().mExitUrl); }, "http://exit/"},
        {"_launcher:setExitURL('')", [](auto& s) { return Utf8(s.WebSettings().mExitUrl); }, "http://exit/"},
        {"_launcher:setLogoffURL():setKickFunc('kick')",
         [](auto& s) { return Utf8(s.WebSettings().mLogoffUrl) + "," + Utf8(s.WebSettings().mKickFunction); }, ",kick"},
        {"_launcher:checkMC('http://mc/', 'nil')", [](auto& s) { return Utf8(s.mMicroClientAddress); }, ""},
        {"_launcher:checkMC('', 'http://md5/')", [](auto& s) { return Utf8(s.mMicroClientDigestAddress); }, ""},
        {"_launcher:checkMC('http://mc/', 'http://md5/')",
         [](auto& s) { return Utf8(s.mMicroClientAddress) + "," + Utf8(s.mMicroClientDigestAddress); },
         "http://mc/,http://md5/"},
        {"_launcher:setupPlugin(nil):reportChannel('')",
         [](auto& s) { return Utf8(s.mPluginAddress) + "," + Utf8(s.mReportAddress); }, ","},
        {"_launcher:setupPlugin('http://p/'):reportChannel('http://r/')",
         [](auto& s) { return Utf8(s.mPluginAddress) + "," + Utf8(s.mReportAddress); }, "http://p/,http://r/"},
        {"_launcher:setInfoServer('nil', 'id')", [](auto& s) { return Utf8(s.mInfoServer.mIdKey); }, ""},
        {"_launcher:setInfoServer('http://i/?%s', 'id', 'id2', 'st', 'ok')",
         [](auto& s) {
             // With five arguments the sign template stays empty; the second id key and the
             // success value are the third and fifth arguments.
             return Utf8(s.mInfoServer.mUrlTemplate) + "," + Utf8(s.mInfoServer.mSecondIdKey) + "," +
                    Utf8(s.mInfoServer.mSuccessValue) + "," + Utf8(s.mInfoServer.mSignTemplate);
         },
         "http://i/?%s,id2,ok,"},
        {"_launcher:setPrompts('exit?', '', 'weak key')",
         [](auto& s) {
             // An empty second argument leaves the IM menu caption at the value the reset state
             // gave it.
             return Utf8(s.WebSettings().mExitPrompt) + "," + Utf8(s.mImMenuCaption) + "," + Utf8(s.mBossKeyWarning);
         },
         "exit?,VIP专线,weak key"},
        {"_launcher:setCleanCachePrompt('', '')",
         [](auto& s) { return Utf8(s.mPromptCaption) + "," + Utf8(s.mCleanCacheQuestion); }, ","},
        // Only blanks are trimmed from copy paths; tabs belong to the path.
        {"_launcher:copyTo('  /opt/game/kavex  ')",
         [](auto& s) { return std::to_string(s.mCopyMode) + Utf8(s.mCopyPath); }, "1/opt/game/kavex"},
        {"_launcher:deleteFile(' \\t/tmp/old\\t ')",
         [](auto& s) { return std::to_string(s.mCopyMode) + Utf8(s.mCopyPath); }, "2\t/tmp/old\t"},
        {"_launcher:startGame('http://game/')",
         [](auto& s) { return std::to_string(s.mMode) + Utf8(s.mGameAddress); }, "0http://game/"},
        {"_launcher:abort():installApp():uninstallApp()",
         [](auto& s) { return std::to_string(s.mAbort + s.mInstallRequested + s.mUninstallRequested); }, "3"},
        {"_launcher:setIMParams(1, 2, 300, 400, 0xAA, 0xBB, 'Sans', ' - IM')",
         [](auto& s) {
             // 0xBB, the sixth argument, is 187 in decimal; the width is the third argument.
             const FloatingPageLook& look = s.WebSettings().mImLook;
             return std::to_string(look.mWidth) + "," + std::to_string(look.mTitleColor) + "," +
                    Utf8(look.mTitleSuffix);
         },
         "300,187, - IM"},
        {"_launcher:setVideoCloseButton('x.png', 'y.png', 3, 4)",
         [](auto& s) {
             // The hover picture is the second argument and the right offset the fourth.
             const FloatingPageLook& look = s.WebSettings().mVideoLook;
             return Utf8(look.mCloseHoverImage) + std::to_string(look.mCloseRight);
         },
         "y.png4"},
    };
    // The cases run in order on one state: the second setFrameURLs appends to the first, and the
    // third expects both earlier "a" entries, with the empty string dropped and nil kept as the
    // text nil; the fifth quiet address is dropped after four.
    for (const Case& c : cases) {
        // Appending a return of 'ok' shows the chunk ran through to its end, on top of the error
        // check inside Run.
        EXPECT_EQ(RunText(std::string(c.lua) + "; return 'ok'"), "ok");
        // Among the other cases: an empty exit address keeps the one before; 'nil' or an empty
        // address in checkMC or setInfoServer stores nothing; copyTo trims blanks in mode 1 while
        // deleteFile keeps the tabs in mode 2; the three request flags sum to 3 only if each was
        // set.
        EXPECT_EQ(c.read(State()), c.expected) << c.lua;
    }
}

// What a script sets is what the pages act on at once, with nothing in
// between to hand it down: the caption and question of the exit box, and
// the IM and video windows' looks (also set after start-up, from a button).
TEST_F(ApiSystemTest, WhatTheScriptsSetIsWhatThePagesActOn) {
    // The title holds characters outside the basic plane, so the caption must carry surrogate
    // pairs through unchanged; the second setIMParams repeats the first with an empty font name.
    Run("_launcher.title = '游戏 😀 𠀀'; _launcher:setPrompts('离开 𠀀？')"
        "; _launcher:setIMParams(0, 0, 320, 240, 0x123456, 0x654321, 'Serif', ' - 好友')"
        "; _launcher:setIMParams(0, 0, 320, 240, 0x123456, 0x654321, '', ' - 好友')"
        "; _launcher:setVideoTitleBg('a.png')");

    // The queued answer is taken by the next message box; IDNO makes confirmExit return false, and
    // exactly one box may be asked.
    mDesktop->QueueMessageBoxAnswer(ui::IDNO);
    EXPECT_FALSE(pageManager().confirmExit(nullptr, String()));
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].caption.ToUtf8(), "游戏 😀 𠀀");
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].text.ToUtf8(), "离开 𠀀？");

    // Opening the IM window picks up the look set by setIMParams: the fifth argument becomes the
    // border colour and the sixth the title colour.
    pageManager().toggleImWindow(u"about:blank", u"IM", false);
    const WebWindow* im = pageManager().imWindow();
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->mBorderColor, 0x123456u);
    EXPECT_EQ(im->mTitleColor, 0x654321u);
    // An empty font name keeps the one named before.
    EXPECT_EQ(im->mTitleFont.ToUtf8(), "Serif");
    EXPECT_EQ(im->mTitleSuffix.ToUtf8(), " - 好友");

    // A window whose look a script described takes the script's colours,
    // also those it left at 0; the caption face stays the window's own.
    ASSERT_TRUE(pageManager().openVideoWindow(0, 0, 200, 100, u"Video", u"about:blank", false));
    // The video look came only from setVideoTitleBg, so the caption picture is set while the
    // border colour is the 0 the script never changed.
    const WebWindow* video = pageManager().videoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_NE(video->mCaptionImage, nullptr);
    EXPECT_EQ(video->mBorderColor, 0u);
    EXPECT_EQ(video->mTitleFont, WebWindow().mTitleFont);

    // The skin's frame colour is what pages show before they paint.
    Run("_launcher.borderColor = 0x806142");
    // The colour reaches the web host settings at once, with no page open.
    EXPECT_EQ(webHostSettings().mPageBackground, 0x806142u);

    // A title changed later reaches the next box as well.
    Run("_launcher.title = 'Later'");
    // A second queued answer; box index 1 must carry the new title.
    mDesktop->QueueMessageBoxAnswer(ui::IDNO);
    EXPECT_FALSE(pageManager().confirmExit(nullptr, String()));
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 2u);
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[1].caption.ToUtf8(), "Later");
    // Closes the IM and video windows opened above.
    pageManager().destroyFloatingWindows();
}

TEST_F(ApiSystemTest, IniValuesComeFromTheFirstWantedSectionOnly) {
    // The file uses CRLF line ends, repeats [Main] and has a line without '=' in [Broken].
    const fs::path ini = MakeTempDir("ini") / "game.ini";
    WriteText(ini,
              "[Other]\r\nkey=other\r\n[Main]\r\nName = first \r\n[Main]\r\nName=second\r\nLate=x\r\n"
              "[Broken]\r\nnoequals\r\nkey=after\r\n");
    const std::string path = ini.string();
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Main", "Name", "first"},
        {"MAIN", "name", "first"}, // section and key ignore letter case
        {"Main", "Late", ""},      // only the first [Main] is searched
        {"Other", "key", "other"},
        {"Broken", "key", ""}, // a line without '=' ends the search
        {"Missing", "key", ""},
    };
    // "first" comes back without the blanks around it in "Name = first ".
    for (const Case& c : cases) {
        EXPECT_EQ(RunText("return _launcher:getIniValue('" + path + "', '" + c.section + "', '" + c.key + "')"),
                  c.expected)
            << c.section << "/" << c.key;
    }
    // A missing file and a call with no arguments both give an empty string, not a script error,
    // since RunText also checks the last error.
    EXPECT_EQ(RunText("return _launcher:getIniValue('/no/such/file.ini', 'Main', 'Name')"), "");
    EXPECT_EQ(RunText("return _launcher:getIniValue()"), "");
}

// The operator's INI files in the encodings their editors save (fixtures in
// tests/data/text): the script gets the same text from each.
TEST_F(ApiSystemTest, IniValuesReadInEveryEncodingTheOperatorSaves) {
    // The fixture files are read from the source tree through KAVEX_SOURCE_DIR, not from a temp
    // folder.
    const std::string folder = std::string(KAVEX_SOURCE_DIR) + "/tests/data/text/";
    const std::string name = "\xE6\xB8\xB8\xE5\xAE\xA2 Guest";                                  // 游客 Guest
    const std::string nick = "\xE6\xB8\xB8\xE5\xAE\xA2\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7\xC3\xA9"; // 游客😀𠮷é
    const std::string zone = "\xE6\xB8\xB1|\xE4\xB8\x80\xE5\x8C\xBA";                          // 渱|一区
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"game-gbk.ini", "Main", "name", name},
        {"game-gbk.ini", "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8", "\xE5\x8C\xBA", zone},
        {"game-gb18030.ini", "Main", "nick", nick},
        {"game-utf8.ini", "Main", "nick", nick},
        {"game-utf8-mark.ini", "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8", "\xE5\x8C\xBA", zone},
        {"game-utf16.ini", "Main", "nick", nick},
    };
    // Section, key and expected value are all given as UTF-8 bytes, so each file, whatever its
    // encoding, must come back as the same UTF-8 text.
    for (const Case& c : cases) {
        EXPECT_EQ(RunText("return _launcher:getIniValue('" + folder + c.file + "', '" + c.section + "', '" + c.key + "')"),
                  c.expected)
            << c.file << " " << c.key;
    }
}

TEST_F(ApiSystemTest, MessagesGoToTheShownMainWindowElseToTheLauncherWindow) {
    // A static local is reachable from the lambdas below without a capture; it is cleared so a
    // repeated run starts empty.
    static std::vector<std::pair<ui::UINT, ui::WPARAM>> received;
    received.clear();
    // Records only messages from WM_USER up that reach frame 0, and returns true for exactly those
    // messages.
    setFrameMessageHook([](ui::UINT message, ui::WPARAM wParam, ui::LPARAM, FrameWindow* frame) {
        if (message >= ui::WM_USER && frame->mId == 0) received.emplace_back(message, wParam);
        return message >= ui::WM_USER;
    });
    // No window at all: nothing to send to, and no failure.
    Run("_launcher:sendMsg(0x500, 1, 2)");
    // With no frame and no main window the call finds no target and raises no script error.
    EXPECT_TRUE(received.empty());
    Run("_launcher:newFrameWin(0, '', 0, 0, 100, 100, 0)");
    EXPECT_EQ(RunText("return _launcher:sendMsg(0x501, 74565, 7) == _launcher"), "true");
    // The hook is removed here, so frame 0 records nothing more.
    setFrameMessageHook(nullptr);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 0x501u);
    // 74565 is 0x12345; keeping the low 16 bits gives 0x2345, which is 9029.
    EXPECT_EQ(received[0].second, 9029u); // the low 16 bits of 74565

    // Once the main window is shown it takes the messages.
    MainWindow& main = State().mMainWindow;
    // The main window's own hook records only 0x502.
    main.mMessageHook = [](ui::UINT message, ui::WPARAM wParam, ui::LPARAM) {
        if (message == 0x502) received.emplace_back(message, wParam);
        return message == 0x502;
    };
    // createMainWindow leaves the window hidden, as the next send shows.
    ASSERT_TRUE(createMainWindow(main, 0, 0, 400, 300, u"main", State().mWindowFlags));
    Run("_launcher:sendMsg(0x502, 3, 0)");
    EXPECT_EQ(received.size(), 1u); // hidden: the launcher window got it, and nobody listens there now
    ui::ShowWindow(main.mHwnd, ui::SW_SHOW);
    Run("_launcher:sendMsg(0x502, 4, 0)");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].second, 4u);
    // TearDown destroys frames and pages but not the main window, so it is destroyed here.
    destroyMainWindow(main);
}

TEST_F(ApiSystemTest, LoginPageNeedsAnExistingFrameAndGotoNeedsAPage) {
    // With no frame in slot 0 neither addWebWindow call opens a page, and slot 7 is out of range
    // as well; gotoURL alone still sets the web game mode.
    Run("_launcher:gotoURL('http://x/'):addWebWindow(0, 0, 100, 100, 'http://login/', 2, true, 0)"
        ":addWebWindow(0, 0, 100, 100, 'http://login/', 2, true, 7)");
    EXPECT_EQ(State().mMode, _MODE_WEB_GAME);
    EXPECT_TRUE(State().mWebWindowAddress.IsEmpty());
    EXPECT_TRUE(pageManager().pages().empty());
    // An empty address to browse is accepted and still chains.
    EXPECT_EQ(RunText("return _launcher:browse('') == _launcher"), "true");

    // With frame 0 in place the same call takes effect and switches the mode to launcher-first.
    Run("_launcher:newFrameWin(0, '', 0, 0, 300, 200, 0)"
        ":addWebWindow(10, 20, 100, 80, 'http://127.0.0.1:1/login', 2, true, 0)");
    EXPECT_EQ(State().mMode, _MODE_LAUNCHER_FIRST);
    EXPECT_EQ(State().mWebWindowAddress.ToUtf8(), "http://127.0.0.1:1/login");
    ASSERT_NE(pageManager().mainPage(), nullptr);
    EXPECT_TRUE(pageManager().mainPage()->mShowWhenStarted);
    // The frame keeps the page's window handle as its attached window.
    EXPECT_EQ(frameWindowTable().Get(0)->mAttachedWindow, pageManager().mainPage()->mHwnd);
}

TEST_F(ApiSystemTest, HallDownloadIsRecordedOnlyWithoutItsRegistryKey) {
    // The key is created under the current user so the first download call finds it.
    RegistryKey key(RegistryRoot::CurrentUser);
    ASSERT_TRUE(key.CreateSubKey(u"Software\\Hall"));
    // Each doubled backslash in the C++ text is one escape in Lua, so the script passes
    // Software\Hall with a single backslash.
    Run("_launcher:download('http://hall/', '-a', 'Software\\\\Hall')");
    Run("_launcher:download('nil', '-b', 'Software\\\\None')");
    // Neither the call whose key exists nor the one with 'nil' as address recorded anything.
    EXPECT_TRUE(State().mHallAddress.IsEmpty());
    Run("_launcher:download('http://hall/', '-c', 'Software\\\\None')");
    EXPECT_EQ(State().mHallAddress.ToUtf8(), "http://hall/");
    EXPECT_EQ(State().mHallArgument.ToUtf8(), "-c");
}

TEST_F(ApiSystemTest, MachineEnvironmentAndQQClient) {
    // Only the result's Lua type is checked, since the address differs from machine to machine.
    EXPECT_EQ(RunText("return type(_launcher:getMACAddress())"), "string");
    // The chained call with an empty name is ignored; the first one sets the process environment,
    // which getenv reads back.
    Run("_launcher:setEnvironment('KAVEX_API_TEST', 'value 1'):setEnvironment('', 'ignored')");
    ASSERT_NE(std::getenv("KAVEX_API_TEST"), nullptr);
    EXPECT_STREQ(std::getenv("KAVEX_API_TEST"), "value 1");
    // Without that library the call answers false and writes the failure to the trace channel.
    EXPECT_EQ(RunText("return _launcher:createTencentClient('game')"), "false");
    EXPECT_TRUE(mTrace.Contains(u"[MC] Load QQGameProcMsgHelper library failed!"));
}

TEST_F(ApiSystemTest, LoaderFilesComeFromTheProgramResources) {
    // 300 bytes of 0x5A, the letter Z, so the unpacked file must read as 300 Z characters.
    std::vector<_byte> raw(300, 0x5A);
    ByteBuffer packed;
    ASSERT_TRUE(packed.Attach(raw.data(), _dword(raw.size()), true));
    // Compresses the buffer in place; its bytes become the loader.lod resource.
    ASSERT_TRUE(CompressBuffer(packed, false));
    AddResource("loader.lod", std::vector<_byte>(packed.Data(), packed.Data() + packed.Size()));
    const std::string plain = "\x7F" "ELF plain module";
    AddResource("plain.lod", std::vector<_byte>(plain.begin(), plain.end()));
    // Packs the skin folder again so both new resources are in the set the launcher reads.
    InstallSkin();
    Run("_launcher.appName = 'demo'");
    // appName picks the install folder under the launcher's data folder.
    const fs::path folder = fs::path(KnownFolders::KavexData().ToUtf8()) / "demo";
    const fs::path target = folder / "loader.lod";

    // Unpacked into the install folder; without `use local` the path stays unset.
    Run("_launcher:setLoader('loader.lod', false)");
    // The resource was unpacked, not written as its compressed bytes.
    EXPECT_EQ(ReadText(target), std::string(300, 'Z'));
    EXPECT_TRUE(State().mLoaderPath.IsEmpty());
    // An existing file is kept unless the local one is asked for.
    WriteText(target, "older");
    // false keeps the file already on disk.
    Run("_launcher:setLoader('loader.lod', false)");
    EXPECT_EQ(ReadText(target), "older");
    // true writes it again and records the path.
    Run("_launcher:setLoader('loader.lod', true)");
    EXPECT_EQ(ReadText(target), std::string(300, 'Z'));
    EXPECT_EQ(State().mLoaderPath.ToUtf8(), target.string());

    // A missing resource writes nothing and says so.
    Run("_launcher:setLoader('absent.lod', true):setLoader('', true)");
    EXPECT_FALSE(fs::exists(folder / "absent.lod"));
    // The failure is traced with the full target path.
    const String failure = String(u"[MC] Failed to create loader file ") + String::FromUtf8((folder / "absent.lod").string());
    EXPECT_TRUE(mTrace.Contains(std::u16string(failure.View())));
    // The failed calls left the earlier loader path in place.
    EXPECT_EQ(State().mLoaderPath.ToUtf8(), target.string());

    // startLoader unpacks the compressed block the program carries (the
    // module itself must be on the disk, or mode 2 could never load it),
    // writes other bytes as they are, and always takes the path.
    Run("_launcher:startLoader('loader.lod', 'a=1', '', 'b=2')");
    EXPECT_EQ(State().mMode, _MODE_LOADER_AT_ONCE);
    EXPECT_EQ(ReadText(target), std::string(300, 'Z'));
    // The empty parameter is dropped, leaving two.
    EXPECT_EQ(Joined(State().mLoaderParameters), "a=1|b=2|");
    Run("_launcher:startLoader('plain.lod')");
    // plain.lod was stored uncompressed and is written byte for byte.
    EXPECT_EQ(ReadText(folder / "plain.lod"), "\x7F" "ELF plain module");
    Run("_launcher:startLoader('absent.lod')");
    // Even a missing resource sets the loader path.
    EXPECT_EQ(State().mLoaderPath.ToUtf8(), (folder / "absent.lod").string());
}

TEST_F(ApiSystemTest, CleanCacheAsksAndCleansTheInstallFolder) {
    Run("_launcher.appName = 'demo'; _launcher.resName = 'game'");
    const fs::path folder = fs::path(KnownFolders::KavexData().ToUtf8()) / "demo";
    // The removed names are built from 'game' and kavex3d in several extensions and letter cases;
    // the kept ones use other names or extensions.
    const char* removed[] = {"kavex3d.lod", "kavex3d.kob", "game.kob", "@game.kob", "game.koc", "game.kod",
                             "game.shr", "GAME2.KOD", "game_x.lod", "game.kodx"};
    const char* kept[] = {"other.kod", "game.txt", "mcconfig.ini"};
    // Refills the folder, once now and again before the prompt-window case.
    auto fill = [&] {
        for (const char* name : removed) WriteText(folder / name, "x");
        for (const char* name : kept) WriteText(folder / name, "x");
    };
    fill();
    // IDNO declines, so every file must stay and nothing is left pending.
    mDesktop->QueueMessageBoxAnswer(ui::IDNO);
    Run("_launcher:setCleanCachePrompt('Caption', 'Clean?'):cleanCache()");
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].text.ToUtf8(), "Clean?");
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].caption.ToUtf8(), "Caption");
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[0].type, uint32_t(ui::MB_ICONQUESTION | ui::MB_YESNO));
    EXPECT_TRUE(fs::exists(folder / "game.kod"));
    EXPECT_EQ(State().WebSettings().mPendingConfirmation, _PENDING_NONE);

    // After IDYES the box at index 1 is the question and index 2 the summary.
    mDesktop->QueueMessageBoxAnswer(ui::IDYES);
    Run("_launcher:cleanCache()");
    for (const char* name : removed) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    // The player is told what went.
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 3u);
    // Ten removed files of one byte each give the 10 files and 10 B in the summary.
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[2].text.ToUtf8(), "已清理 10 个缓存文件，共 10 B。");
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[2].caption.ToUtf8(), "Caption");
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[2].type, uint32_t(ui::MB_OK | ui::MB_ICONINFORMATION));

    // A second clean finds nothing, and says so.
    mDesktop->QueueMessageBoxAnswer(ui::IDYES);
    // The question and the nothing-to-clean note are boxes 3 and 4.
    Run("_launcher:cleanCache()");
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 5u);
    EXPECT_EQ(mDesktop->AskedMessageBoxes()[4].text.ToUtf8(), "没有需要清理的缓存文件。");

    // A question already on screen is not asked twice.
    State().WebSettings().mPendingConfirmation = _PENDING_CLEAN_CACHE;
    // With a clean-cache confirmation already pending, no new box is opened.
    Run("_launcher:cleanCache()");
    EXPECT_EQ(mDesktop->AskedMessageBoxes().size(), 5u);

    // With the prompt window the answer comes later: no system box.
    State().WebSettings().mPendingConfirmation = _PENDING_NONE;
    fill();
    // A frame in slot 3 serves as the prompt window: cleanCache only marks the question pending,
    // so nothing is deleted yet.
    Run("_launcher:newFrameWin(3, 'prompt', 0, 0, 200, 100, 1):cleanCache()");
    EXPECT_EQ(mDesktop->AskedMessageBoxes().size(), 5u);
    EXPECT_EQ(State().WebSettings().mPendingConfirmation, _PENDING_CLEAN_CACHE);
    EXPECT_TRUE(fs::exists(folder / "game.kod"));
}

// browse() with no opener on the machine: the player is told, with the
// address and the reason, instead of nothing happening.
TEST_F(ApiSystemTest, AnAddressThatCannotBeOpenedIsToldToThePlayer) {
    // The report is installed before browse so a failure can be collected; pumpOpenerFailures then
    // shows it as a box.
    installOpenerFailureReport();
    const char* savedPath = std::getenv("PATH");
    const std::string path = savedPath != nullptr ? savedPath : "";
    const fs::path empty = MakeTempDir("no-opener");
    // PATH names an empty folder so no opener program is found; the old value is restored right
    // after browse.
    setenv("PATH", empty.c_str(), 1);
    Run("_launcher.title = 'Demo 演示'");
    Run("_launcher:browse('http://127.0.0.1:9/forum.html')");
    setenv("PATH", path.c_str(), 1);
    pumpOpenerFailures();
    Process::SetOpenerFailureHandler(nullptr);
    ASSERT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    const auto& told = mDesktop->AskedMessageBoxes()[0];
    // rfind from position 0 is a prefix test: the text must start with the address line and then
    // name xdg-open.
    EXPECT_EQ(told.text.ToUtf8().rfind("无法打开：http://127.0.0.1:9/forum.html\n\nxdg-open", 0), 0u) << told.text.ToUtf8();
    EXPECT_EQ(told.caption.ToUtf8(), "Demo 演示");
    EXPECT_EQ(told.type, uint32_t(ui::MB_OK | ui::MB_ICONWARNING));
    // Told once.
    pumpOpenerFailures();
    EXPECT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
}

TEST_F(ApiSystemTest, ShortcutIsNamedByTheFileNamePartOnTheDesktop) {
    Run("_launcher.title = 'Demo Game'");
    // Only the file name part, My Game, names the entry; the ../elsewhere part creates nothing
    // beside the desktop folder.
    Run("_launcher:createShortcut('../elsewhere/My Game.exe')");
    EXPECT_TRUE(State().mShortcutRequested);
    const fs::path desktop = KnownFolders::Desktop().ToUtf8();
    EXPECT_TRUE(fs::exists(desktop / "My Game.desktop"));
    EXPECT_FALSE(fs::exists(desktop.parent_path() / "elsewhere"));
    // With an empty name the title names the entry.
    Run("_launcher:createShortcut('')");
    const std::string entry = ReadText(desktop / "Demo Game.desktop");
    EXPECT_NE(entry.find("Type=Application"), std::string::npos);
}

TEST_F(ApiSystemTest, PreloadPackCopiesItsFilesIntoTheDataFolder) {
    // Both folders are fresh temp folders set on the state before the call.
    const fs::path program = MakeTempDir("program");
    State().mStartFolder = String::FromUtf8(program.string());
    const fs::path data = MakeTempDir("data");
    State().mDataFolder = String::FromUtf8(data.string());
    WriteText(program / "pack-api" / "kavex3d.lod", "loader");
    WriteText(program / "pack-api" / "res.koc", "koc");
    // The pack's files are copied under their own names; no res.kob appears since the pack holds
    // none.
    EXPECT_EQ(RunText("return _launcher:installPreloadPack('pack-api', 'res')"), "true");
    EXPECT_EQ(ReadText(data / "kavex3d.lod"), "loader");
    EXPECT_EQ(ReadText(data / "res.koc"), "koc");
    EXPECT_FALSE(fs::exists(data / "res.kob"));
    // A pack data file that is no archive cannot be merged into an existing one.
    WriteText(program / "pack-api" / "res.kod", "not an archive");
    WriteText(data / "res.kod", "also not an archive");
    // Both res.kod files are plain text, so the merge fails, the call answers false and the data
    // copy stays as it was.
    EXPECT_EQ(RunText("return _launcher:installPreloadPack('pack-api', 'res')"), "false");
    EXPECT_EQ(ReadText(data / "res.kod"), "also not an archive");
}

} // namespace
} // namespace kavex::test
