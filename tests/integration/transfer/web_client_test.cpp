/*
 * Exercises the download client against a loopback ScriptedHttpServer. Each test scripts the
 * server's answers and runs Download in one of two ways: synchronously, with a nonzero time limit,
 * where the call returns a falsy handle once the attempt is over; or as a background worker, with
 * limit 0, where it returns a handle whose reset stops the work. The tests then check the received
 * bytes, the shared progress value, the captured log lines and the requests the server recorded. A
 * fresh fixture, and so a fresh server with no scripts or counts, exists for each test. WebClient
 * objects carry per-client state, such as added headers and cached redirect targets, across the
 * downloads they are passed to.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LogCapture.h"
#include "TransferTestSupport.h"
#include "support/ScriptedHttpServer.h"
#include "transfer/WebClient.h"

using namespace kavex;
using namespace kavex::test;
using namespace std::chrono;

namespace {

class WebClientTest : public ::testing::Test {
protected:
    // Every test talks to this server, so a failed start stops the test here instead of surfacing
    // later as a misleading timeout.
    void SetUp() override { ASSERT_TRUE(mServer.IsRunning()); }

    // Starts an asynchronous download and waits for it to finish.
    bool FetchAsync(const std::string& path, ByteBuffer& buffer, WebClient* client = nullptr,
                    milliseconds limit = seconds(10)) {
        // Only a download that writes 1.0 ends the wait below; 0.5 is neither that value nor the
        // 0.0 the retry test expects after failed attempts.
        std::atomic<float> progress{0.5f};
        auto worker = Download(U(mServer.Url(path)), buffer, DownloadFileLimit(), 0, client, String(), &progress);
        // With a time limit of 0 a background worker is wanted; a null handle means none was
        // started, which the caller treats like a failed fetch.
        if (!worker) {
            return false;
        }
        // Polling the atomic is the only completion signal: the worker thread writes it while this
        // thread reads it.
        bool done = WaitUntil([&] { return progress.load() == 1.0f; }, limit);
        // Resetting the handle stops the worker before `progress` and the caller's buffer go out
        // of scope, even when the wait timed out.
        worker.reset();
        return done;
    }

    ScriptedHttpServer mServer;
};

} // namespace

// TimeLimitSeconds turns milliseconds into whole seconds, dropping the remainder but never going
// below one: 1999 gives 1, not 2, and 500 gives 1, not 0.
TEST(WebClientLimits, TimeLimitInSeconds) {
    struct Case {
        int32_t mLimit;
        long mSeconds;
    } cases[] = {{3000, 3}, {500, 1}, {1000, 1}, {1999, 1}, {60000, 60}};
    for (const Case& c : cases) {
        EXPECT_EQ(TimeLimitSeconds(c.mLimit), c.mSeconds) << c.mLimit;
    }
}

TEST_F(WebClientTest, SynchronousDownloadDeliversBodyAndLogsBothEnds) {
    LogCapture log;
    mServer.Serve("/file", "hello, world");
    ByteBuffer buffer;
    std::atomic<float> progress{0.5f};
    // With a 3000 ms limit the call blocks until the transfer ends and returns a falsy handle, so
    // the body and the 1.0 progress can be checked right after.
    EXPECT_FALSE(Download(U(mServer.Url("/file")), buffer, DownloadFileLimit(), 3000, nullptr, String(), &progress));
    EXPECT_EQ(BufferString(buffer), "hello, world");
    EXPECT_EQ(progress.load(), 1.0f);
    // The finish line must appear exactly once and name the server's port with status 200; on
    // failure the whole captured log is printed to show what was written instead.
    auto lines = log.Matching("[WS] Web download finish : 127.0.0.1:");
    ASSERT_EQ(lines.size(), 1u) << log.All();
    EXPECT_NE(lines[0].find("<-> 127.0.0.1:" + std::to_string(mServer.Port()) + " (200)"), std::string::npos)
        << lines[0];

    // A first attempt carries these fixed headers, and the empty Range shows a fresh download asks
    // for the whole file.
    auto requests = mServer.Requests("/file");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Accept"), "*/*");
    EXPECT_EQ(requests[0].Header("Connection"), "Keep-Alive");
    EXPECT_EQ(requests[0].Header("User-Agent"), "libcurl-agent/1.0");
    EXPECT_EQ(requests[0].Header("Range"), "");
}

