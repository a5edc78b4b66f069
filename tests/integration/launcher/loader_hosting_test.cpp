// The loader hosting against loopback servers and real loader modules: the
// test loader (which records every call in a file), its variants without
// _KavexProgress or _KavexRender, and the signed demo loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Compression.h"
#include "common/Digest.h"
#include "common/Log.h"
#include "launcher/loader/LoaderState.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileCodec.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/ManualClock.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/Signature.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;
using test::HttpScript;
using test::ScriptedHttpServer;

constexpr const char16_t* kSupport = u"http://support.example/help";

String Path(const fs::path& path) { return String::FromUtf8(path.string()); }

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when the file is mapped into this process, that is, was loaded.
bool IsMapped(const fs::path& path) {
    std::string maps = ReadBytes("/proc/self/maps");
    return maps.find(fs::weakly_canonical(path).string()) != std::string::npos;
}

std::string DigestOf(const std::string& bytes) {
    return DigestText(ComputeDigest(bytes.data(), bytes.size())).ToUtf8();
}

class LoaderHostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        mDesktop = ui::HeadlessBackend::Install();
        ASSERT_TRUE(ui::RegisterClass(u"LoaderTestWindow", 0, &ui::DefWindowProc));
        mTop = ui::CreateWindowEx(0, u"LoaderTestWindow", u"main", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0,
                                  640, 480, nullptr);
        mRender = ui::CreateWindowEx(0, u"LoaderTestWindow", u"", ui::WS_CHILD | ui::WS_VISIBLE, 10, 10, 400, 300, mTop);
        ASSERT_NE(mRender, nullptr);
        mFolder = test::MakeTempDir("loader");
        mLog = mFolder / "calls.log";
        setenv("KAVEX_TEST_LOADER_LOG", mLog.c_str(), 1);
        unsetenv("KAVEX_TEST_LOADER_CREATE");
        unsetenv("KAVEX_TEST_LOADER_BLANK_UPDATES");
        unsetenv("KAVEX_TEST_LOADER_LOGICAL");
        Environment::Remove(u"[MICRO-CLIENT]");
        // The loader folder is the current directory, as with useCurrentPath.
        mPreviousFolder = FileSystem::ChangeFolder(Path(mFolder));
        mState.mTrust.mSignerNames = {u"Kavex Loader Signing"};
        mState.mTrust.mAcceptedDigests.clear();
        mState.mTrust.mSupportAddress = kSupport;
        mState.mTrust.mBlacklistAddress = String::FromUtf8(mBlacklist.Url("/dev/bl"));
        mBlacklist.Serve("/dev/bl", "");
    }
    void TearDown() override {
        mState.CleanUp();
        FileSystem::ChangeFolder(mPreviousFolder);
        ui::ResetWindowSystem();
    }

    // A copy of a loader, signed by the demo signer or the other one.
    fs::path Signed(const char* source, const std::string& name, bool otherSigner = false) {
        fs::path out = mFolder / name;
        EXPECT_TRUE(SignFile(String::FromUtf8(source),
                             String::FromUtf8(otherSigner ? KAVEX_OTHER_SIGNER_KEY : KAVEX_DEMO_SIGNER_KEY),
                             String::FromUtf8(otherSigner ? KAVEX_OTHER_SIGNER_CERT : KAVEX_DEMO_SIGNER_CERT),
                             Path(out)));
        return out;
    }
    fs::path Copy(const char* source, const std::string& name) {
        fs::path out = mFolder / name;
        fs::copy_file(source, out, fs::copy_options::overwrite_existing);
        return out;
    }

    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(mLog);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool Called(const std::string& line) const {
        for (const std::string& call : Calls())
            if (call == line) return true;
        return false;
    }
    bool AnyCallStartingWith(const std::string& prefix) const {
        for (const std::string& call : Calls())
            if (call.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // Ticks until the condition holds; a condition that never comes true
    // fails after the time limit instead of hanging.
    bool TickUntil(const std::function<bool()>& condition, int limitMs = 15000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end) {
            mState.Tick();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void SelectLocal(const fs::path& file, const char16_t* prefix = u"local:\\\\") {
        mState.Select(String(prefix) + Path(file), String());
        mState.ChooseFolder(String(), 0, true);
    }
    void SelectRemote(const std::string& url, const std::string& digest) {
        mState.Select(String::FromUtf8(url), String::FromUtf8(digest));
        mState.ChooseFolder(String(), 0, true);
    }

    ui::HeadlessBackend* mDesktop = nullptr;
    ui::HWND mTop = nullptr;
    ui::HWND mRender = nullptr;
    fs::path mFolder;
    fs::path mLog;
    String mPreviousFolder;
    ScriptedHttpServer mBlacklist;
    LoaderState mState;
};

// A local loader is used as it is, whatever case its prefix is written in:
// no digest check, no download; created with the render window's native id
// and given its parameters in order, "foaparam" extended once.
TEST_F(LoaderHostingTest, LocalLoaderIsLoadedAndSetUp) {
    for (const char16_t* prefix : {u"local:\\\\", u"LOCAL://", u"Local:\\\\"}) {
        SCOPED_TRACE(String(prefix).ToUtf8());
        fs::remove(mLog);
        fs::path loader = Signed(KAVEX_TEST_LOADER, "local.lod");
        SelectLocal(loader, prefix);
        for (const char16_t* parameter : {u"param1=a=b", u"foaparam=|x|", u"foaparam=second", u"novalue", u"=stop",
                                          u"after=1"})
            mState.AddParameter(String(parameter));
        ASSERT_TRUE(mState.Start(mRender));
        ASSERT_TRUE(mState.IsLoaded());
        EXPECT_TRUE(mState.LoaderFile().Equals(Path(loader).Text()));
        EXPECT_EQ(mState.Progress(), 1.0f);
        std::vector<std::string> expected = {
            "create " + std::to_string(ui::GetNativeWindowId(mRender)) + " 1 [||]",
            "message 1104 1 0", // the device scale, before the parameters
            "setup param1=a=b",
            "setup foaparam=x|pluginver|0x00010005",
            "setup foaparam=second",
            "setup novalue=",
        };
        EXPECT_EQ(Calls(), expected);
        String marker;
        EXPECT_TRUE(Environment::GetText(LoaderState::ModuleMarkerName(mState.ModuleHandle()), marker));
        EXPECT_TRUE(marker.Equals(Path(loader).Text()));
        mState.CleanUp();
        EXPECT_EQ(Calls().back(), "delete");
        EXPECT_FALSE(IsMapped(loader));
    }
}

TEST_F(LoaderHostingTest, FoaParameterIsLeftAloneWithTheMicroClientMarker) {
    Environment::SetText(u"[MICRO-CLIENT]", u"1");
    SelectLocal(Signed(KAVEX_TEST_LOADER, "local.lod"));
    mState.AddParameter(u"foaparam", u"|x|");
    ASSERT_TRUE(mState.Start(mRender));
    EXPECT_TRUE(Called("setup foaparam=|x|"));
    Environment::Remove(u"[MICRO-CLIENT]");
}

// A loader file already in the folder with the expected digest is loaded
// without a download, and the tick report says so with pf=2.
TEST_F(LoaderHostingTest, CachedLoaderWithMatchingDigestIsNotDownloaded) {
    ScriptedHttpServer server;
    fs::path cached = Signed(KAVEX_TEST_LOADER, "kavex3d.lod");
    SelectRemote(server.Url("/kavex3d.lod"), DigestOf(ReadBytes(cached)));
    mState.AddParameter(String::FromUtf8("tickurl=" + server.Url("/tick?id=7")));
    ASSERT_TRUE(mState.Start(mRender));
    EXPECT_TRUE(mState.IsLoaded());
    ASSERT_TRUE(TickUntil([&] { return server.RequestCount("/tick") == 1; }));
    EXPECT_EQ(server.Requests("/tick")[0].mQuery, "id=7&pf=2");
    EXPECT_EQ(server.RequestCount("/kavex3d.lod"), 0u);
}

// A remote loader is fetched with "?pv=10005" and the Host header of its
// address, checked, written into place and loaded; plain and compressed.
TEST_F(LoaderHostingTest, DownloadedLoaderIsInstalledAndLoaded) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        ScriptedHttpServer server;
        std::string module = ReadBytes(Signed(KAVEX_TEST_LOADER, "signed.lod"));
        std::string served = module;
        if (compressed) {
            ByteBuffer block;
            block.Attach(module.data(), _dword(module.size()), true);
            ASSERT_TRUE(CompressBuffer(block, false));
            served.assign(reinterpret_cast<const char*>(block.Data()), block.Size());
        }
        server.Serve("/game/kavex3d.lod", served);
        fs::remove(mFolder / "kavex3d.lod");
        SelectRemote(server.Url("/game/kavex3d.lod"), DigestOf(module));
        mState.AddParameter(String::FromUtf8("tickurl=" + server.Url("/tick?a=1")));
        EXPECT_FALSE(mState.Start(mRender));
        ASSERT_TRUE(TickUntil([&] { return mState.IsLoaded(); }));
        std::vector<test::RecordedRequest> requests = server.Requests("/game/kavex3d.lod");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].mQuery, "pv=10005");
        EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
        EXPECT_EQ(ReadBytes(mFolder / "kavex3d.lod"), module);
        EXPECT_FALSE(fs::exists(mFolder / "kavex3d.lod.part"));
        ASSERT_TRUE(TickUntil([&] { return server.RequestCount("/tick") == 2; }));
        std::vector<std::string> queries;
        for (const auto& request : server.Requests("/tick")) queries.push_back(request.mQuery);
        std::sort(queries.begin(), queries.end());
        EXPECT_EQ(queries, (std::vector<std::string>{"a=1&pf=0", "a=1&pf=1"}));
        mState.CleanUp();
    }
}

