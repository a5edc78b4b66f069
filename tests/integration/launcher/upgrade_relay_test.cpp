// The self-upgrade against a loopback server: the check's refusals in this
// process, and the whole hand-over through real processes of a small program
// that runs start-up with a script of the test (support/relay_program):
// the installed build 1 downloads the signed build 2, which copies itself over
// build 1 and restarts it, which deletes the download. A second set of runs
// kills the relay at each step and checks that the next start always finds
// one complete, working program and leaves no download behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/CommandLine.h"
#include "common/Digest.h"
#include "common/Log.h"
#include "launcher/install/InstallCopies.h"
#include "launcher/install/InstallPaths.h"
#include "launcher/install/UpgradeCheck.h"
#include "launcher/startup/StartupSteps.h"
#include "launcher/state/LauncherState.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameWindow.h"
#include "platform/FileCodec.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Shortcut.h"
#include "platform/Signature.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

String S(const fs::path& path) { return String::FromUtf8(path.string()); }

bool RunTool(const std::string& command, const fs::path& folder) {
    int id = 0;
    int code = -1;
    return Process::Start(String::FromUtf8(command), S(folder), &id) && Process::Wait(id, 60000, &code) && code == 0;
}

// A certificate authority of this test run and a code-signing certificate
// it issued to "Relay Test Signer".
struct TestSigner {
    fs::path mFolder, mAnchor, mKey, mCert;

    static const TestSigner& Get() {
        static TestSigner signer = Make();
        return signer;
    }

    static TestSigner Make() {
        TestSigner s;
        s.mFolder = MakeTempDir("signer");
        s.mAnchor = s.mFolder / "ca.pem";
        s.mKey = s.mFolder / "signer.key";
        s.mCert = s.mFolder / "signer.pem";
        WriteText(s.mFolder / "signer.ext",
                  "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        EXPECT_TRUE(RunTool("openssl req -x509" + ec +
                                " -keyout ca.key -out ca.pem -days 30 -sha256 -subj \"/CN=Relay Test Root\""
                                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign",
                            s.mFolder));
        EXPECT_TRUE(RunTool("openssl req -new" + ec + " -keyout signer.key -out signer.csr -subj \"/CN=Relay Test Signer\"",
                            s.mFolder));
        EXPECT_TRUE(RunTool("openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30"
                            " -sha256 -extfile signer.ext -out signer.pem",
                            s.mFolder));
        return s;
    }
};

// ---- The check in this process -------------------------------------------

class UpgradeCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessBackend::Install();
        ResetLauncherState();
        setFrameMessageHook(&LauncherFrameMessageHook);
        ASSERT_TRUE(createFrameWindow(6, u"copying", 0, 0, 300, 100, 1));
        addProgressBar(0, 10, 10, 200, 10, u"", 0, 12, 0, u"", u"", 6);
        mProgram = MakeTempDir("local") / "relay";
        WriteText(mProgram, "build 1");
        LauncherState& state = GetLauncherState();
        state.mExePath = S(mProgram);
        state.mAppName = u"relay";
        state.mFileName = u"relay";
        state.mMicroClientAddress = String::FromUtf8(mServer.Url("/mc"));
        state.mMicroClientDigestAddress = String::FromUtf8(mServer.Url("/mc.md5"));
        mAnchors.AddFile(S(TestSigner::Get().mAnchor));
        mSavedTrust = upgradeTrust();
        upgradeTrust() = UpgradeTrust{&mAnchors, {u"Relay Test Signer"}};
        SetLogSinks(LogSink{&Capture, this}, LogSink{&Ignore, nullptr});
        mFolder = fs::path(KnownFolders::KavexData().ToUtf8()) / "relay";
    }
    void TearDown() override {
        CloseLogFiles();
        upgradeTrust() = mSavedTrust;
        destroyAllFrameWindows();
        setFrameMessageHook(nullptr);
        fs::remove_all(mFolder);
    }
    static void Capture(const char16_t* text, void* self, bool) {
        static_cast<UpgradeCheckTest*>(self)->mLog += String(text).ToUtf8() + "\n";
    }
    static void Ignore(const char16_t*, void*, bool) {}

    std::string Signed(const std::string& payload) {
        const fs::path plain = MakeTempDir("release") / "relay";
        WriteText(plain, payload);
        EXPECT_TRUE(SignFile(S(plain), S(TestSigner::Get().mKey), S(TestSigner::Get().mCert), S(plain)));
        return ReadText(plain);
    }
    static std::string DigestOf(const std::string& bytes) {
        return DigestText(ComputeDigest(bytes.data(), bytes.size())).ToUtf8();
    }
    size_t Downloads() const {
        size_t n = 0;
        if (fs::exists(mFolder)) {
            for (const auto& entry : fs::directory_iterator(mFolder)) n += entry.path().filename().string().find('[') != std::string::npos;
        }
        return n;
    }

    ScriptedHttpServer mServer;
    TrustAnchors mAnchors{false};
    UpgradeTrust mSavedTrust;
    fs::path mProgram, mFolder;
    std::string mLog;
};