TEST_F(WebClientTest, SynchronousTimeLimitEndsTheAttempt) {
    // The server waits 4000 ms before answering, far beyond the limit given below.
    HttpScript slow;
    slow.mDelayMs = 4000;
    slow.mBody = "late";
    mServer.Script("/slow", slow);
    ByteBuffer buffer;
    std::atomic<float> progress{0.0f};
    auto start = steady_clock::now();
    Download(U(mServer.Url("/slow")), buffer, DownloadFileLimit(), 500, nullptr, String(), &progress);
    // The 2500 ms bound sits well below the server's 4000 ms delay, so passing it proves the limit
    // cut the attempt short; progress under 1.0 and an empty buffer show nothing partial was kept.
    EXPECT_LT(steady_clock::now() - start, milliseconds(2500));
    EXPECT_LT(progress.load(), 1.0f);
    EXPECT_EQ(buffer.Size(), 0u);
}

TEST_F(WebClientTest, ResumesFromTheBytesReceived) {
    const std::string body = ScriptedHttpServer::PatternBody(5000);
    HttpScript first;
    first.mBody = body;
    // mCloseAfter cuts the connection after 1000 of the 5000 bytes, and mTimes limits this script
    // to the first request; later requests get the `rest` script.
    first.mCloseAfter = 1000;
    first.mTimes = 1;
    HttpScript rest;
    rest.mBody = body;
    mServer.Script("/resume", {first, rest});
    ByteBuffer buffer;
    // Success needs the worker to notice the cut, reconnect and fetch only the remaining 4000
    // bytes.
    ASSERT_TRUE(FetchAsync("/resume", buffer));
    EXPECT_TRUE(BufferString(buffer) == body);
    auto requests = mServer.Requests("/resume");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Range"), "");
    // The retry's Range starts at the byte count already held, 1000 here.
    EXPECT_EQ(requests[1].Header("Range"), "bytes=1000-");
}

TEST_F(WebClientTest, StartsOverWhenTheServerCannotResume) {
    // A server that ignores Range resends the whole file, and one that answers
    // 416 refuses the offset; either way the bytes kept so far must not end up
    // in front of a second copy.
    const std::string body = ScriptedHttpServer::PatternBody(3000);
    HttpScript first;
    first.mBody = body;
    first.mCloseAfter = 1000;
    first.mTimes = 1;
    HttpScript ignoring;
    ignoring.mBody = body;
    // mIgnoreRange makes the server answer a ranged request with the whole body, as if no Range
    // had been sent.
    ignoring.mIgnoreRange = true;
    HttpScript refusing;
    refusing.mBody = body;
    // A single 416 answer refuses the offset; the request after it falls through to the plain full
    // body.
    refusing.mStatus = 416;
    refusing.mTimes = 1;
    HttpScript plain;
    plain.mBody = body;
    struct Case {
        const char* mPath;
        std::vector<HttpScript> mScripts;
    } cases[] = {{"/ignores", {first, ignoring}}, {"/refuses", {first, refusing, plain}}};
    for (const Case& c : cases) {
        mServer.Script(c.mPath, c.mScripts);
        ByteBuffer buffer;
        // Each case needs three requests, so the wait is longer than the default ten seconds.
        ASSERT_TRUE(FetchAsync(c.mPath, buffer, nullptr, seconds(15))) << c.mPath;
        EXPECT_TRUE(BufferString(buffer) == body) << c.mPath;
        auto requests = mServer.Requests(c.mPath);
        // Three requests per path: the first one cut at 1000 bytes, the ranged retry that is
        // ignored or refused, and a fresh request without Range whose body replaces what was kept.
        ASSERT_EQ(requests.size(), 3u) << c.mPath;
        EXPECT_EQ(requests[1].Header("Range"), "bytes=1000-") << c.mPath;
        EXPECT_EQ(requests[2].Header("Range"), "") << c.mPath;
    }
}