// With alternative hosts A and B, a stalled download moves every five
// seconds from the own host to A, B and the own host again, always naming
// the own host in the Host header.
TEST_F(LoaderHostingTest, StalledDownloadRotatesThroughTheHosts) {
    ManualClock clock(1000);
    ScopedClock scoped(clock);
    ScriptedHttpServer own, a, b;
    HttpScript stall;
    stall.mBody = std::string(1000, 'x');
    stall.mStall = true;
    for (ScriptedHttpServer* server : {&own, &a, &b}) server->Script("/kavex3d.lod", stall);
    // An expected digest of zeros: a missing loader file must not pass for it.
    SelectRemote(own.Url("/kavex3d.lod"), std::string(32, '0'));
    mState.AddParameter(String::FromUtf8("cdnip=127.0.0.1:" + std::to_string(a.Port()) + " | \t127.0.0.1:" +
                                         std::to_string(b.Port())));
    EXPECT_FALSE(mState.Start(mRender));
    const std::string ownHost = "127.0.0.1:" + std::to_string(own.Port());
    struct Turn {
        ScriptedHttpServer* server;
        size_t count;
    };
    const Turn turns[] = {{&own, 1}, {&a, 1}, {&b, 1}, {&own, 2}, {&a, 2}};
    for (size_t i = 0; i < std::size(turns); ++i) {
        SCOPED_TRACE("turn " + std::to_string(i));
        ASSERT_TRUE(TickUntil([&] { return turns[i].server->RequestCount("/kavex3d.lod") == turns[i].count; }));
        EXPECT_EQ(turns[i].server->Requests("/kavex3d.lod").back().Header("Host"), ownHost);
        EXPECT_EQ(mState.HostIndex(), int32_t(i % 3));
        // Not yet five seconds: the attempt goes on.
        clock.AdvanceMilliseconds(_LOADER_HOST_TIMEOUT);
        mState.Tick();
        EXPECT_EQ(mState.HostIndex(), int32_t(i % 3));
        clock.AdvanceMilliseconds(1);
    }
    EXPECT_EQ(own.RequestCount("/kavex3d.lod") + a.RequestCount("/kavex3d.lod") + b.RequestCount("/kavex3d.lod"), 5u);
    EXPECT_FALSE(mState.IsLoaded());
}

