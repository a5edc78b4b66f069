// Fifty downloads at once from a server that cuts connections at random
// points. Half of them run on retrying workers, which must resume or start
// over until each has the whole body; the other half make one attempt each,
// which must either deliver the whole body or report the failure. Every body
// reported complete must have the digest of what the server sent, and once
// everything is released no thread or descriptor may remain.
//
// The cuts are drawn from a fixed seed, so a failing run repeats exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../transfer/TransferTestSupport.h"
#include "common/Digest.h"
#include "support/ScriptedHttpServer.h"
#include "transfer/WebClient.h"
#include "transfer/WorkerThread.h"

using namespace kavex;
using namespace kavex::test;
using namespace std::chrono;

namespace {

constexpr int _DOWNLOADS = 50;
constexpr uint32_t _SEED = 16;

struct Planned {
    std::string mPath;
    std::string mBody;
    bool mRetrying = false;
    // For single attempts: whether the one answer is whole.
    bool mWhole = true;
};

bool SameDigest(const ByteBuffer& buffer, const std::string& body) {
    return ComputeDigest(buffer.Data(), buffer.Size()) == ComputeDigest(body.data(), body.size());
}

} // namespace

TEST(ParallelDownloads, RandomResetsLoseNothingAndLeakNothing) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    // libcurl's one-time set-up happens before the counts are taken.
    server.Serve("/warm", "warm");
    {
        ByteBuffer warm;
        std::atomic<float> progress{0.0f};
        Download(U(server.Url("/warm")), warm, DownloadFileLimit(), 3000, nullptr, String(), &progress);
        ASSERT_EQ(progress.load(), 1.0f);
    }
    const size_t threadsBefore = CountEntries("/proc/self/task");
    const size_t descriptorsBefore = CountEntries("/proc/self/fd");

    std::mt19937 random(_SEED);
    std::vector<Planned> plans(_DOWNLOADS);
    for (int i = 0; i < _DOWNLOADS; ++i) {
        Planned& plan = plans[size_t(i)];
        plan.mPath = "/file" + std::to_string(i);
        plan.mBody.resize(1 + random() % (192 * 1024));
        for (char& byte : plan.mBody) byte = char(random());
        plan.mRetrying = i % 2 == 0;

        HttpScript whole;
        whole.mBody = plan.mBody;
        std::vector<HttpScript> scripts;
        // Retrying downloads meet up to three cuts before a whole answer;
        // single attempts get one answer, cut at a random point or not.
        const int cuts = plan.mRetrying ? int(random() % 4) : int(random() % 2);
        for (int cut = 0; cut < cuts; ++cut) {
            HttpScript broken = whole;
            broken.mCloseAfter = int64_t(random() % plan.mBody.size());
            // Some servers resend everything after a cut instead of resuming.
            broken.mIgnoreRange = random() % 3 == 0;
            broken.mTimes = 1;
            scripts.push_back(broken);
        }
        plan.mWhole = cuts == 0;
        scripts.push_back(whole);
        server.Script(plan.mPath, scripts);
    }

    std::vector<ByteBuffer> buffers(_DOWNLOADS);
    std::vector<std::atomic<float>> progress(_DOWNLOADS);
    std::vector<std::unique_ptr<WorkerThread>> workers(_DOWNLOADS);
    std::vector<std::thread> attempts;
    for (int i = 0; i < _DOWNLOADS; ++i) {
        const String url = U(server.Url(plans[size_t(i)].mPath));
        if (plans[size_t(i)].mRetrying) {
            workers[size_t(i)] = Download(url, buffers[size_t(i)], DownloadFileLimit(), 0, nullptr, String(), &progress[size_t(i)]);
            ASSERT_NE(workers[size_t(i)], nullptr);
        } else {
            attempts.emplace_back([&, i, url] {
                Download(url, buffers[size_t(i)], DownloadFileLimit(), 10000, nullptr, String(), &progress[size_t(i)]);
            });
        }
    }
    for (std::thread& attempt : attempts) attempt.join();
    // Workers retry once a second; three cuts need a few seconds at most.
    const bool allDone = WaitUntil(
        [&] {
            for (int i = 0; i < _DOWNLOADS; i += 2) {
                if (progress[size_t(i)].load() != 1.0f) return false;
            }
            return true;
        },
        seconds(60));
    EXPECT_TRUE(allDone) << "a retrying download never completed";
    for (auto& worker : workers) worker.reset();

    for (int i = 0; i < _DOWNLOADS; ++i) {
        const Planned& plan = plans[size_t(i)];
        SCOPED_TRACE(plan.mPath);
        const bool complete = progress[size_t(i)].load() == 1.0f;
        if (plan.mRetrying || plan.mWhole) {
            EXPECT_TRUE(complete);
        } else {
            EXPECT_FALSE(complete) << "a cut answer was reported complete";
        }
        if (complete) {
            EXPECT_EQ(buffers[size_t(i)].Size(), plan.mBody.size());
            EXPECT_TRUE(SameDigest(buffers[size_t(i)], plan.mBody)) << "the body differs from what was sent";
        }
    }

    // The server closes its side of kept-alive connections on its own timer.
    EXPECT_TRUE(WaitUntil([&] { return CountEntries("/proc/self/fd") <= descriptorsBefore; }, seconds(10)))
        << CountEntries("/proc/self/fd") << " descriptors, " << descriptorsBefore << " before";
    EXPECT_TRUE(WaitUntil([&] { return CountEntries("/proc/self/task") <= threadsBefore; }, seconds(10)))
        << CountEntries("/proc/self/task") << " threads, " << threadsBefore << " before";
}