TEST_F(WebClientTest, ErrorAnswersAreRetriedEverySecondUntilStopped) {
    HttpScript missing;
    missing.mStatus = 404;
    missing.mBody = "not here";
    mServer.Script("/missing", missing);
    ByteBuffer buffer;
    std::atomic<float> progress{0.5f};
    // A 404 is treated as a failed attempt rather than a finished download, so the worker keeps
    // retrying.
    auto worker = Download(U(mServer.Url("/missing")), buffer, DownloadFileLimit(), 0, nullptr, String(), &progress);
    ASSERT_TRUE(worker);
    // Three requests within five seconds fits a pause of about one second between attempts.
    ASSERT_TRUE(WaitUntil([&] { return mServer.RequestCount("/missing") >= 3; }, seconds(5)));
    // The 0.5 start value has been replaced by 0.0, so an error answer counts as no progress.
    EXPECT_EQ(progress.load(), 0.0f);
    auto start = steady_clock::now();
    worker.reset();
    EXPECT_LT(steady_clock::now() - start, milliseconds(500)) << "the pause between attempts ends on stop";
    size_t count = mServer.RequestCount("/missing");
    // 1300 ms is longer than one pause between attempts, so a retry still running after the stop
    // would have raised the count.
    std::this_thread::sleep_for(milliseconds(1300));
    EXPECT_EQ(mServer.RequestCount("/missing"), count);
    EXPECT_EQ(buffer.Size(), 0u) << "error pages are not kept";
}

// The 503 body is four bytes; had it been kept, the retry would have asked for bytes=4- and the
// buffer would start with it.
TEST_F(WebClientTest, ErrorPageIsNotPrefixedToTheLaterBody) {
    HttpScript failing;
    failing.mStatus = 503;
    failing.mBody = "busy";
    failing.mTimes = 1;
    HttpScript good;
    good.mBody = "payload";
    mServer.Script("/flaky", {failing, good});
    ByteBuffer buffer;
    ASSERT_TRUE(FetchAsync("/flaky", buffer));
    EXPECT_EQ(BufferString(buffer), "payload");
    EXPECT_EQ(mServer.Requests("/flaky")[1].Header("Range"), "");
}

TEST_F(WebClientTest, RedirectTargetsAreCachedPerClient) {
    // Two hops lead to /c: /a redirects with the server's default status and /b with 301.
    mServer.Redirect("/a", "/b");
    mServer.Redirect("/b", "/c", 301);
    mServer.Serve("/c", "final");
    // The same client is passed to both rounds, so its redirect cache carries over from the first
    // to the second.
    auto client = WebClient::Open(false);
    ASSERT_TRUE(client);
    for (int round = 0; round < 2; ++round) {
        ByteBuffer buffer;
        ASSERT_TRUE(FetchAsync("/a", buffer, client.get())) << round;
        EXPECT_EQ(BufferString(buffer), "final");
    }
    // The second round skips /a and /b and goes straight to the cached /c, so only /c is requested
    // twice.
    EXPECT_EQ(mServer.RequestCount("/a"), 1u);
    EXPECT_EQ(mServer.RequestCount("/b"), 1u);
    EXPECT_EQ(mServer.RequestCount("/c"), 2u);
    ASSERT_NE(client->CachedTarget(U(mServer.Url("/a"))), nullptr);
    // The cache maps the first URL to the final hop, not to the intermediate /b.
    EXPECT_EQ(*client->CachedTarget(U(mServer.Url("/a"))), U(mServer.Url("/c")));
}

TEST_F(WebClientTest, StopDuringATransferEndsWithinOneProgressCallback) {
    LogCapture log;
    HttpScript drip;
    // 1 << 20 bytes sent 100 at a time every 50 ms would take minutes, so this transfer is still
    // running when stopped.
    drip.mBodySize = 1 << 20;
    drip.mDripBytes = 100;
    drip.mDripMs = 50;
    mServer.Script("/drip", drip);
    HttpScript stall;
    stall.mBodySize = 1000;
    // The stalled path sends 10 bytes and then nothing, leaving the transfer waiting on a silent
    // connection.
    stall.mStall = true;
    stall.mStallAfter = 10;
    mServer.Script("/stall", stall);
    for (const char* path : {"/drip", "/stall"}) {
        ByteBuffer buffer;
        std::atomic<float> progress{0.0f};
        auto worker = Download(U(mServer.Url(path)), buffer, DownloadFileLimit(), 0, nullptr, String(), &progress);
        ASSERT_TRUE(WaitUntil([&] { return mServer.RequestCount(path) == 1; }, seconds(5)));
        // The pause lets the transfer get under way before the stop is timed.
        std::this_thread::sleep_for(milliseconds(300));
        auto start = steady_clock::now();
        worker.reset();
        // libcurl calls the progress function at least once a second, even when nothing arrives.
        EXPECT_LT(steady_clock::now() - start, milliseconds(1500)) << path;
        EXPECT_LT(progress.load(), 1.0f);
    }
    // Each of the two stopped transfers must log one abort line.
    EXPECT_EQ(log.Matching("[WS] Web download aborted at thread 0x").size(), 2u) << log.All();
}

