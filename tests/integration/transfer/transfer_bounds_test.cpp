// What every transfer owes the player: bodies bounded while they arrive,
// file-bound bodies streamed into a staging file that later attempts resume,
// and failures (a cut-off body, a refused redirect, a stale redirect target)
// reported as failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "LogCapture.h"
#include "TransferTestSupport.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEnvironment.h"
#include "transfer/WebClient.h"

using namespace kavex;
using namespace kavex::test;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

class TransferBoundsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mServer.IsRunning()); }

    bool FetchAsync(const std::string& path, ByteBuffer& buffer, WebClient* client) {
        std::atomic<float> progress{0.5f};
        auto worker = Download(U(mServer.Url(path)), buffer, DownloadFileLimit(), 0, client, String(), &progress);
        return worker && WaitUntil([&] { return progress.load() == 1.0f; }, seconds(10));
    }

    ScriptedHttpServer mServer;
};

} // namespace

// A redirect that is not followed is no answer: the ninth in a row, or one
// to another protocol, fails with nothing kept, progress 0 and a log line,
// and an asynchronous request does not ask again.
TEST_F(TransferBoundsTest, RefusedRedirectsAreFailures) {
    LogCapture log;
    mServer.Redirect("/x", "/y");
    mServer.Redirect("/y", "/x");
    auto client = WebClient::Open(false);
    ByteBuffer buffer;
    std::atomic<float> progress{0.5f};
    Download(U(mServer.Url("/x")), buffer, DownloadFileLimit(), 3000, client.get(), String(), &progress);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(progress.load(), 0.0f);
    EXPECT_EQ(mServer.RequestCount("/x") + mServer.RequestCount("/y"), 9u);

    struct Case {
        const char* mPath;
        const char* mTarget;
    } cases[] = {{"/to-file", "file:///etc/passwd"}, {"/to-ftp", "ftp://127.0.0.1/x"},
                 {"/to-dict", "dict://127.0.0.1:1/x"}};
    for (const Case& c : cases) {
        mServer.Redirect(c.mPath, c.mTarget);
        ByteBuffer body;
        progress = 0.5f;
        Download(U(mServer.Url(c.mPath)), body, DownloadFileLimit(), 3000, nullptr, String(), &progress);
        EXPECT_EQ(body.Size(), 0u) << c.mTarget;
        EXPECT_EQ(progress.load(), 0.0f) << c.mTarget;
    }
    EXPECT_EQ(log.Matching("[WS] Web download redirect refused : ").size(), 4u) << log.All();

    // Through a worker: the request ends for good, with no file and no retry.
    const fs::path folder = MakeTempDir("redirect");
    progress = 0.5f;
    bool finished = false;
    auto worker = DownloadToFile(U(mServer.Url("/to-file")), U((folder / "setup.part").string()),
                                 DownloadFileLimit(), nullptr, String(), &progress,
                                 [&](const String&) { return finished = true; });
    ASSERT_TRUE(WaitUntil([&] { return mServer.RequestCount("/to-file") == 2; }, seconds(5)));
    std::this_thread::sleep_for(milliseconds(1300));
    worker.reset();
    EXPECT_EQ(mServer.RequestCount("/to-file"), 2u) << "a refused redirect is not asked again";
    EXPECT_EQ(progress.load(), 0.0f);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(fs::exists(folder / "setup.part"));

    // Addresses given by callers are held to the same rule.
    progress = 0.5f;
    Download(U("file:///etc/passwd"), buffer, DownloadFileLimit(), 3000, nullptr, String(), &progress);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(progress.load(), 0.0f);
}

// A cached target that fails is forgotten: the next attempt asks the address
// itself again and follows where it points now.
TEST_F(TransferBoundsTest, FailedRedirectTargetIsForgotten) {
    mServer.Redirect("/a", "/old");
    mServer.Serve("/old", "first");
    auto client = WebClient::Open(false);
    ByteBuffer buffer;
    ASSERT_TRUE(FetchAsync("/a", buffer, client.get()));
    EXPECT_EQ(BufferString(buffer), "first");

    HttpScript gone;
    gone.mStatus = 404;
    gone.mBody = "gone";
    mServer.Script("/old", gone);
    mServer.Redirect("/a", "/new");
    mServer.Serve("/new", "second");
    ByteBuffer again;
    ASSERT_TRUE(FetchAsync("/a", again, client.get()));
    EXPECT_EQ(BufferString(again), "second");
    EXPECT_EQ(mServer.RequestCount("/a"), 2u);
    EXPECT_EQ(mServer.RequestCount("/old"), 2u);
    ASSERT_NE(client->CachedTarget(U(mServer.Url("/a"))), nullptr);
    EXPECT_EQ(*client->CachedTarget(U(mServer.Url("/a"))), U(mServer.Url("/new")));
}