// A download with another digest tries the next host after a pause.
TEST_F(LoaderHostingTest, DigestMismatchMovesToTheNextHost) {
    ScriptedHttpServer own, a;
    std::string module = ReadBytes(Signed(KAVEX_TEST_LOADER, "signed.lod"));
    own.Serve("/kavex3d.lod", "not the loader");
    a.Serve("/kavex3d.lod", module);
    SelectRemote(own.Url("/kavex3d.lod"), DigestOf(module));
    mState.AddParameter(String::FromUtf8("cdnip=127.0.0.1:" + std::to_string(a.Port())));
    EXPECT_FALSE(mState.Start(mRender));
    ASSERT_TRUE(TickUntil([&] { return mState.IsLoaded(); }));
    EXPECT_EQ(own.RequestCount("/kavex3d.lod"), 1u);
    EXPECT_EQ(a.RequestCount("/kavex3d.lod"), 1u);
    EXPECT_EQ(mState.HostIndex(), 1);
}

// Rounds that bring another digest are never repeated at once: the pause
// before the next one doubles from a second up to a minute, and no request
// goes out before it is over. The wrong file is not kept.
TEST_F(LoaderHostingTest, WrongDigestRoundsPauseLongerEachTime) {
    ManualClock clock(1000);
    ScopedClock scoped(clock);
    ScriptedHttpServer own, a;
    own.Serve("/kavex3d.lod", "not the loader");
    a.Serve("/kavex3d.lod", "not the loader either");
    SelectRemote(own.Url("/kavex3d.lod"), std::string(32, 'a'));
    mState.AddParameter(String::FromUtf8("cdnip=127.0.0.1:" + std::to_string(a.Port())));
    auto requests = [&] { return own.RequestCount("/kavex3d.lod") + a.RequestCount("/kavex3d.lod"); };
    EXPECT_FALSE(mState.Start(mRender));
    const _dword pauses[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (size_t i = 0; i < std::size(pauses); ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        ASSERT_TRUE(TickUntil([&] { return mState.FailedRounds() == int32_t(i + 1); }));
        EXPECT_EQ(mState.RoundPause(), pauses[i]);
        EXPECT_FALSE(fs::exists(mFolder / "kavex3d.lod.part"));
        clock.AdvanceMilliseconds(pauses[i] - 1);
        for (int k = 0; k < 10; ++k) mState.Tick();
        EXPECT_EQ(requests(), i + 1) << "nothing is asked during the pause";
        clock.AdvanceMilliseconds(1);
        ASSERT_TRUE(TickUntil([&] { return requests() == i + 2; }));
    }
    EXPECT_FALSE(mState.IsLoaded());
}

// Files that must not run end with their status text and are never mapped;
// a loader without _KavexProgress loads, one without _KavexRender does not.
TEST_F(LoaderHostingTest, RefusedLoadersAreNeverLoaded) {
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        bool loads;
        std::u16string status;
        const char* trace; // what the trace log says about the decision
    };
    const std::u16string badSignature = std::u16string(_LOADER_BAD_SIGNATURE_TEXT) + kSupport;
    const std::u16string notAccepted = std::u16string(_LOADER_NOT_ACCEPTED_TEXT) + kSupport;
    const Case cases[] = {
        {"signed", [&] { return Signed(KAVEX_TEST_LOADER, "ok.lod"); }, true, u"",
         "ok.lod verified, signed by \"Kavex Loader Signing\""},
        {"tampered payload",
         [&] {
             fs::path file = Signed(KAVEX_TEST_LOADER, "tampered.lod");
             std::string bytes = ReadBytes(file);
             bytes[100] ^= 0x01;
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
             return file;
         },
         false, badSignature,
         "tampered.lod refused: the signature does not match the contents (digest) (signer \"Kavex Loader Signing\")"},
        {"other signer", [&] { return Signed(KAVEX_TEST_LOADER, "other.lod", true); }, false, badSignature,
         "other.lod refused: the signer's name is not accepted (signer \"Kavex Other Signer\")"},
        {"unsigned", [&] { return Copy(KAVEX_TEST_LOADER, "unsigned.lod"); }, false, notAccepted, "unsigned.lod is not signed"},
        {"unsigned, accepted digest",
         [&] {
             fs::path file = Copy(KAVEX_TEST_LOADER, "accepted.lod");
             mState.mTrust.mAcceptedDigests = {FileDigest(Path(file))};
             return file;
         },
         true, u"", "accepted.lod accepted by its digest"},
        {"without _KavexProgress", [&] { return Signed(KAVEX_TEST_LOADER_NO_PROGRESS, "noprogress.lod"); }, true, u"",
         "noprogress.lod verified"},
        {"without _KavexRender", [&] { return Signed(KAVEX_TEST_LOADER_NO_RENDER, "norender.lod"); }, false, u"",
         "norender.lod lacks an export"},
    };
    std::string trace;
    SetLogSinks(LogSink{[](const char16_t* text, void* out, bool) { *static_cast<std::string*>(out) += String(text).ToUtf8() + "\n"; },
                        &trace},
                LogSink{[](const char16_t*, void*, bool) {}, nullptr});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        fs::remove(mLog);
        mState.mTrust.mAcceptedDigests.clear();
        fs::path file = c.make();
        SelectLocal(file);
        mState.Start(mRender);
        EXPECT_EQ(mState.IsLoaded(), c.loads);
        EXPECT_EQ(IsMapped(file), c.loads);
        EXPECT_EQ(std::u16string(mState.StatusText().View()), c.status);
        EXPECT_EQ(AnyCallStartingWith("create"), c.loads);
        if (c.loads) {
            EXPECT_EQ(mState.Exports().mProgress != nullptr, std::string(c.name) != "without _KavexProgress");
        }
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        // Refused files show their text on the loading screen from then on.
        mState.Tick();
        mState.CleanUp();
        EXPECT_FALSE(IsMapped(file));
    }    CloseLogFiles();
}

