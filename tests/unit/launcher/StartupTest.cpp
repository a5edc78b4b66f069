// Start-up in its order: configuration, logs, scripts, data folder, the
// abort path and what each leaves behind.
#include <glib.h>
#include <unistd.h>

#include "StartupFixture.h"
#include "common/Compression.h"
#include "platform/Environment.h"

namespace kavex::test {

namespace {

std::string Utf16Le(const std::u16string& text, bool mark) {
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

} // namespace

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
    std::filesystem::path path = mKavexFolder / "mc.cfg";
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.present) WriteBytes(path, c.bytes);
        McConfig config = ReadMcConfig(String::FromUtf8(path.string()));
        EXPECT_EQ(config.mLogToFile, c.log) << c.name;
        EXPECT_EQ(config.mAutoUpgrade, c.upgrade) << c.name;
    }
}

TEST_F(StartupTest, MclogOpensLogFilesInTheKavexFolder) {
    String tag = String::FromUtf8("mc" + std::to_string(getpid()));
    String trace = LogFileName(KnownFolders::KavexData(), tag, String(), u"Trace");

    Run();
    EXPECT_FALSE(std::filesystem::exists(trace.ToUtf8()));

    ResetLauncherState();
    WriteBytes(mKavexFolder / "mc.cfg", "mclog noautoupgrade");
    Run();
    CloseLogFiles();
    ASSERT_TRUE(std::filesystem::exists(trace.ToUtf8()));
    std::string log = ReadBytes(trace.ToUtf8());
    EXPECT_NE(log.find(Utf16Le(u"[MC] Current working folder: ", false)), std::string::npos);
    EXPECT_TRUE(GetLauncherState().mMcLog);
    EXPECT_FALSE(GetLauncherState().mAutoUpgrade);
}

TEST_F(StartupTest, SequenceFillsTheStateAndRunsStepsInOrder) {
    struct Seen {
        bool frame = false;
        ui::RECT rect{};
        int32_t type = -1;
        String caption;
    };
    static Seen seen;
    seen = Seen();
    sResources[u"launcher.lua"] = "_launcher.appName = 'demo'; _launcher.title = 'Demo'";
    StartupSteps().writeInstallationEntries = [](LauncherState& state) {
        // Step 16 runs in the data folder with the launcher window made.
        sSteps.push_back("install");
        FrameWindow* launcher = state.FrameWindows().Get(0);
        seen.frame = launcher != nullptr && launcher->mHwnd != nullptr;
        if (seen.frame) {
            ui::GetWindowRect(launcher->mHwnd, &seen.rect);
            seen.type = launcher->mType;
            seen.caption = ui::GetWindowText(launcher->mHwnd);
        }
    };

    EXPECT_EQ(Run("/noshortcut \"C:/a b\""), 0);

    LauncherState& state = GetLauncherState();
    EXPECT_EQ(sSteps, (std::vector<std::string>{"install", "upgrade", "run"}));
    EXPECT_EQ(state.mCmd.ToUtf8(), "/noshortcut \"C:/a b\"");
    EXPECT_FALSE(state.mExeName.IsEmpty());
    EXPECT_EQ(state.mStartFolder.ToUtf8() + "/" + state.mExeName.ToUtf8(), state.mExePath.ToUtf8());
    EXPECT_TRUE(seen.frame);
    EXPECT_EQ(seen.rect.left, 0);
    EXPECT_EQ(seen.rect.top, 0);
    EXPECT_EQ(seen.rect.right, 800);
    EXPECT_EQ(seen.rect.bottom, 600);
    EXPECT_EQ(seen.type, FrameWindow::_TYPE_LAYERED);
    // Made before the scripts ran, so with the title as it was then.
    EXPECT_TRUE(seen.caption.IsEmpty());
    EXPECT_EQ(state.mDataFolder.ToUtf8(), (mKavexFolder / "demo").string());
    EXPECT_TRUE(std::filesystem::is_directory(mKavexFolder / "demo"));
    // The launcher window is gone after the shutdown.
    EXPECT_EQ(state.FrameWindows().Get(0), nullptr);

    String value;
    ASSERT_TRUE(Environment::GetText(u"[MICRO-CLIENT]", value));
    EXPECT_EQ(value.ToUtf8(), "00000001");
    ASSERT_TRUE(Environment::GetText(u"[KAVEX-3D]", value));
    EXPECT_EQ(value.ToUtf8(), "00000000");
}

TEST_F(StartupTest, CommandLineIsCutTo1023Units) {
    Run(std::string(1500, 'a'));
    EXPECT_EQ(GetLauncherState().mCmd.Length(), 1023u);
}

