/*
 * Exercises DownloadSlot and HallSlot against a scripted local HTTP server. It covers building
 * server information addresses, attaching cookies from a replaceable cookie source, giving up
 * stalled or failed transfers on a manual clock, saving finished files and resuming staged plug-in
 * downloads. Each fixture test starts a slot and drives it with Poll until the worker is gone. It
 * then inspects the buffer, the saved files, the requests the server recorded and the captured
 * log. Tests that install a cookie source put the previous one back, and clocks are installed
 * through a scoped object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LogCapture.h"
#include "TransferTestSupport.h"
#include "common/Compression.h"
#include "platform/ManualClock.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "transfer/CookieSource.h"
#include "transfer/DownloadSlot.h"

using namespace kavex;
using namespace kavex::test;
using namespace std::chrono;

// With a sign template the id gets an S prefix and {sign} becomes a 32-hex-digit value; without
// one the id is copied as found and {sign} stays. The page key sid is tried first and server
// second, so cases one and four give the same id and sign. With neither key the id is empty, or
// just S when signing.
TEST(ServerInfoUrl, IdValueSignAndPlaceholders) {
    struct Case {
        const char16_t* mPage;
        const char16_t* mSign;
        const char16_t* mExpected;
    } cases[] = {
        {u"http://p/?sid=123&x=1", u"k{sid}", u"http://i/?id=S123&sign=e4181b2d609bc4d520202d4e22611712"},
        {u"http://p/?sid=123", u"", u"http://i/?id=123&sign={sign}"},
        {u"http://p/?sid=S9", u"", u"http://i/?id=S9&sign={sign}"},
        {u"http://p/?server=123", u"k{sid}", u"http://i/?id=S123&sign=e4181b2d609bc4d520202d4e22611712"},
        {u"http://p/?nothing", u"", u"http://i/?id=&sign={sign}"},
        {u"http://p/?nothing", u"abc", u"http://i/?id=S&sign=900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerInfoUrl(u"http://i/?id={sid}&sign={sign}", u"sid", u"server", c.mPage, c.mSign),
                  String(c.mExpected))
            << String(c.mPage).ToUtf8();
    }
}

namespace {

// Records the address it was asked for and always answers the same cookie, whose 20 characters
// appear in the logged length below.
class FakeCookies : public ICookieSource {
public:
    String CookiesFor(const String& url) override {
        mAsked = url;
        return u"session=secret-token";
    }
    String mAsked;
};

class DownloadSlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mServer.IsRunning());
        mFolder = MakeTempDir("slot");
    }
    String Path(const char* name) { return U((mFolder / name).string()); }
    std::string Read(const char* name) {
        std::ifstream in(mFolder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Polls until the slot drops its worker, keeping the last Poll result in answer; gives up
    // after ten seconds.
    bool PollUntilDone(DownloadSlot& slot, bool& answer) {
        return WaitUntil(
            [&] {
                answer = slot.Poll();
                return !slot.mWorker;
            },
            seconds(10));
    }
    ScriptedHttpServer mServer;
    std::filesystem::path mFolder;
};

} // namespace

TEST_F(DownloadSlotTest, ServerInfoCarriesCookiesWithoutLoggingThem) {
    LogCapture log;
    FakeCookies cookies;
    ICookieSource* previous = SetCookieSource(&cookies);
    mServer.Serve("/info", R"({"status":0})");
    DownloadSlot slot;
    // The {sid} placeholder in the info address is filled from the sid value of the page address,
    // 77 here, as the recorded query shows.
    slot.StartServerInfoDownload(U(mServer.Url("/info?sid={sid}")), u"sid", u"", u"http://p/?sid=77", u"");
    bool answer = false;
    ASSERT_TRUE(PollUntilDone(slot, answer));
    SetCookieSource(previous);
    EXPECT_TRUE(answer);
    EXPECT_EQ(BufferString(slot.mBuffer), R"({"status":0})");
    // The cookie source is asked for scheme, host and port only, without the path or query of the
    // request.
    EXPECT_EQ(cookies.mAsked, String(u"http://127.0.0.1:") + U(std::to_string(mServer.Port())));
    auto requests = mServer.Requests("/info");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Cookie"), "session=secret-token");
    EXPECT_EQ(requests[0].mQuery, "sid=77");
    // Only the cookie length is logged: session=secret-token has 20 characters, and no log line
    // may contain the value.
    EXPECT_EQ(log.Matching("[MC] Got cookie of " + mServer.Url("/info?sid={sid}") + ": 20").size(), 1u) << log.All();
    EXPECT_EQ(log.Matching("secret").size(), 0u);
}

// A store that answers later, as the browser's does from its own process.
class LaterCookies : public ICookieSource {
public:
    // Counts synchronous asks so the test can show the slot only uses RequestCookies.
    String CookiesFor(const String&) override {
        ++mSynchronousAsks;
        return u"never=used";
    }
    // Keeps each callback unanswered until the test calls it, in the order the slot asked.
    void RequestCookies(const String&, std::function<void(const String&)> done) override {
        mPending.push_back(std::move(done));
    }
    int mSynchronousAsks = 0;
    std::vector<std::function<void(const String&)>> mPending;
};

// The window thread never waits for the cookie store: the request starts
// when the cookies come, or without them when they do not come in time, and
// an answer for a request given up meanwhile starts nothing.
TEST_F(DownloadSlotTest, ServerInfoWaitsForCookiesWithoutHoldingTheCaller) {
    LaterCookies cookies;
    ICookieSource* previous = SetCookieSource(&cookies);
    mServer.Serve("/info", R"({"status":0})");
    ManualClock clock(1000);
    ScopedClock scoped(clock);

    DownloadSlot slot;
    slot.StartServerInfoDownload(U(mServer.Url("/info?sid={sid}")), u"sid", u"", u"http://p/?sid=5", u"");
    // Starting returns while the slot still waits; Poll answers false and nothing reaches the
    // server until cookies arrive.
    EXPECT_TRUE(slot.WaitingForCookies());
    EXPECT_FALSE(slot.Poll());
    EXPECT_EQ(mServer.RequestCount("/info"), 0u);
    ASSERT_EQ(cookies.mPending.size(), 1u);
    // Answering the first pending callback starts the request carrying those cookies.
    cookies.mPending[0](u"session=later");
    EXPECT_FALSE(slot.WaitingForCookies());
    bool answer = false;
    ASSERT_TRUE(PollUntilDone(slot, answer));
    EXPECT_TRUE(answer);
    ASSERT_EQ(mServer.Requests("/info").size(), 1u);
    EXPECT_EQ(mServer.Requests("/info")[0].Header("Cookie"), "session=later");

    // No answer: after the limit the request goes without cookies.
    slot.StartServerInfoDownload(U(mServer.Url("/info?sid={sid}")), u"sid", u"", u"http://p/?sid=6", u"");
    // At exactly the wait limit the slot still waits; one millisecond more makes the next Poll
    // send the request without cookies.
    clock.AdvanceMilliseconds(DownloadSlot::_COOKIE_WAIT_LIMIT);
    EXPECT_FALSE(slot.Poll());
    EXPECT_TRUE(slot.WaitingForCookies());
    clock.AdvanceMilliseconds(1);
    slot.Poll();
    EXPECT_FALSE(slot.WaitingForCookies());
    ASSERT_TRUE(PollUntilDone(slot, answer));
    ASSERT_EQ(mServer.Requests("/info").size(), 2u);
    EXPECT_EQ(mServer.Requests("/info")[1].Header("Cookie"), "");
    EXPECT_EQ(mServer.Requests("/info")[1].mQuery, "sid=6");

    // The late answer of the second question, and one for a request that
    // was stopped, start nothing.
    slot.StartServerInfoDownload(U(mServer.Url("/info?sid={sid}")), u"sid", u"", u"http://p/?sid=7", u"");
    // Destroying the worker also ends the wait, so the third request's callback has nothing left
    // to start.
    slot.DestroyWorker();
    EXPECT_FALSE(slot.WaitingForCookies());
    // One callback was handed out per start; the second and third are answered only now.
    ASSERT_EQ(cookies.mPending.size(), 3u);
    cookies.mPending[1](u"late=1");
    cookies.mPending[2](u"late=2");
    EXPECT_FALSE(slot.mWorker);
    EXPECT_EQ(mServer.Requests("/info").size(), 2u);
    // Every cookie came through RequestCookies; CookiesFor was never called.
    EXPECT_EQ(cookies.mSynchronousAsks, 0);
    SetCookieSource(previous);
}

TEST_F(DownloadSlotTest, StalledDownloadIsGivenUpPerKind) {
    ManualClock clock(1000);
    ScopedClock scoped(clock);
    HttpScript stall;
    stall.mBodySize = 100;
    stall.mStall = true;
    stall.mStallMs = 3000;
    mServer.Script("/stall", stall);
    // A given-up server information download answers false and a given-up micro-client download
    // answers true; neither leaves a file.
    struct Case {
        int32_t mKind;
        bool mAnswer;
    } cases[] = {{DownloadSlot::_KIND_SERVER_INFO, false}, {DownloadSlot::_KIND_MICRO_CLIENT, true}};
    for (const Case& c : cases) {
        DownloadSlot slot;
        if (c.mKind == DownloadSlot::_KIND_SERVER_INFO) {
            slot.StartServerInfoDownload(U(mServer.Url("/stall")), u"", u"", u"", u"");
        } else {
            slot.StartMicroClientDownload(U(mServer.Url("/stall")), Path("mc"));
        }
        EXPECT_FALSE(slot.Poll());
        // Time is the manual clock's: 5000 ms is still tolerated and 5001 ms gives the slot up.
        clock.AdvanceMilliseconds(5000);
        EXPECT_FALSE(slot.Poll()) << "exactly 5000 ms is not yet a stall";
        ASSERT_TRUE(slot.mWorker);
        clock.AdvanceMilliseconds(1);
        EXPECT_EQ(slot.Poll(), c.mAnswer) << c.mKind;
        EXPECT_FALSE(slot.mWorker);
        EXPECT_FALSE(std::filesystem::exists(mFolder / "mc"));
    }
}

TEST_F(DownloadSlotTest, FinishedDownloadsAreSaved) {
    LogCapture log;
    // The plug-in and hall answers are the same compressed block of a 10000-byte pattern.
    const std::string payload = ScriptedHttpServer::PatternBody(10000);
    ByteBuffer block;
    block.Append(payload.data(), static_cast<_dword>(payload.size()));
    ASSERT_TRUE(CompressBuffer(block, false));
    const std::string compressed = BufferString(block);
    mServer.Serve("/plugin", compressed);
    mServer.Serve("/hall", compressed);

    DownloadSlot slot;
    slot.StartPluginDownload(U(mServer.Url("/plugin")), Path("setup"));
    bool answer = true;
    ASSERT_TRUE(PollUntilDone(slot, answer));
    EXPECT_FALSE(answer) << "a finished plug-in download answers false";
    EXPECT_TRUE(Read("setup") == payload) << "saved decompressed";
    // Finishing clears the target file name.
    EXPECT_TRUE(slot.mFileName.IsEmpty());

    // A second start for a file already in place logs that and starts no worker.
    slot.StartPluginDownload(U(mServer.Url("/plugin")), Path("setup"));
    EXPECT_FALSE(slot.mWorker);
    EXPECT_EQ(log.Matching("[MC] Plugin file exists ").size(), 1u);

    HallSlot hall;
    hall.StartDownload(U(mServer.Url("/hall")), Path("hall"));
    ASSERT_TRUE(WaitUntil([&] { return hall.Poll(); }, seconds(10)));
    // The hall slot keeps the received bytes compressed, unlike the plug-in slot.
    EXPECT_TRUE(Read("hall") == compressed) << "the hall is saved as received";
    EXPECT_EQ(log.Matching("[MC] Save file to ").size(), 2u);
    // Both save lines, plug-in and hall, end in 1, while the damaged block below logs 0.
    EXPECT_EQ(log.Matching(", 1").size(), 2u);
}

TEST_F(DownloadSlotTest, DamagedBlockIsNotSaved) {
    LogCapture log;
    // Bytes that do not unpack as a block: the micro-client slot still finishes with true, but
    // writes no file and logs the save with 0.
    std::string damaged = "\xF7\xF4\xE4\xC8\xCA\xD7\xD5\xC2\xD4\xD4\xC2\xC3\xE1\xCE\xCB\xC2\x10\x00\x00\x00garbage";
    mServer.Serve("/mc", damaged);
    DownloadSlot slot;
    slot.StartMicroClientDownload(U(mServer.Url("/mc")), Path("mc"));
    bool answer = false;
    ASSERT_TRUE(PollUntilDone(slot, answer));
    EXPECT_TRUE(answer);
    EXPECT_FALSE(std::filesystem::exists(mFolder / "mc"));
    EXPECT_EQ(log.Matching("[MC] Save file to ").size(), 1u);
    EXPECT_EQ(log.Matching(", 0").size(), 1u);
}

TEST_F(DownloadSlotTest, DigestFetchAndReport) {
    mServer.Serve("/mc.md5", "0123456789abcdef0123456789abcdef");
    HttpScript missing;
    missing.mStatus = 404;
    missing.mBody = "0123456789abcdef0123456789abcdef";
    mServer.Script("/gone.md5", missing);
    mServer.Serve("/report", "ignored");
    DownloadSlot slot;
    // The digest is the body text as served; a 404 answer yields empty even with a digest-like
    // body, as does an empty address.
    EXPECT_EQ(slot.FetchMicroClientDigest(U(mServer.Url("/mc.md5"))), String(u"0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(slot.FetchMicroClientDigest(U(mServer.Url("/gone.md5"))).IsEmpty());
    EXPECT_TRUE(slot.FetchMicroClientDigest(String()).IsEmpty());
    // Report sends one request and keeps neither its body nor any progress.
    slot.Report(U(mServer.Url("/report?c=1")));
    EXPECT_EQ(mServer.RequestCount("/report"), 1u);
    EXPECT_EQ(slot.mBuffer.Size(), 0u);
    EXPECT_EQ(slot.mProgress.load(), 0.0f);
}

// Failures are failures in the slots too: a refused redirect leaves no
// installer and no "saved" line, an endless server information answer ends
// at its cap, and each ends as a download that does not move (given up by
// the poll), never as a finished one.
TEST_F(DownloadSlotTest, FailedDownloadsSaveNothingAndAreGivenUp) {
    ManualClock clock(1000);
    ScopedClock scoped(clock);
    LogCapture log;
    // A redirect to a file address is refused by the web client.
    mServer.Redirect("/plugin", "file:///etc/passwd");
    HttpScript endless;
    endless.mEndless = true;
    mServer.Script("/info", endless);
    for (int kind : {DownloadSlot::_KIND_PLUGIN, DownloadSlot::_KIND_SERVER_INFO}) {
        SCOPED_TRACE(kind);
        DownloadSlot slot;
        if (kind == DownloadSlot::_KIND_PLUGIN) {
            slot.StartPluginDownload(U(mServer.Url("/plugin")), Path("setup"));
        } else {
            slot.StartServerInfoDownload(U(mServer.Url("/info")), u"", u"", u"", u"");
        }
        const char* expected =
            kind == DownloadSlot::_KIND_PLUGIN ? "[WS] Web download redirect refused : " : "over its limit of 16777216";
        // Waits for the failure line and for progress to drop to 0, the value of a download that
        // does not move.
        ASSERT_TRUE(WaitUntil([&] { return !log.Matching(expected).empty() && slot.mProgress.load() == 0.0f; },
                              seconds(20)))
            << log.All();
        // A failed download never answers true: Poll is false before and after the stall limit,
        // and only passing the limit removes the worker.
        EXPECT_FALSE(slot.Poll());
        clock.AdvanceMilliseconds(DownloadSlot::_STALL_LIMIT + 1);
        EXPECT_FALSE(slot.Poll());
        EXPECT_FALSE(slot.mWorker) << "given up";
        // The buffer stays under 16 << 20 bytes, the 16777216 cap named in the log line.
        EXPECT_LT(slot.mBuffer.Size(), 16u << 20);
    }
    EXPECT_FALSE(std::filesystem::exists(mFolder / "setup"));
    EXPECT_FALSE(std::filesystem::exists(mFolder / "setup.part"));
    EXPECT_TRUE(log.Matching("[MC] Save file to ").empty()) << log.All();
}

// The plug-in installer streams into "<file>.part" and a second start
// resumes it from there; the finished file is unpacked and renamed into
// place by the worker.
TEST_F(DownloadSlotTest, FileDownloadResumesItsStagingFile) {
    const std::string payload = ScriptedHttpServer::PatternBody(200000);
    mServer.Serve("/plugin", payload);
    // Stages the first 50000 bytes so the start resumes with Range bytes=50000-.
    std::ofstream(mFolder / "setup.part", std::ios::binary) << payload.substr(0, 50000);
    DownloadSlot slot;
    slot.StartPluginDownload(U(mServer.Url("/plugin")), Path("setup"));
    bool answer = true;
    ASSERT_TRUE(PollUntilDone(slot, answer));
    EXPECT_FALSE(answer);
    EXPECT_TRUE(Read("setup") == payload);
    // The staging file is renamed away once the whole body is in place.
    EXPECT_FALSE(std::filesystem::exists(mFolder / "setup.part"));
    auto requests = mServer.Requests("/plugin");
    ASSERT_EQ(requests.size(), 1u);
    // One request suffices: only the missing 150000 of 200000 bytes are asked for.
    EXPECT_EQ(requests[0].Header("Range"), "bytes=50000-");
}
