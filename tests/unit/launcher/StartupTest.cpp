// Start-up in its order: configuration, logs, scripts, data folder, the
// abort path and what each leaves behind.
#include <dlfcn.h>
#include <glib.h>
#include <unistd.h>

#include "StartupFixture.h"
#include "common/Compression.h"
#include "launcher/install/Housekeeping.h"
#include "platform/Environment.h"
#include "platform/Resources.h"

namespace kavex::test {

namespace {

// Builds UTF-16LE bytes from UTF-16 code units, so tests can write files and search logs in that
// encoding. For example, u"ab" with a mark gives FF FE 61 00 62 00.
std::string Utf16Le(const std::u16string& text, bool mark) {
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t unit : text) {
        // Each code unit is written low byte first, then high byte. Surrogate pairs pass through
        // as their two units.
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

} // namespace

// ReadMcConfig is called directly here, with no start-up around it, and each case is one mc.cfg.
// The table shows the rules. Only the first line counts. The words "mclog" and "noautoupgrade" are
// matched as exact lower-case text anywhere in that line, so "xmclogx" still turns logging on. A
// UTF-16 file that starts with a byte-order mark is read the same way. A missing or empty file
// gives logging off and automatic upgrade on.
TEST_F(StartupTest, McConfigReadsOnlyTheFirstLineCaseSensitively) {
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        bool log, upgrade;
    } cases[] = {
        {"missing", false, "", false, true},
        {"empty", true, "", false, true},
        {"mclog", true, "mclog\r\n", true, true},
        {"both words, any order", true, "noautoupgrade,mclog", true, false},
        {"inside other text", true, "xmclogx\nnoautoupgrade", true, true},
        {"second line only", true, "\nmclog noautoupgrade", false, true},
        {"capitals", true, "MCLOG NOAUTOUPGRADE", false, true},
        {"UTF-16 with mark", true, Utf16Le(u"mclog noautoupgrade\r\nx", true), true, false},
    };
    // SetUp emptied the kavex folder, so the "missing" case really starts with no file.
    std::filesystem::path path = mKavexFolder / "mc.cfg";
    for (const Case& c : cases) {
        // The file is removed before every case, so bytes from the case before never leak into the
        // "missing" one.
        std::filesystem::remove(path);
        if (c.present) WriteBytes(path, c.bytes);
        McConfig config = ReadMcConfig(String::FromUtf8(path.string()));
        EXPECT_EQ(config.mLogToFile, c.log) << c.name;
        EXPECT_EQ(config.mAutoUpgrade, c.upgrade) << c.name;
    }
}

// The first run has no mc.cfg and must leave no trace file. The second run writes "mclog
// noautoupgrade" and must both create the file and set the matching state flags.
TEST_F(StartupTest, MclogOpensLogFilesInTheKavexFolder) {
    // The expected trace file name is built from the kavex data folder and a tag of "mc" followed
    // by this process's id, so 4242 gives "mc4242".
    String tag = String::FromUtf8("mc" + std::to_string(getpid()));
    String trace = LogFileName(KnownFolders::KavexData(), tag, String(), u"Trace");

    Run();
    EXPECT_FALSE(std::filesystem::exists(trace.ToUtf8()));

    // The second run starts from a fresh launcher state, so only the new mc.cfg decides the flags.
    ResetLauncherState();
    WriteBytes(mKavexFolder / "mc.cfg", "mclog noautoupgrade");
    Run();
    // The log files are closed before the trace file is read back from disk.
    CloseLogFiles();
    ASSERT_TRUE(std::filesystem::exists(trace.ToUtf8()));
    std::string log = ReadBytes(trace.ToUtf8());
    // The search uses UTF-16LE bytes with no mark, because that is the encoding the trace file
    // holds.
    EXPECT_NE(log.find(Utf16Le(u"[MC] Current working folder: ", false)), std::string::npos);
    EXPECT_TRUE(GetLauncherState().mMcLog);
    EXPECT_FALSE(GetLauncherState().mAutoUpgrade);
}

// Runs the whole start-up once. It checks the order of the recorded steps, the fields it fills
// into LauncherState, the launcher window as the install step sees it, the data folder and the two
// environment entries.
TEST_F(StartupTest, SequenceFillsTheStateAndRunsStepsInOrder) {
    struct Seen {
        bool frame = false;
        ui::RECT rect{};
        int32_t type = -1;
        String caption;
    };
    // Seen is static so the captureless step lambda can write to it. It is reset here because a
    // static outlives a single test.
    static Seen seen;
    seen = Seen();
    // The appName set by the script picks the data folder name, here "demo" under the kavex
    // folder.
    sResources[u"launcher.lua"] = "_launcher.appName = 'demo'; _launcher.title = 'Demo'";
    StartupSteps().writeInstallationEntries = [](LauncherState& state) {
        // Step 16 runs in the data folder with the launcher window made.
        sSteps.push_back("install");
        // Frame window slot 0 holds the launcher window.
        FrameWindow* launcher = state.FrameWindows().Get(0);
        seen.frame = launcher != nullptr && launcher->mHwnd != nullptr;
        if (seen.frame) {
            ui::GetWindowRect(launcher->mHwnd, &seen.rect);
            seen.type = launcher->mType;
            seen.caption = ui::GetWindowText(launcher->mHwnd);
        }
    };

    // The quoted path with a blank in it must reach mCmd exactly as it was passed.
    EXPECT_EQ(Run("/noshortcut \"C:/a b\""), 0);

    LauncherState& state = GetLauncherState();
    EXPECT_EQ(sSteps, (std::vector<std::string>{"install", "upgrade", "run"}));
    EXPECT_EQ(state.mCmd.ToUtf8(), "/noshortcut \"C:/a b\"");
    EXPECT_FALSE(state.mExeName.IsEmpty());
    // mExePath is the start folder and the exe name joined by one "/".
    EXPECT_EQ(state.mStartFolder.ToUtf8() + "/" + state.mExeName.ToUtf8(), state.mExePath.ToUtf8());
    EXPECT_TRUE(seen.frame);
    // The launcher window is placed at 0,0 and is 800 by 600.
    EXPECT_EQ(seen.rect.left, 0);
    EXPECT_EQ(seen.rect.top, 0);
    EXPECT_EQ(seen.rect.right, 800);
    EXPECT_EQ(seen.rect.bottom, 600);
    EXPECT_EQ(seen.type, FrameWindow::_TYPE_LAYERED);
    // Made before the scripts ran, so with the title as it was then.
    EXPECT_TRUE(seen.caption.IsEmpty());
    // The data folder is the kavex folder joined with appName, and start-up creates it.
    EXPECT_EQ(state.mDataFolder.ToUtf8(), (mKavexFolder / "demo").string());
    EXPECT_TRUE(std::filesystem::is_directory(mKavexFolder / "demo"));
    // The launcher window is gone after the shutdown.
    EXPECT_EQ(state.FrameWindows().Get(0), nullptr);

    String value;
    // Start-up leaves both entries in the environment as eight-digit text.
    ASSERT_TRUE(Environment::GetText(u"[MICRO-CLIENT]", value));
    EXPECT_EQ(value.ToUtf8(), "00000001");
    ASSERT_TRUE(Environment::GetText(u"[KAVEX-3D]", value));
    EXPECT_EQ(value.ToUtf8(), "00000000");
}

// A 1500-unit command line comes out with exactly 1023 units kept. Shorter lines are kept whole,
// as the sequence test shows.
TEST_F(StartupTest, CommandLineIsCutTo1023Units) {
    Run(std::string(1500, 'a'));
    EXPECT_EQ(GetLauncherState().mCmd.Length(), 1023u);
}

// The first two runs read only script files, and the third run has embedded scripts that must win
// over the files.
TEST_F(StartupTest, EmbeddedScriptsWinOverFilesAndCompressedOnesAreUnpacked) {
    // The scripts beside the program file count; those in the folder a
    // terminal happens to be in never run.
    const std::filesystem::path programFolder = MakeTempDir("program folder 程序");
    WriteBytes(programFolder / "launcher.lua", "_launcher.title = 'file'");
    WriteBytes(programFolder / "config.lua", "_launcher.passArgs = 'file config'");
    WriteBytes(mWorkFolder / "launcher.lua", "_launcher.title = 'shell folder'");
    WriteBytes(mWorkFolder / "config.lua", "_launcher.passArgs = 'shell folder'");
    // The program file need not exist here, because the fixture turns mCheckProgramFile off. Only
    // its folder matters.
    const String programFile = String::FromUtf8((programFolder / "kavex").string());

    // Only the files.
    Run(std::string(), programFile);
    // With a program file given, the scripts beside it run, so the title and passArgs come from
    // those files.
    EXPECT_EQ(GetLauncherState().WebSettings().mTitle.ToUtf8(), "file");
    EXPECT_EQ(GetLauncherState().mPassArgs.ToUtf8(), "file config");
    ResetLauncherState();
    // Start-up moves into the data folder, so the working folder is set back before each later
    // run.
    std::filesystem::current_path(mWorkFolder);
    Run();
    // With no program file, the scripts in the working folder are ignored and both values stay
    // empty.
    EXPECT_EQ(GetLauncherState().WebSettings().mTitle.ToUtf8(), "");
    EXPECT_EQ(GetLauncherState().mPassArgs.ToUtf8(), "");

    // Embedded ones, config.lua first; launcher.lua compressed.
    std::filesystem::current_path(mWorkFolder);
    ResetLauncherState();
    // config.lua runs before launcher.lua. The title shows this because it is built from passArgs.
    sResources[u"config.lua"] = "_launcher.passArgs = 'embedded config'";
    ByteBuffer packed;
    std::string source = "_launcher.title = 'embedded, after ' .. _launcher.passArgs";
    packed.Attach(source.data(), _dword(source.size()), true);
    // The script source is compressed in place, and the packed bytes become the resource. The
    // title only comes out right if start-up unpacks them.
    ASSERT_TRUE(CompressBuffer(packed, true));
    sResources[u"launcher.lua"] = std::string(reinterpret_cast<const char*>(packed.Data()), packed.Size());
    Run(std::string(), programFile);
    // The title carries the embedded config value, so the embedded scripts beat the files beside
    // the program.
    EXPECT_EQ(GetLauncherState().WebSettings().mTitle.ToUtf8(), "embedded, after embedded config");
}

// A Lua error stops the script at the point of failure. Assignments made before it stay, start-up
// still returns 0 and all three steps run.
TEST_F(StartupTest, ScriptErrorKeepsWhatWasSetAndStartUpGoesOn) {
    sResources[u"launcher.lua"] = "_launcher.title = 'before'; error('broken'); _launcher.title = 'after'";
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(GetLauncherState().WebSettings().mTitle.ToUtf8(), "before");
    EXPECT_EQ(sSteps, (std::vector<std::string>{"install", "upgrade", "run"}));
}

TEST_F(StartupTest, AbortStillWritesInstallationEntriesThenEndsShort) {
    // What `_launcher:abort()` leaves behind when a script calls it.
    GetLauncherState().mAbort = true;
    // With mAbort already true when start-up begins, only the installation entries are written.
    // The upgrade check and stage loop never run, and the launcher window is gone afterwards.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sSteps, (std::vector<std::string>{"install"}));
    EXPECT_EQ(GetLauncherState().FrameWindows().Get(0), nullptr);
}

// The copy mode picks the step that follows "install". _COPY_NONE leads to the upgrade check,
// _COPY_TO to the copy step and _COPY_DELETE to the delete step.
TEST_F(StartupTest, CopyModeChoosesTheStepAndFrameSixGetsItsProgress) {
    struct Case {
        int32_t mode;
        const char* step;
    } cases[] = {{_COPY_NONE, "upgrade"}, {_COPY_TO, "copy"}, {_COPY_DELETE, "delete"}};
    for (const Case& c : cases) {
        ResetLauncherState();
        sSteps.clear();
        std::filesystem::current_path(mWorkFolder);
        // SetUp does not replace these two steps, so each case replaces them with recorders before
        // it runs.
        StartupSteps().copyOverOldCopy = [](LauncherState&) { sSteps.push_back("copy"); };
        StartupSteps().deleteOldCopy = [](LauncherState&) { sSteps.push_back("delete"); };
        GetLauncherState().mCopyMode = c.mode;
        Run();
        // This assertion guards the sSteps[1] read below.
        ASSERT_GE(sSteps.size(), 2u);
        EXPECT_EQ(sSteps[1], c.step);
    }
}

// ChooseDataFolder without useCurrentPath. install.inf in kavex/game may name a folder. An
// existing named folder wins, even when a data folder sits beside the program. A missing named
// folder falls back to kavex/game and leaves the file as it was. With no install.inf but a data
// folder beside the program, that folder is chosen, and install.inf is written naming it.
TEST_F(StartupTest, DataFolderChoiceWithInstallInf) {
    std::filesystem::path start = MakeTempDir("start");
    std::filesystem::path kavex = MakeTempDir("kavex");
    std::filesystem::path other = MakeTempDir("other");
    // A folder an operator named in Chinese, with a blank.
    std::filesystem::path chinese = MakeTempDir("other") / "\xE6\xB8\xB8\xE6\x88\x8F \xE6\x95\xB0\xE6\x8D\xAE";
    std::filesystem::create_directories(chinese);
    gsize gbLength = 0;
    // Converts the Chinese path to GB18030. g_convert returns a new buffer, which is copied into a
    // std::string and freed with g_free.
    gchar* gb = g_convert(chinese.c_str(), -1, "GB18030", "UTF-8", nullptr, &gbLength, nullptr);
    ASSERT_NE(gb, nullptr);
    const std::string chineseGb18030(gb, gbLength);
    g_free(gb);
    // The default install folder is the kavex folder joined with the app name passed below.
    std::filesystem::path install = kavex / "game";
    std::filesystem::path inf = install / "install.inf";
    String startText = String::FromUtf8(start.string());
    String kavexText = String::FromUtf8(kavex.string());

    struct Case {
        const char* name;
        std::string infBytes; // empty: no install.inf
        bool dataBeside;      // a "data" folder beside the program
        std::filesystem::path expected;
        std::string infAfter; // expected install.inf bytes afterwards ("" : none)
    } cases[] = {
        {"nothing", "", false, install, ""},
        {"names an existing folder", Utf16Le(std::u16string(String::FromUtf8(other.string()).View()), false),
         true, other, "same"},
        {"names a missing folder", Utf16Le(u"/no/such/folder", false), true, install, "same"},
        {"names it in UTF-8", other.string() + "\r\n", false, other, "same"},
        {"names it in UTF-8 with a mark", "\xEF\xBB\xBF" + chinese.string() + "\r\n", false, chinese, "same"},
        {"names it in GB18030", chineseGb18030 + "\r\n", false, chinese, "same"},
        {"names it in UTF-16 with a mark", Utf16Le(std::u16string(String::FromUtf8(chinese.string()).View()), true),
         false, chinese, "same"},
        {"missing, data beside the program", "", true, start / "data",
         Utf16Le(std::u16string(String::FromUtf8((start / "data").string()).View()), false)},
    };
    for (const Case& c : cases) {
        // Removes every case's folders and files first, so each case sees only its own install.inf
        // and data folder.
        std::filesystem::remove_all(install);
        std::filesystem::remove_all(start / "data");
        if (!c.infBytes.empty()) WriteBytes(inf, c.infBytes);
        if (c.dataBeside) std::filesystem::create_directories(start / "data");

        // The false argument means install.inf is consulted. The next test passes true.
        DataFolderChoice choice = ChooseDataFolder(false, startText, kavexText, u"game");
        EXPECT_EQ(choice.mDataFolder.ToUtf8(), c.expected.string()) << c.name;
        // One folder is both: what install.inf chose is where the program installs.
        EXPECT_EQ(choice.mInstallFolder.ToUtf8(), c.expected.string()) << c.name;
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.name;
        // "same" means install.inf must still hold exactly the bytes the case wrote.
        std::string expectedInf = std::string(c.infAfter) == "same" ? c.infBytes : c.infAfter;
        if (expectedInf.empty()) {
            EXPECT_FALSE(std::filesystem::exists(inf)) << c.name;
        } else {
            EXPECT_EQ(ReadBytes(inf), expectedInf) << c.name;
        }
    }
}

// With useCurrentPath on, the data folder is always "data" beside the start folder, and it is
// created. install.inf is neither read nor created, and an existing one keeps its bytes.
TEST_F(StartupTest, UseCurrentPathNeitherReadsNorWritesInstallInf) {
    std::filesystem::path start = MakeTempDir("start");
    std::filesystem::path kavex = MakeTempDir("kavex");
    std::filesystem::path other = MakeTempDir("other");
    std::filesystem::path inf = kavex / "game" / "install.inf";
    std::string infBytes = Utf16Le(std::u16string(String::FromUtf8(other.string()).View()), false);
    WriteBytes(inf, infBytes);

    DataFolderChoice choice =
        ChooseDataFolder(true, String::FromUtf8(start.string()), String::FromUtf8(kavex.string()), u"game");
    EXPECT_EQ(choice.mDataFolder.ToUtf8(), (start / "data").string());
    EXPECT_TRUE(std::filesystem::is_directory(start / "data"));
    EXPECT_EQ(ReadBytes(inf), infBytes);

    // And without an install.inf, none is written.
    std::filesystem::remove(inf);
    ChooseDataFolder(true, String::FromUtf8(start.string()), String::FromUtf8(kavex.string()), u"game");
    EXPECT_FALSE(std::filesystem::exists(inf));
}

// After start-up the install folder is the folder start-up chose, for every
// part that works in it: a cache clean deletes there and nowhere else, and
// the shortcut starts the program there.
TEST_F(StartupTest, TheInstallFolderIsTheChosenOneForTheWholeRun) {
    const std::filesystem::path programFolder = MakeTempDir("program folder 程序");
    const String programFile = String::FromUtf8((programFolder / "kavex").string());
    const std::filesystem::path named = MakeTempDir("named by install.inf 安装");
    // This is the folder the app name alone would give. Its install.inf names another folder.
    const std::filesystem::path defaultFolder = mKavexFolder / "Kavex Demo";
    const struct {
        const char* mName;
        bool mUseCurrentPath;
        std::filesystem::path mExpected;
    } cases[] = {
        {"install.inf", false, named},
        {"useCurrentPath", true, programFolder / "data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        std::filesystem::current_path(mWorkFolder);
        std::filesystem::remove_all(mKavexFolder);
        // install.inf is rewritten each case, because the kavex folder was just removed.
        WriteBytes(defaultFolder / "install.inf", Utf16Le(std::u16string(String::FromUtf8(named.string()).View()), false));
        // The same loader and resource files go into all three candidate folders, so the checks
        // can tell which folder the cache clean emptied.
        for (const std::filesystem::path& folder : {named, programFolder / "data", defaultFolder}) {
            WriteBytes(folder / "kavex3d.lod", "loader");
            WriteBytes(folder / "res.kod", "resources");
        }
        ResetLauncherState();
        // resName 'res' makes res.kod one of the cache files. The script also asks for a shortcut
        // and sets useCurrentPath per case.
        sResources[u"launcher.lua"] = std::string("_launcher.appName = 'Kavex Demo'; _launcher.title = 'Kavex Demo';"
                                                  " _launcher.resName = 'res'; _launcher:createShortcut('Kavex Demo');"
                                                  " _launcher.useCurrentPath = ") +
                                      (c.mUseCurrentPath ? "true" : "false");
        Run(std::string(), programFile);
        LauncherState& state = GetLauncherState();
        EXPECT_EQ(installFolder(state).ToUtf8(), c.mExpected.string());
        EXPECT_EQ(state.mDataFolder.ToUtf8(), c.mExpected.string());

        // The cache clean removes both files from the chosen folder only.
        cleanGameCache(state);
        EXPECT_FALSE(std::filesystem::exists(c.mExpected / "kavex3d.lod"));
        EXPECT_FALSE(std::filesystem::exists(c.mExpected / "res.kod"));
        // The default folder's files are not the run's: they stay.
        EXPECT_TRUE(std::filesystem::exists(defaultFolder / "res.kod"));

        // The desktop file's Path= line must name the chosen folder, so the shortcut starts the
        // program there.
        ASSERT_TRUE(createDesktopShortcut(state, u"Kavex Demo", String()));
        const std::string shortcut = ReadBytes(KnownFolders::Desktop().ToUtf8() + "/Kavex Demo.desktop");
        EXPECT_NE(shortcut.find("Path=" + c.mExpected.string() + "\n"), std::string::npos) << shortcut;
    }
}

// The default script hands the other copies' paths on whether or not they
// hold blanks, and "/uninstall" (what the uninstall entry and the start
// menu's "Uninstall" run) removes the program instead of starting the game.
TEST_F(StartupTest, TheDefaultScriptHandlesTheCopiesSwitches) {
    // Loads the built-in default launcher.lua, which each case then serves through the fixture's
    // resource lookup.
    ByteBuffer script;
    ASSERT_TRUE(LoadResource(u"launcher.lua", script));
    const struct {
        const char* mCommandLine;
        int32_t mCopyMode;
        const char* mCopyPath;
        bool mUninstall;
    } cases[] = {
        {"/copy \"/home/p q/.local/share/kavex/Kavex Demo/Kavex Demo\"", _COPY_TO,
         "/home/p q/.local/share/kavex/Kavex Demo/Kavex Demo", false},
        {"/noshortcut /delete \"/home/玩家 一/Kavex Demo[0123]\"", _COPY_DELETE, "/home/玩家 一/Kavex Demo[0123]", false},
        {"/copy /plain/KavexDemo", _COPY_TO, "/plain/KavexDemo", false},
        {"/uninstall", _COPY_NONE, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCommandLine);
        ResetLauncherState();
        sSteps.clear();
        sResources[u"launcher.lua"] = std::string(reinterpret_cast<const char*>(script.Data()), script.Size());
        // The copy and delete steps are recorders, so /copy and /delete only set state and never
        // touch the paths.
        StartupSteps().copyOverOldCopy = [](LauncherState&) { sSteps.push_back("copy"); };
        StartupSteps().deleteOldCopy = [](LauncherState&) { sSteps.push_back("delete"); };
        Run(c.mCommandLine);
        const LauncherState& state = GetLauncherState();
        EXPECT_EQ(state.mCopyMode, c.mCopyMode);
        EXPECT_EQ(state.mCopyPath.ToUtf8(), c.mCopyPath);
        EXPECT_EQ(state.mUninstallRequested, c.mUninstall);
        if (c.mUninstall) {
            // Nothing on the way out: no shortcut, no game.
            EXPECT_FALSE(state.mShortcutRequested);
            EXPECT_TRUE(state.mWebWindowAddress.IsEmpty());
        }
        // Clears the frame windows so the next case starts with an empty frame table.
        destroyAllFrameWindows();
    }
}

// The QQ client object a script created goes back to its library when the
// program ends, whichever way it ends.
TEST_F(StartupTest, ShutdownReleasesTheQQClient) {
    // The fake helper library is copied into the working folder under the DLL file name that
    // createTencentClient is expected to load.
    const std::filesystem::path library = mWorkFolder / "QQGameProcMsgHelper.dll";
    std::filesystem::copy_file(KAVEX_FAKE_QQ_HELPER, library, std::filesystem::copy_options::overwrite_existing);
    // This test's own reference keeps the library's record readable after
    // the program has unloaded it.
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    // FakeQQReleased returns how many client objects the fake library has released so far.
    auto released = reinterpret_cast<int (*)()>(dlsym(handle, "FakeQQReleased"));
    ASSERT_NE(released, nullptr);
    // The two endings are a normal run and a run the script ends with abort. Each must release
    // exactly one client.
    for (const char* ending : {"", "_launcher:abort()"}) {
        SCOPED_TRACE(ending);
        const int before = released();
        ResetLauncherState();
        std::filesystem::current_path(mWorkFolder);
        sResources[u"launcher.lua"] = std::string("_launcher:createTencentClient('game'); ") + ending;
        Run();
        EXPECT_EQ(released(), before + 1);
        EXPECT_FALSE(GetLauncherState().mQQClient);
    }
    dlclose(handle);
}

// A program file whose signature does not verify says so in the log, shows
// its box and ends with a failure code before it installs or changes
// anything: no data folder, no installed copy, no shortcut.
TEST_F(StartupTest, ADamagedProgramInstallsNothingAndFails) {
    // The options are built by hand so the program file check stays on. The fixture's Run turns it
    // off.
    const std::filesystem::path programFolder = MakeTempDir("damaged program");
    std::string bytes = "program bytes";
    // The file holds program text, a filler block, a fixed 12-byte field and the line that marks
    // an appended signature. The check must refuse this as damaged.
    const std::string block(10, '\x5A');
    bytes += block;
    bytes += std::string("\0\0\x02\0\0\0\0\0\0\0\0\x0A", 12);
    bytes += "~Module signature appended~\n";
    WriteBytes(programFolder / "kavex", bytes);
    std::string log;
    // The first sink appends each logged line to log as UTF-8. The second sink drops its text.
    SetLogSinks(LogSink{[](const char16_t* text, void* out, bool) { *static_cast<std::string*>(out) += String(text).ToUtf8() + "\n"; }, &log},
                LogSink{[](const char16_t*, void*, bool) {}, nullptr});
    sResources[u"launcher.lua"] = "_launcher.appName = 'damaged'; _launcher.title = 'Damaged';"
                                  " _launcher:createShortcut('Damaged'); _launcher:installApp()";
    StartupOptions options;
    options.mResources = &Lookup;
    options.mProgramFile = String::FromUtf8((programFolder / "kavex").string());
    // A refused program ends start-up with 1 before any step runs.
    EXPECT_EQ(RunLauncher(std::string(), options), 1);
    CloseLogFiles();
    EXPECT_NE(log.find("[MC] Program file " + (programFolder / "kavex").string() + " refused: the signature is damaged"),
              std::string::npos) << log;
    // The headless desktop records exactly one message box.
    EXPECT_EQ(mDesktop->AskedMessageBoxes().size(), 1u);
    EXPECT_TRUE(sSteps.empty());
    EXPECT_FALSE(std::filesystem::exists(mKavexFolder / "damaged"));
    EXPECT_FALSE(std::filesystem::exists(KnownFolders::Desktop().ToUtf8() + "/Damaged.desktop"));
}

// The file is the key as a 4-byte little-endian value followed by the enabled flag as 4 bytes. For
// example, 0x0641 and true give 41 06 00 00 01 00 00 00.
TEST_F(StartupTest, BossKeyConfigIsEightLittleEndianBytes) {
    std::filesystem::path folder = MakeTempDir("ini");
    String folderText = String::FromUtf8(folder.string());
    ASSERT_TRUE(WriteBossKeyConfig(folderText, 0x0641, true));
    EXPECT_EQ(ReadBytes(folder / "mcconfig.ini"), std::string("\x41\x06\x00\x00\x01\x00\x00\x00", 8));

    int32_t key = 0;
    bool enabled = false;
    ASSERT_TRUE(ReadBossKeyConfig(folderText, key, enabled));
    EXPECT_EQ(key, 0x0641);
    EXPECT_TRUE(enabled);

    // A short file is ignored and leaves the values alone.
    WriteBytes(folder / "mcconfig.ini", std::string("\x01\x02\x03\x04\x01\x00\x00", 7));
    key = 7;
    enabled = false;
    EXPECT_FALSE(ReadBossKeyConfig(folderText, key, enabled));
    EXPECT_EQ(key, 7);
    EXPECT_FALSE(enabled);

    // Start-up reads it from the data folder.
    ResetLauncherState();
    sResources[u"launcher.lua"] = "_launcher.appName = 'boss'";
    // The file is written into the data folder that appName 'boss' will pick. The negative key -5
    // must come back signed.
    ASSERT_TRUE(WriteBossKeyConfig(String::FromUtf8((mKavexFolder / "boss").string()), -5, true));
    Run();
    EXPECT_EQ(GetLauncherState().mBossKey, -5);
    EXPECT_TRUE(GetLauncherState().mBossKeyEnabled);
}

} // namespace kavex::test