TEST_F(StartupTest, EmbeddedScriptsWinOverFilesAndCompressedOnesAreUnpacked) {
    WriteBytes(mWorkFolder / "launcher.lua", "_launcher.title = 'file'");
    WriteBytes(mWorkFolder / "config.lua", "_launcher.passArgs = 'file config'");

    // Only the files.
    Run();
    EXPECT_EQ(GetLauncherState().mTitle.ToUtf8(), "file");
    EXPECT_EQ(GetLauncherState().mPassArgs.ToUtf8(), "file config");

    // Embedded ones, config.lua first; launcher.lua compressed.
    std::filesystem::current_path(mWorkFolder);
    ResetLauncherState();
    sResources[u"config.lua"] = "_launcher.passArgs = 'embedded config'";
    ByteBuffer packed;
    std::string source = "_launcher.title = 'embedded, after ' .. _launcher.passArgs";
    packed.Attach(source.data(), _dword(source.size()), true);
    ASSERT_TRUE(CompressBuffer(packed, true));
    sResources[u"launcher.lua"] = std::string(reinterpret_cast<const char*>(packed.Data()), packed.Size());
    Run();
    EXPECT_EQ(GetLauncherState().mTitle.ToUtf8(), "embedded, after embedded config");
}

TEST_F(StartupTest, ScriptErrorKeepsWhatWasSetAndStartUpGoesOn) {
    sResources[u"launcher.lua"] = "_launcher.title = 'before'; error('broken'); _launcher.title = 'after'";
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(GetLauncherState().mTitle.ToUtf8(), "before");
    EXPECT_EQ(sSteps, (std::vector<std::string>{"install", "upgrade", "run"}));
}

TEST_F(StartupTest, AbortStillWritesInstallationEntriesThenEndsShort) {
    // What `_launcher:abort()` leaves behind when a script calls it.
    GetLauncherState().mAbort = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(sSteps, (std::vector<std::string>{"install"}));
    EXPECT_EQ(GetLauncherState().FrameWindows().Get(0), nullptr);
}

TEST_F(StartupTest, CopyModeChoosesTheStepAndFrameSixGetsItsProgress) {
    struct Case {
        int32_t mode;
        const char* step;
    } cases[] = {{_COPY_NONE, "upgrade"}, {_COPY_TO, "copy"}, {_COPY_DELETE, "delete"}};
    for (const Case& c : cases) {
        ResetLauncherState();
        sSteps.clear();
        std::filesystem::current_path(mWorkFolder);
        StartupSteps().copyOverOldCopy = [](LauncherState&) { sSteps.push_back("copy"); };
        StartupSteps().deleteOldCopy = [](LauncherState&) { sSteps.push_back("delete"); };
        GetLauncherState().mCopyMode = c.mode;
        Run();
        ASSERT_GE(sSteps.size(), 2u);
        EXPECT_EQ(sSteps[1], c.step);
    }
}

TEST_F(StartupTest, DataFolderChoiceWithInstallInf) {
    std::filesystem::path start = MakeTempDir("start");
    std::filesystem::path kavex = MakeTempDir("kavex");
    std::filesystem::path other = MakeTempDir("other");
    // A folder an operator named in Chinese, with a blank.
    std::filesystem::path chinese = MakeTempDir("other") / "\xE6\xB8\xB8\xE6\x88\x8F \xE6\x95\xB0\xE6\x8D\xAE";
    std::filesystem::create_directories(chinese);
    gsize gbLength = 0;
    gchar* gb = g_convert(chinese.c_str(), -1, "GB18030", "UTF-8", nullptr, &gbLength, nullptr);
    ASSERT_NE(gb, nullptr);
    const std::string chineseGb18030(gb, gbLength);
    g_free(gb);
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
        std::filesystem::remove_all(install);
        std::filesystem::remove_all(start / "data");
        if (!c.infBytes.empty()) WriteBytes(inf, c.infBytes);
        if (c.dataBeside) std::filesystem::create_directories(start / "data");

        DataFolderChoice choice = ChooseDataFolder(false, startText, kavexText, u"game");
        EXPECT_EQ(choice.mDataFolder.ToUtf8(), c.expected.string()) << c.name;
        EXPECT_EQ(choice.mInstallFolder.ToUtf8(), install.string()) << c.name;
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.name;
        std::string expectedInf = std::string(c.infAfter) == "same" ? c.infBytes : c.infAfter;
        if (expectedInf.empty()) {
            EXPECT_FALSE(std::filesystem::exists(inf)) << c.name;
        } else {
            EXPECT_EQ(ReadBytes(inf), expectedInf) << c.name;
        }
    }
}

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
    ASSERT_TRUE(WriteBossKeyConfig(String::FromUtf8((mKavexFolder / "boss").string()), -5, true));
    Run();
    EXPECT_EQ(GetLauncherState().mBossKey, -5);
    EXPECT_TRUE(GetLauncherState().mBossKeyEnabled);
}

TEST_F(StartupTest, JoinCommandLineQuotesWhatTheSplitRuleWouldBreak) {
    const char* arguments[] = {"/copy", "/home/p q/kavex", "", "x\ty"};
    EXPECT_EQ(JoinCommandLine(4, arguments), "/copy \"/home/p q/kavex\" \"\" \"x\ty\"");
    EXPECT_EQ(JoinCommandLine(0, arguments), "");
}

} // namespace kavex::test