// A downloaded file that fails its check is not put in place, and not
// fetched again.
TEST_F(LoaderHostingTest, RefusedDownloadKeepsNothing) {
    ScriptedHttpServer server;
    std::string module = ReadBytes(Signed(KAVEX_TEST_LOADER, "other.lod", true));
    server.Serve("/kavex3d.lod", module);
    SelectRemote(server.Url("/kavex3d.lod"), DigestOf(module));
    EXPECT_FALSE(mState.Start(mRender));
    ASSERT_TRUE(TickUntil([&] { return !mState.StatusText().IsEmpty(); }));
    EXPECT_EQ(std::u16string(mState.StatusText().View()), std::u16string(_LOADER_BAD_SIGNATURE_TEXT) + kSupport);
    EXPECT_FALSE(fs::exists(mFolder / "kavex3d.lod"));
    EXPECT_FALSE(fs::exists(mFolder / "kavex3d.lod.part"));
    for (int i = 0; i < 20; ++i) mState.Tick();
    EXPECT_EQ(server.RequestCount("/kavex3d.lod"), 1u);
    EXPECT_FALSE(mState.IsLoaded());
}

// The blacklist answer bans the loaded file: with its own message or the
// default text; an answer of 15 bytes is ignored.
TEST_F(LoaderHostingTest, BlacklistedLoaderIsUnloaded) {
    struct Case {
        const char* name;
        std::u16string message;
        bool cut;
        std::u16string status;
    };
    const Case cases[] = {
        {"message", u"This build is banned", false, u"This build is banned"},
        {"no message", u"", false, std::u16string(_LOADER_BLACKLISTED_TEXT) + kSupport},
        {"15 bytes", u"", true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(mLog);
        fs::path file = Signed(KAVEX_TEST_LOADER, "banned.lod");
        _byte digest[16];
        DigestBytes(FileDigest(Path(file)), digest);
        std::string answer(reinterpret_cast<const char*>(digest), 16);
        uint32_t count = uint32_t(c.message.size());
        for (int shift = 0; shift < 32; shift += 8) answer.push_back(char(count >> shift));
        for (char16_t unit : c.message) {
            answer.push_back(char(unit & 0xFF));
            answer.push_back(char(unit >> 8));
        }
        if (c.cut) answer.resize(15);
        mBlacklist.Serve("/dev/bl", answer);
        size_t before = mBlacklist.RequestCount("/dev/bl");
        SelectLocal(file);
        ASSERT_TRUE(mState.Start(mRender));
        if (c.cut) {
            ASSERT_TRUE(TickUntil([&] { return mBlacklist.RequestCount("/dev/bl") == before + 1; }));
            TickUntil([] { return false; }, 300);
            EXPECT_FALSE(mState.IsBlacklisted());
            EXPECT_TRUE(mState.IsLoaded());
        } else {
            ASSERT_TRUE(TickUntil([&] { return mState.IsBlacklisted(); }));
            EXPECT_FALSE(mState.IsLoaded());
            EXPECT_FALSE(IsMapped(file));
            EXPECT_EQ(Calls().back(), "delete");
            size_t calls = Calls().size();
            for (int i = 0; i < 5; ++i) mState.Tick();
            EXPECT_EQ(Calls().size(), calls) << "a banned loader is not driven";
        }
        EXPECT_EQ(std::u16string(mState.StatusText().View()), c.status);
        EXPECT_EQ(mBlacklist.Requests("/dev/bl").back().Header("Host"),
                  "127.0.0.1:" + std::to_string(mBlacklist.Port()));
        mState.CleanUp();
    }
}

// Driving: the loading screen until the first frame, then update and render
// every tick; focus changes reach the loader; messages are forwarded only
// while it renders.
TEST_F(LoaderHostingTest, DriveUpdatesRendersAndForwardsFocus) {
    ManualClock clock(5000);
    ScopedClock scoped(clock);
    setenv("KAVEX_TEST_LOADER_BLANK_UPDATES", "2", 1);
    SelectLocal(Signed(KAVEX_TEST_LOADER, "drive.lod"));
    ASSERT_TRUE(mState.Start(mRender));
    ui::SetFocus(mRender);
    clock.AdvanceMilliseconds(16);
    mState.Tick();
    EXPECT_EQ(mState.ForwardMessage(0x0100, 65, 0), 0) << "not rendering yet";
    EXPECT_FALSE(mState.IsRendering());
    ui::Surface pixels;
    ASSERT_TRUE(ui::CaptureWindow(mRender, &pixels));
    EXPECT_EQ(pixels.PixelAt(2, 2), 0xFF111111u) << "the loading screen's background";
    clock.AdvanceMilliseconds(20);
    mState.Tick();
    clock.AdvanceMilliseconds(33);
    mState.Tick();
    EXPECT_TRUE(mState.IsRendering());
    EXPECT_EQ(mState.ForwardMessage(0x0100, 65, 7), 1);
    // Placement, sizing and non-client messages carry the launcher's own
    // structures: they stay with the launcher.
    for (ui::UINT kept : {0x000Fu, 0x0024u, 0x0046u, 0x0047u, 0x0083u}) {
        EXPECT_EQ(mState.ForwardMessage(kept, 0, 0x1234), 0) << kept;
    }
    // The focus on an ancestor changes nothing; on another window it is lost.
    ui::SetFocus(mTop);
    mState.Tick();
    ui::HWND other = ui::CreateWindowEx(0, u"LoaderTestWindow", u"other", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 50, 50,
                                        nullptr);
    ui::SetFocus(other);
    mState.Tick();
    ui::SetFocus(mRender);
    mState.Tick();

    std::vector<std::string> calls = Calls();
    // The creation and parameters come first; what follows is the drive.
    std::vector<std::string> drive(calls.begin() + 1, calls.end());
    std::vector<std::string> expected = {
        "message 1104 1 0", "message 6 1 0", "update 16", "update 20", "update 33",     "render",   "message 256 65 7", "update 0",
        "render",        "message 6 0 0", "update 0", "render", "message 6 1 0", "update 0",        "render",
    };
    EXPECT_EQ(drive, expected);
    EXPECT_EQ(mState.FocusState(), 1);
}

// On a HiDPI desktop the loader is told the device scale before anything
// else and again when it changes. A loader that answers takes sizes and
// mouse positions in logical pixels, as the launcher has them; one that
// does not (written before the message) gets them in the device pixels of
// its window, so its drawing and its input still agree.
TEST_F(LoaderHostingTest, LoaderIsToldTheDeviceScaleAndGetsPixelsItCanUse) {
    struct Case {
        bool logical;
        std::vector<std::string> atScaleTwo;
    };
    const ui::LPARAM moveAt30x40 = ui::LPARAM(30 | (40 << 16));
    const ui::LPARAM moveNegative = ui::LPARAM(uint16_t(-5) | (7 << 16));
    const ui::LPARAM farAway = ui::LPARAM(uint16_t(-30000) | (30000 << 16));
    const ui::LPARAM size400x300 = ui::LPARAM(400 | (300 << 16));
    const std::string mouse = std::to_string(KAVEX_MSG_MOUSEMOVE), button = std::to_string(KAVEX_MSG_LBUTTONDOWN);
    const std::string size = std::to_string(KAVEX_MSG_SIZE), wheel = std::to_string(KAVEX_MSG_MOUSEWHEEL);
    const Case cases[] = {
        {true,
         {"message 512 0 " + std::to_string(moveAt30x40), "message 513 1 " + std::to_string(moveNegative),
          "message 512 0 " + std::to_string(farAway), "message 5 0 " + std::to_string(size400x300),
          "message 522 7864320 " + std::to_string(moveAt30x40), "message 256 65 7"}},
        {false,
         {"message 512 0 " + std::to_string(60 | (80 << 16)),
          "message 513 1 " + std::to_string(uint16_t(-10) | (14 << 16)),
          "message 512 0 " + std::to_string(uint16_t(-32768) | (32767 << 16)),
          "message 5 0 " + std::to_string(800 | (600 << 16)),
          "message 522 7864320 " + std::to_string(60 | (80 << 16)), "message 256 65 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logical ? "logical" : "device");
        mState.CleanUp();
        fs::remove(mLog);
        setenv("KAVEX_TEST_LOADER_LOGICAL", c.logical ? "1" : "0", 1);
        mDesktop->SetDeviceScale(2);
        SelectLocal(Signed(KAVEX_TEST_LOADER, c.logical ? "scale-logical.lod" : "scale-device.lod"));
        mState.AddParameter(u"param1=x");
        ASSERT_TRUE(mState.Start(mRender));
        ASSERT_TRUE(TickUntil([this] { return mState.IsRendering(); }));
        std::vector<std::string> calls = Calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[1], "message 1104 2 0") << "told before the parameters";
        EXPECT_EQ(calls[2], "setup param1=x");
        fs::remove(mLog);
        mState.ForwardMessage(KAVEX_MSG_MOUSEMOVE, 0, moveAt30x40);
        mState.ForwardMessage(KAVEX_MSG_LBUTTONDOWN, 1, moveNegative);
        mState.ForwardMessage(KAVEX_MSG_MOUSEMOVE, 0, farAway);
        mState.ForwardMessage(KAVEX_MSG_SIZE, 0, size400x300);
        mState.ForwardMessage(KAVEX_MSG_MOUSEWHEEL, ui::WPARAM(120 << 16), moveAt30x40);
        mState.ForwardMessage(KAVEX_MSG_KEYDOWN, 65, 7);
        EXPECT_EQ(Calls(), c.atScaleTwo);

        // Back on an ordinary desktop every loader gets the launcher's pixels.
        fs::remove(mLog);
        mDesktop->SetDeviceScale(1);
        mState.Tick();
        mState.ForwardMessage(KAVEX_MSG_MOUSEMOVE, 0, moveAt30x40);
        calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "message 1104 1 0");
        EXPECT_EQ(calls.back(), "message 512 0 " + std::to_string(moveAt30x40));
    }
}

// An earlier load that still holds the module keeps it: the new load is
// refused and gives back only its own reference.
TEST_F(LoaderHostingTest, ModuleInUseIsNotLoadedAgain) {
    fs::path file = Signed(KAVEX_TEST_LOADER, "inuse.lod");
    Module earlier;
    ASSERT_TRUE(earlier.Load(Path(file)));
    Environment::SetText(LoaderState::ModuleMarkerName(earlier.Handle()), u"earlier");
    SelectLocal(file);
    mState.Start(mRender);
    EXPECT_FALSE(mState.IsLoaded());
    EXPECT_FALSE(AnyCallStartingWith("create"));
    EXPECT_NE(earlier.FindSymbol("_KavexCreate"), nullptr);
    Environment::SetText(LoaderState::ModuleMarkerName(earlier.Handle()), u"");
}

// The demo loader, signed by the build, passes the build's own trust and
// draws frames headless (into nothing).
TEST_F(LoaderHostingTest, DemoLoaderLoadsAndRendersWithTheBuildsTrust) {
    mState.mTrust = LoaderTrust::FromBuildSettings();
    mState.mTrust.mBlacklistAddress = String::FromUtf8(mBlacklist.Url("/dev/bl"));
    fs::path file = Copy(KAVEX_DEMO_LOADER_SIGNED, "demo.lod");
    SelectLocal(file);
    mState.AddParameter(u"param1", u"demo");
    ASSERT_TRUE(mState.Start(mRender));
    ASSERT_TRUE(mState.IsLoaded()) << mState.StatusText().ToUtf8();
    for (int i = 0; i < 5; ++i) mState.Tick();
    EXPECT_TRUE(mState.IsRendering());
    EXPECT_EQ(mState.ForwardMessage(0x0201, 0, (20 << 16) | 10), 1);
    using FrameCount = unsigned long (*)();
    Module view;
    ASSERT_TRUE(view.Load(Path(file)));
    auto frames = reinterpret_cast<FrameCount>(view.FindSymbol("KavexDemoFrameCount"));
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames(), 5u);
}