// Every body is capped while it arrives: an endless body without a length
// and one whose announced length is past the cap are cut off, logged with
// the cap and the address, and end the request for good with progress 0.
TEST_F(TransferBoundsTest, BodiesPastTheirCapFailWhileArriving) {
    HttpScript endless;
    endless.mEndless = true;
    mServer.Script("/endless", endless);
    HttpScript huge;
    huge.mBodySize = int64_t(1) << 40;
    mServer.Script("/huge", huge);
    HttpScript exact;
    exact.mBodySize = 4096;
    mServer.Script("/exact", exact);
    const _qword cap = 4096;
    for (const char* path : {"/endless", "/huge"}) {
        SCOPED_TRACE(path);
        LogCapture log;
        ByteBuffer buffer;
        std::atomic<float> progress{0.5f};
        auto worker = Download(U(mServer.Url(path)), buffer, cap, 0, nullptr, String(), &progress);
        ASSERT_TRUE(WaitUntil([&] { return !log.Matching("over its limit").empty(); }, seconds(10)));
        std::this_thread::sleep_for(milliseconds(1300));
        EXPECT_EQ(mServer.RequestCount(path), 1u) << "no second attempt";
        EXPECT_EQ(progress.load(), 0.0f);
        worker.reset();
        EXPECT_EQ(buffer.Size(), 0u);
        auto lines = log.Matching("[WS] Web download over its limit of 4096 bytes, aborted : ");
        ASSERT_EQ(lines.size(), 1u) << log.All();
        EXPECT_NE(lines[0].find(mServer.Url(path)), std::string::npos) << lines[0];
    }
    // A body of exactly the cap is whole.
    ByteBuffer buffer;
    std::atomic<float> progress{0.0f};
    Download(U(mServer.Url("/exact")), buffer, cap, 3000, nullptr, String(), &progress);
    EXPECT_EQ(buffer.Size(), 4096u);
    EXPECT_EQ(progress.load(), 1.0f);

    // File-bound: the staging file goes, nothing is finished.
    const fs::path folder = MakeTempDir("cap");
    bool finished = false;
    progress = 0.5f;
    auto worker = DownloadToFile(U(mServer.Url("/endless")), U((folder / "f.part").string()), 1 << 20, nullptr,
                                 String(), &progress, [&](const String&) { return finished = true; });
    ASSERT_TRUE(WaitUntil([&] { return mServer.RequestCount("/endless") == 2; }, seconds(10)));
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(folder / "f.part"); }, seconds(10)));
    worker.reset();
    EXPECT_FALSE(finished);
    EXPECT_EQ(progress.load(), 0.0f);
}

// Without a Content-Length the progress still moves with every byte, never
// reading as the "not moving" values 0 and 0.5, and stays below 1 until the end.
TEST(TransferProgress, MovesWithoutALength) {
    EXPECT_EQ(ProgressFraction(0, 0), 0.0f);
    float last = 0.0f;
    for (_qword done : {_qword(1), _qword(1000), _qword(1) << 20, _qword(4) << 20, _qword(1) << 30, _qword(1) << 40}) {
        const float value = ProgressFraction(done, 0);
        EXPECT_GT(value, last) << done;
        EXPECT_LT(value, 0.9f) << done;
        EXPECT_NE(value, 0.5f) << done;
        last = value;
    }
    EXPECT_GT(ProgressFraction(1, _qword(1) << 40), 0.0f);
    EXPECT_NE(ProgressFraction(50, 100), 0.5f);
    EXPECT_LT(ProgressFraction(100, 100), 1.0f);
}

// A file-bound download resumes from its staging file with a Range request,
// and starts over, emptying the file, when the server ignores the range or
// answers 416.
TEST_F(TransferBoundsTest, FileDownloadsResumeFromTheirStagingFile) {
    const std::string body = ScriptedHttpServer::PatternBody(300000);
    HttpScript plain;
    plain.mBody = body;
    HttpScript ignoring = plain;
    ignoring.mIgnoreRange = true;
    HttpScript refusing = plain;
    refusing.mStatus = 416;
    refusing.mTimes = 1;
    mServer.Script("/resume", plain);
    mServer.Script("/ignores", ignoring);
    mServer.Script("/refuses", {refusing, plain});
    struct Case {
        const char* mPath;
        size_t mStaged;
        std::vector<std::string> mRanges;
    } cases[] = {
        {"/resume", 100000, {"bytes=100000-"}},
        {"/ignores", 100000, {"bytes=100000-", ""}},
        {"/refuses", 100000, {"bytes=100000-", ""}},
        {"/resume", 0, {""}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mPath) + " " + std::to_string(c.mStaged));
        const fs::path folder = MakeTempDir("resume" + std::to_string(round++));
        const fs::path staging = folder / "file.part";
        if (c.mStaged != 0) std::ofstream(staging, std::ios::binary) << body.substr(0, c.mStaged);
        const size_t before = mServer.RequestCount(c.mPath);
        std::string finished;
        std::atomic<float> progress{0.5f};
        auto worker = DownloadToFile(U(mServer.Url(c.mPath)), U(staging.string()), DownloadFileLimit(), nullptr,
                                     String(), &progress, [&](const String& file) {
                                         std::ifstream in(file.ToUtf8(), std::ios::binary);
                                         finished.assign(std::istreambuf_iterator<char>(in), {});
                                         return true;
                                     });
        ASSERT_TRUE(WaitUntil([&] { return progress.load() == 1.0f; }, seconds(15)));
        worker.reset();
        EXPECT_TRUE(finished == body) << finished.size();
        auto requests = mServer.Requests(c.mPath);
        ASSERT_EQ(requests.size() - before, c.mRanges.size());
        for (size_t i = 0; i < c.mRanges.size(); ++i) {
            EXPECT_EQ(requests[before + i].Header("Range"), c.mRanges[i]) << i;
        }
    }
}
