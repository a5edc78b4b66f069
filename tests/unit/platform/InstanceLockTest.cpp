// The data folder's lock and wake-up request: one holder at a time, taken
// over when the holder lets go, never inherited by the programs it starts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/InstanceLock.h"
#include "platform/Process.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

String ToString(const fs::path& path) { return String::FromUtf8(path.string()); }

// A blank and CJK in the folder name. (An emoji or a CJK Extension B
// character waits for the engine's UTF-8 conversion to keep 4-byte sequences.)
fs::path OddFolder() {
    fs::path folder = test::MakeTempDir("lock") / "数据 文件夹";
    fs::create_directories(folder);
    return folder;
}

TEST(InstanceLock, OneHolderAtATimeAndWakeUpRequestsCountOnce) {
    const String folder = ToString(OddFolder());
    InstanceLock first;
    InstanceLock second;
    ASSERT_TRUE(first.TryTake(folder));
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(second.TryTake(folder));
    EXPECT_TRUE(second.Contended());
    EXPECT_FALSE(second.Held());

    EXPECT_FALSE(first.TakeWakeUpRequest());
    EXPECT_TRUE(InstanceLock::RequestWakeUp(folder));
    EXPECT_TRUE(InstanceLock::RequestWakeUp(folder));
    EXPECT_TRUE(first.TakeWakeUpRequest());
    EXPECT_FALSE(first.TakeWakeUpRequest());
    // Only the holder takes requests.
    EXPECT_TRUE(InstanceLock::RequestWakeUp(folder));
    EXPECT_FALSE(second.TakeWakeUpRequest());

    first.Release();
    // The new holder starts with no request left over from the old one's time.
    ASSERT_TRUE(second.TryTake(folder));
    EXPECT_FALSE(second.TakeWakeUpRequest());
}

// The holder hears of a request without looking for it, and still takes it
// once; other files of the folder and a released lock tell it nothing.
TEST(InstanceLock, AWatchTellsTheHolderOfEachRequest) {
    const fs::path path = OddFolder();
    const String folder = ToString(path);
    InstanceLock lock;
    std::mutex mutex;
    std::condition_variable told;
    int heard = 0;
    EXPECT_FALSE(lock.WatchWakeUpRequests([] {})); // nothing held yet
    ASSERT_TRUE(lock.TryTake(folder));
    ASSERT_TRUE(lock.WatchWakeUpRequests([&] {
        std::lock_guard<std::mutex> guard(mutex);
        ++heard;
        told.notify_all();
    }));
    const auto heardAtLeast = [&](int count) {
        std::unique_lock<std::mutex> guard(mutex);
        return told.wait_for(guard, std::chrono::seconds(5), [&] { return heard >= count; });
    };
    std::ofstream(path / "其他 file.log") << "not a request";
    for (int request = 1; request <= 2; ++request) {
        ASSERT_TRUE(InstanceLock::RequestWakeUp(folder));
        ASSERT_TRUE(heardAtLeast(request)) << "request " << request;
        EXPECT_TRUE(lock.TakeWakeUpRequest());
        EXPECT_FALSE(lock.TakeWakeUpRequest());
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(heard, 2); // neither the other file nor taking a request counts
    }
    lock.Release();
    ASSERT_TRUE(InstanceLock::RequestWakeUp(folder));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(heard, 2);
}

TEST(InstanceLock, TakeWithinWaitsForTheHolderToLetGo) {
    const String folder = ToString(OddFolder());
    InstanceLock holder;
    ASSERT_TRUE(holder.TryTake(folder));
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        holder.Release();
    });
    InstanceLock next;
    EXPECT_TRUE(next.TakeWithin(folder, 5000));
    release.join();

    InstanceLock late;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(late.TakeWithin(folder, 200));
    EXPECT_TRUE(late.Contended());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(InstanceLock, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    const String folder = ToString(OddFolder());
    InstanceLock holder;
    ASSERT_TRUE(holder.TryTake(folder));
    int child = 0;
    ASSERT_TRUE(Process::Start(u"sleep 5", String(), &child));
    holder.Release();
    InstanceLock next;
    EXPECT_TRUE(next.TryTake(folder));
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

TEST(InstanceLock, AFolderWithoutRoomForTheLockIsNoContest) {
    InstanceLock lock;
    EXPECT_FALSE(lock.TryTake(ToString(test::MakeTempDir("lock") / "missing")));
    EXPECT_FALSE(lock.Contended());
    EXPECT_FALSE(lock.TryTake(String()));
    EXPECT_FALSE(InstanceLock::RequestWakeUp(String()));
}

} // namespace
} // namespace kavex