// The program carries the same signed demo loader as its resource
// "KAVEX3D.LOD", a zlib block.
TEST_F(LoaderHostingTest, EmbeddedDemoLoaderIsTheSignedOne) {
    ByteBuffer block;
    ASSERT_TRUE(LoadResource(u"kavex3d.lod", block));
    ASSERT_GE(block.Size(), _BLOCK_HEADER_SIZE);
    EXPECT_NE(block.Data()[15], 0) << "zlib, not LZMA";
    ASSERT_TRUE(DecompressBuffer(block));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Data()), block.Size()),
              ReadBytes(KAVEX_DEMO_LOADER_SIGNED));
}

} // namespace
} // namespace kavex

namespace kavex {
namespace {

// The loader folder: install.inf names an existing folder, or the
// application's folder under the data folder is used and recorded; the
// folder becomes the current directory either way.
TEST(LoaderFolder, InstallInfOrTheApplicationFolder) {
    String previous = FileSystem::CurrentDirectory();
    const fs::path appFolder = fs::path(KnownFolders::KavexData().ToUtf8()) / "Demo Game";
    fs::remove_all(appFolder);
    {
        LoaderState state;
        state.ChooseFolder(u"Demo Game", 1, false);
        EXPECT_TRUE(state.ApplicationId().Equals(u"Demo Game"));
        EXPECT_EQ(FileSystem::CurrentDirectory().ToUtf8(), appFolder.string());
        EXPECT_EQ(state.LoaderFile().ToUtf8(), (appFolder / "kavex3d.lod").string());
        std::string inf = ReadBytes(appFolder / "install.inf");
        std::u16string expected = String::FromUtf8(appFolder.string()).View().data();
        ASSERT_EQ(inf.size(), expected.size() * 2) << "UTF-16LE units, no mark, no terminator";
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(char16_t(_byte(inf[2 * i]) | (_byte(inf[2 * i + 1]) << 8)), expected[i]);
        }
    }
    {
        const fs::path elsewhere = test::MakeTempDir("elsewhere");
        std::u16string text = String::FromUtf8(elsewhere.string()).View().data();
        std::ofstream(appFolder / "install.inf", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
        LoaderState state;
        state.ChooseFolder(u"Demo Game", 1, false);
        EXPECT_EQ(state.LoaderFile().ToUtf8(), (elsewhere / "kavex3d.lod").string());
        EXPECT_EQ(FileSystem::CurrentDirectory().ToUtf8(), elsewhere.string());
        // useCurrentPath keeps the current directory, whatever the name.
        state.ChooseFolder(u"Demo Game", 1, true);
        EXPECT_EQ(state.LoaderFile().ToUtf8(), (elsewhere / "kavex3d.lod").string());
    }
    FileSystem::ChangeFolder(previous);
}

} // namespace
} // namespace kavex