TEST_F(UpgradeCheckTest, RefusedReleasesLeaveTheProgramAsItWas) {
    const std::string release = Signed("build 2");
    const std::string unsigned_ = "build 2 unsigned";
    std::string upper = DigestOf(release);
    for (char& ch : upper) ch = char(toupper(ch));
    const struct {
        const char* mName;
        std::string mDigest;
        std::string mBody;
        const char* mLogLine;  // null: the refusal is silent
        bool mDownloads;
    } cases[] = {
        {"digest with CR LF", DigestOf(release) + "\r\n", release, "[MC] Get mc md5 fail", false},
        {"digest naming a path", "../../../../../../autostart/x.dsk", release, "[MC] Get mc md5 fail", false},
        {"upper-case digest", upper, release, "[MC] MC download fail, md5 ", true},
        {"wrong release", DigestOf(release), "something else", "[MC] MC download fail, md5 ", true},
        {"unsigned release", DigestOf(unsigned_), unsigned_, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mLog.clear();
        mServer.Serve("/mc.md5", c.mDigest);
        mServer.Serve("/mc", c.mBody);
        const size_t before = mServer.RequestCount("/mc");
        runSelfUpgradeCheck(GetLauncherState());
        EXPECT_EQ(GetLauncherState().mRunState, _RUN_RUNNING);
        EXPECT_EQ(mServer.RequestCount("/mc") - before, c.mDownloads ? 1u : 0u);
        if (c.mLogLine != nullptr) {
            EXPECT_NE(mLog.find(c.mLogLine), std::string::npos) << mLog;
        }
        EXPECT_EQ(Downloads(), 0u);
        EXPECT_EQ(ReadText(mProgram), "build 1");
    }
}

TEST_F(UpgradeCheckTest, NothingIsAskedWithoutTheCopyingWindowOrWhenSwitchedOff) {
    mServer.Serve("/mc.md5", DigestOf("x"));
    destroyAllFrameWindows();
    runSelfUpgradeCheck(GetLauncherState());
    EXPECT_EQ(mServer.RequestCount("/mc.md5"), 0u);

    ASSERT_TRUE(createFrameWindow(6, u"copying", 0, 0, 300, 100, 1));
    GetLauncherState().mAutoUpgrade = false;
    runSelfUpgradeCheck(GetLauncherState());
    EXPECT_EQ(mServer.RequestCount("/mc.md5"), 0u);
    EXPECT_NE(mLog.find("[MC] Upgrade disabled by local config"), std::string::npos);

    // The same digest: no download.
    GetLauncherState().mAutoUpgrade = true;
    mServer.Serve("/mc.md5", DigestOf("build 1"));
    runSelfUpgradeCheck(GetLauncherState());
    EXPECT_EQ(mServer.RequestCount("/mc"), 0u);
    EXPECT_NE(mLog.find("[MC] Local mc md5 " + DigestOf("build 1") + ", remote mc md5 " + DigestOf("build 1")),
              std::string::npos)
        << mLog;
}

TEST_F(UpgradeCheckTest, StalledAndCancelledDownloadsLeaveNothing) {
    const std::string release = Signed("build 2");
    mServer.Serve("/mc.md5", DigestOf(release));
    HttpScript stall;
    stall.mBody = release;
    stall.mStall = true;
    stall.mStallAfter = 10;
    stall.mStallMs = 8000;
    mServer.Script("/mc", stall);
    // A stale staging file of an earlier release goes once the current one is known.
    fs::create_directories(mFolder);
    std::ofstream(mFolder / ("relay[" + DigestOf("build 0") + "].part")) << "old";
    runSelfUpgradeCheck(GetLauncherState());
    EXPECT_EQ(GetLauncherState().mRunState, _RUN_RUNNING);
    // What arrived before the stall stays, to be resumed by the next start.
    const fs::path staging = mFolder / ("relay[" + DigestOf(release) + "].part");
    EXPECT_EQ(Downloads(), 1u);
    EXPECT_EQ(ReadText(staging), release.substr(0, 10));

    // The player closes the copying window while the release drips in.
    HttpScript drip;
    drip.mBody = release;
    drip.mDripBytes = 16;
    drip.mDripMs = 50;
    mServer.Script("/mc", drip);
    ui::PostMessage(frameWindowTable().Get(6)->mHwnd, ui::WM_CLOSE, 0, 0);
    runSelfUpgradeCheck(GetLauncherState());
    EXPECT_EQ(GetLauncherState().mRunState, _RUN_LEAVE_NOW);
    EXPECT_EQ(Downloads(), 0u);
    EXPECT_EQ(ReadText(mProgram), "build 1");
    EXPECT_FALSE(fs::exists(staging));
}

TEST(UpgradeCommand, PassArgumentsComeBeforeTheCopyArgument) {
    EXPECT_EQ(upgradeCommandLine(u"/d/relay[ab]", u"/noshortcut", u"/opt/relay").ToUtf8(),
              "/d/relay[ab] /noshortcut /copy /opt/relay");
    EXPECT_EQ(upgradeCommandLine(u"/d/relay[ab]", u"", u"/my games/relay").ToUtf8(),
              "/d/relay[ab] /copy \"/my games/relay\"");
    EXPECT_EQ(restartCommandLine(u"/my games/Kavex Demo", u"/noshortcut", u"/my games/Kavex Demo[ab]").ToUtf8(),
              "\"/my games/Kavex Demo\" /noshortcut /delete \"/my games/Kavex Demo[ab]\"");
    EXPECT_TRUE(isReleaseDigestText(u"0123456789abcdef0123456789ABCDEF"));
    EXPECT_FALSE(isReleaseDigestText(u"0123456789abcdef0123456789abcde"));
    EXPECT_FALSE(isReleaseDigestText(u"0123456789abcdef0123456789abcdeg"));
}

// ---- The relay through real processes ------------------------------------

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = fs::path(KnownFolders::KavexData().ToUtf8()) / mAppName;
        fs::remove_all(mFolder);
        mInstalled = mFolder / mAppName;
        fs::create_directories(mFolder);
        fs::copy_file(KAVEX_RELAY_PROGRAM, mInstalled);
        mBuild1 = ReadText(mInstalled);
        const fs::path release = MakeTempDir("release") / "relay";
        EXPECT_TRUE(SignFile(String::FromUtf8(KAVEX_RELAY_PROGRAM), S(TestSigner::Get().mKey),
                             S(TestSigner::Get().mCert), S(release)));
        mBuild2 = ReadText(release);
        ASSERT_NE(mBuild1, mBuild2);
        mServer.Serve("/mc", mBuild2);
        mServer.Serve("/mc.md5", DigestText(ComputeDigest(mBuild2.data(), mBuild2.size())).ToUtf8());

        const fs::path work = MakeTempDir("relay-work");
        mScript = work / "launcher.lua";
        mRecord = work / "record.txt";
        // The command-line handling is the default script's: the path is
        // the rest of the command line after the switch, quoted or not.
        WriteText(mScript, Names() +
                           "L:newFrameWin(6, 'Relay', 0, 0, 300, 100, 1)\n"
                           "L:addProgressBar(0, 10, 10, 200, 10, '', 0, 12, 0, '', '', 6)\n"
                           "L:checkMC('" + mServer.Url("/mc") + "', '" + mServer.Url("/mc.md5") + "')\n"
                           "local copy = string.match(L.cmd, '/copy (.+)$')\n"
                           "if copy then L:copyTo(copy) end\n"
                           "local delete = string.match(L.cmd, '/delete (.+)$')\n"
                           "if delete then L:deleteFile(delete) end\n");
        setenv("KAVEX_RELAY_SCRIPT", mScript.c_str(), 1);
        setenv("KAVEX_RELAY_ANCHOR", TestSigner::Get().mAnchor.c_str(), 1);
        setenv("KAVEX_RELAY_SIGNER", "Relay Test Signer", 1);
        setenv("KAVEX_RELAY_RECORD", mRecord.c_str(), 1);
        unsetenv("KAVEX_RELAY_STOP_AT");
    }
    void TearDown() override {
        for (const char* name : {"KAVEX_RELAY_SCRIPT", "KAVEX_RELAY_ANCHOR", "KAVEX_RELAY_SIGNER", "KAVEX_RELAY_RECORD",
                                 "KAVEX_RELAY_STOP_AT"}) {
            unsetenv(name);
        }
    }

    // The script's first lines: the names, which also name the installed copy.
    std::string Names() const {
        return "local L = _launcher\nL.appName = '" + mAppName + "'\nL.fileName = '" + mAppName +
               "'\nL.title = 'Relay'\n";
    }
    // A path as the command line carries it.
    static std::string OnCommandLine(const fs::path& path) {
        return QuoteCommandLineItem(String::FromUtf8(path.string())).ToUtf8();
    }

    // Runs the installed program and waits for it.
    void StartInstalled() {
        int id = 0;
        ASSERT_TRUE(Process::Start(String::FromUtf8(OnCommandLine(mInstalled)), S(mFolder.parent_path()), &id));
        ASSERT_TRUE(Process::Wait(id, 30000));
    }
    std::vector<std::string> Records() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(mRecord));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    size_t Downloads() const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(mFolder)) n += entry.path().filename().string().find('[') != std::string::npos;
        return n;
    }
    // Waits until a run after the first `before` records reached the stage
    // loop (run state 1) and no download is left, as a relay ends.
    bool WaitForQuiet(size_t before) {
        for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
            const auto lines = Records();
            const bool finished = lines.size() > before && std::any_of(lines.begin() + long(before), lines.end(),
                                                                       [](const std::string& l) { return l.ends_with("\t1"); });
            if (finished && Downloads() == 0) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The installed build 1 finds build 2, which copies itself over build 1
    // and restarts it, which deletes the download.
    void CheckUpgradeRelay() {
        StartInstalled();
        ASSERT_TRUE(WaitForQuiet(0)) << ReadText(mRecord);
        std::this_thread::sleep_for(200ms);
        const auto lines = Records();
        ASSERT_EQ(lines.size(), 3u) << ReadText(mRecord);
        const fs::path download =
            mInstalled.string() + "[" + DigestText(ComputeDigest(mBuild2.data(), mBuild2.size())).ToUtf8() + "]";
        // The three copies record as they end, which need not be in turn.
        const std::multiset<std::string> runs(lines.begin(), lines.end());
        EXPECT_EQ(runs, (std::multiset<std::string>{mInstalled.string() + "\t\t2",
                                                     download.string() + "\t/copy " + OnCommandLine(mInstalled) + "\t2",
                                                     mInstalled.string() + "\t/delete " + OnCommandLine(download) + "\t1"}));
        EXPECT_TRUE(ReadText(mInstalled) == mBuild2);
        EXPECT_EQ(mServer.RequestCount("/mc"), 1u);
        // Nothing was written anywhere but the install folder, which holds
        // the installed copy and the running copy's lock file.
        std::set<std::string> entries;
        for (const auto& entry : fs::directory_iterator(mFolder)) entries.insert(entry.path().filename().string());
        EXPECT_EQ(entries, (std::set<std::string>{mInstalled.filename().string(), ".kavex-instance.lock"})) << mFolder;
        // The next start finds itself up to date.
        StartInstalled();
        EXPECT_EQ(mServer.RequestCount("/mc"), 1u);
        EXPECT_EQ(Records().size(), 4u);
    }

    // The start menu's "Uninstall" action starts the installed copy with
    // "/uninstall", which hands the work to a temporary copy of itself.
    void CheckUninstallRelay() {
        WriteText(mScript, Names() + "L.appAutoStart = true\nL:installApp()\n"
                                     "if string.find(L.cmd, '/uninstall') then L:uninstallApp() end\n");
        StartInstalled();
        RegistryKey key(RegistryRoot::CurrentUser);
        ASSERT_TRUE(key.OpenSubKey(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Relay"));
        const fs::path menu = KnownFolders::StartMenu().ToUtf8() + "/Relay.desktop";
        EXPECT_TRUE(fs::exists(menu));

        int id = 0;
        ASSERT_TRUE(Process::Start(String::FromUtf8(OnCommandLine(mInstalled)) + u" /uninstall", S(mFolder.parent_path()), &id));
        ASSERT_TRUE(Process::Wait(id, 30000));
        // The temporary copy does the work after the installed copy has ended,
        // and removes the folder before the menu entry, the autostart entry and
        // the uninstall record: wait for all of it.
        const auto uninstalled = [&] {
            RegistryKey record(RegistryRoot::CurrentUser);
            return !fs::exists(mFolder) && !fs::exists(menu) && !Shortcut::HasAutoStart(u"Relay") &&
                   !record.OpenSubKey(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Relay");
        };
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end && !uninstalled();) {
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_FALSE(fs::exists(mFolder));
        EXPECT_FALSE(fs::exists(menu));
        EXPECT_FALSE(Shortcut::HasAutoStart(u"Relay"));
        RegistryKey again(RegistryRoot::CurrentUser);
        EXPECT_FALSE(again.OpenSubKey(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Relay"));
        // The data root and what else lives in it stay.
        EXPECT_TRUE(fs::is_directory(mFolder.parent_path()));
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end && Records().size() < 3;) {
            std::this_thread::sleep_for(50ms);
        }
        const auto lines = Records();
        ASSERT_EQ(lines.size(), 3u) << ReadText(mRecord);
        const std::string temporary = KnownFolders::Temporary().ToUtf8() + "/kavex-";
        EXPECT_TRUE(lines[1].starts_with(temporary) || lines[2].starts_with(temporary)) << ReadText(mRecord);
    }

    std::string mAppName = "relay";
    ScriptedHttpServer mServer;
    fs::path mFolder, mInstalled, mScript, mRecord;
    std::string mBuild1, mBuild2;
};

// The same relays for a player whose home folder holds a blank and a
// non-ASCII name, with an application name that holds a blank: every path
// the copies hand each other has blanks in it.
class RelayWithBlanksTest : public RelayTest {
protected:
    void SetUp() override {
        const fs::path home = MakeTempDir("home of 玩家") / "Player One";
        for (const auto& [name, below] : {std::pair<const char*, const char*>{"HOME", ""},
                                          {"XDG_DATA_HOME", ".local/share"},
                                          {"XDG_CONFIG_HOME", ".config"},
                                          {"TMPDIR", "tmp files"}}) {
            const char* old = getenv(name);
            mSaved.emplace_back(name, old != nullptr ? old : "");
            const fs::path folder = home / below;
            fs::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
        mAppName = "Kavex Demo";
        RelayTest::SetUp();
    }
    void TearDown() override {
        RelayTest::TearDown();
        for (const auto& [name, value] : mSaved) setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> mSaved;
};

TEST_F(RelayTest, UpgradeHandsOverThroughThreeProcesses) { CheckUpgradeRelay(); }

TEST_F(RelayWithBlanksTest, UpgradeHandsOverThroughThreeProcesses) {
    ASSERT_NE(mInstalled.string().find(' '), std::string::npos);
    CheckUpgradeRelay();
}

TEST_F(RelayTest, AStopAtAnyStepLeavesOneWorkingProgramAndTheNextStartCleansUp) {
    for (const char* step : {"copy", "copied", "delete"}) {
        SCOPED_TRACE(step);
        SetUp();
        fs::remove(mRecord);
        setenv("KAVEX_RELAY_STOP_AT", step, 1);
        StartInstalled();
        // Let the relay reach its stop.
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            if (std::string(step) == "copy" ? Downloads() == 1 : ReadText(mInstalled) == mBuild2) break;
            std::this_thread::sleep_for(50ms);
        }
        std::this_thread::sleep_for(500ms);
        const std::string installed = ReadText(mInstalled);
        EXPECT_TRUE(installed == mBuild1 || installed == mBuild2);
        EXPECT_EQ(Downloads(), 1u);

        unsetenv("KAVEX_RELAY_STOP_AT");
        const size_t before = Records().size();
        StartInstalled();
        ASSERT_TRUE(WaitForQuiet(before)) << ReadText(mRecord);
        EXPECT_TRUE(ReadText(mInstalled) == mBuild2);
        EXPECT_EQ(Downloads(), 0u);
    }
}

TEST_F(RelayTest, UninstallRunsThroughATemporaryCopy) { CheckUninstallRelay(); }

TEST_F(RelayWithBlanksTest, UninstallRunsThroughATemporaryCopy) { CheckUninstallRelay(); }

} // namespace
} // namespace kavex::test