TEST_F(WebClientTest, HeadersAndCookiesAreSent) {
    mServer.Serve("/h", "ok");
    auto client = WebClient::Open(false);
    client->AddHeader(U("X-Game: 1"));
    // An empty header string is passed as well; the first request must still carry X-Game.
    client->AddHeader(String());
    ByteBuffer buffer;
    std::atomic<float> progress{0.0f};
    // The cookie string is sent as given on this request only.
    Download(U(mServer.Url("/h")), buffer, DownloadFileLimit(), 3000, client.get(), U("sid=abc; t=1"), &progress);
    // Added after the client's first download, so by the rule checked below it never reaches the
    // server.
    client->AddHeader(U("X-Late: 1"));
    Download(U(mServer.Url("/h")), buffer, DownloadFileLimit(), 3000, client.get(), String(), &progress);
    auto requests = mServer.Requests("/h");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("X-Game"), "1");
    EXPECT_EQ(requests[0].Header("Cookie"), "sid=abc; t=1");
    EXPECT_EQ(requests[1].Header("X-Late"), "") << "the list is applied once per client";
    EXPECT_EQ(requests[1].Header("Cookie"), "") << "a cookie never leaks into the next request";
}

TEST_F(WebClientTest, PingsAreReleasedByPump) {
    mServer.Serve("/ping", "pong");
    // Open(true) gives a client that accepts pings; the client opened with false below refuses
    // them.
    auto client = WebClient::Open(true);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->Ping(U(mServer.Url("/ping"))));
    EXPECT_TRUE(client->Ping(U(mServer.Url("/ping"))));
    // Pump is polled until it returns true; by then no ping is pending and both have reached the
    // server.
    ASSERT_TRUE(WaitUntil([&] { return client->Pump(); }, seconds(5)));
    EXPECT_EQ(client->PendingPings(), 0u);
    EXPECT_EQ(mServer.RequestCount("/ping"), 2u);
    auto plain = WebClient::Open(false);
    EXPECT_FALSE(plain->Ping(U(mServer.Url("/ping"))));
}

TEST_F(WebClientTest, LeavesNoThreadOrDescriptorBehind) {
    // Warm up libcurl's one-time state first.
    mServer.Serve("/w", "warm");
    ByteBuffer warm;
    std::atomic<float> progress{0.0f};
    Download(U(mServer.Url("/w")), warm, DownloadFileLimit(), 3000, nullptr, String(), &progress);
    // The baselines are taken after the warm-up so libcurl's one-time allocations do not count as
    // leaks.
    size_t threads = CountEntries("/proc/self/task");
    size_t descriptors = CountEntries("/proc/self/fd");

    HttpScript stall;
    stall.mBodySize = 100;
    stall.mStall = true;
    // The stall lasts 300 ms, longer than the 100 ms each stalled worker runs before it is
    // stopped.
    stall.mStallMs = 300;
    mServer.Script("/stall", stall);
    // Three rounds of one completed and one stopped download, so a leak per download would show as
    // growth.
    for (int i = 0; i < 3; ++i) {
        ByteBuffer done;
        ASSERT_TRUE(FetchAsync("/w", done));
        ByteBuffer stalled;
        auto worker = Download(U(mServer.Url("/stall")), stalled, DownloadFileLimit(), 0, nullptr, String(), &progress);
        std::this_thread::sleep_for(milliseconds(100));
        worker.reset();
    }
    auto client = WebClient::Open(true);
    // The client is destroyed right after one Pump, while the ping to the stalled path may still
    // be open, leaving its cleanup to the destructor.
    client->Ping(U(mServer.Url("/stall")));
    client->Pump();
    client.reset();
    // The server's side of the connections closes on its own keep-alive timer.
    EXPECT_TRUE(WaitUntil([&] { return CountEntries("/proc/self/fd") <= descriptors; }, seconds(4)))
        << CountEntries("/proc/self/fd") << " descriptors, " << descriptors << " before";
    // Threads must match exactly; this is checked only after the descriptors have settled.
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}
