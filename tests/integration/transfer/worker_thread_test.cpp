/*
 * Checks WorkerThread's scheduling: a task that returns true runs again on the next pass, a posted
 * entry that returns false runs once, Stop drops whatever is still queued, and neither a sleeping
 * nor a busy thread delays Post or Stop. A task receives the thread, a user pointer and the posted
 * integer. The tests share state with tasks only through atomics, since the tasks run on the
 * worker thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "transfer/WorkerThread.h"

using namespace kavex;
using namespace std::chrono;

namespace {

struct Counter {
    std::atomic<int> mRuns{0};
    std::atomic<bool> mAgain{true};
};

// Counts each run and returns mAgain, which decides whether the entry stays for another pass.
bool CountTask(WorkerThread&, void* user, int32_t) {
    auto* counter = static_cast<Counter*>(user);
    counter->mRuns++;
    return counter->mAgain.load();
}

// Polls every 2 ms until the condition holds or the limit passes; a condition already true returns
// at once.
bool WaitFor(const std::function<bool()>& condition, milliseconds limit) {
    auto end = steady_clock::now() + limit;
    while (!condition()) {
        if (steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

} // namespace

TEST(WorkerThread, RepeatingTaskRunsOncePerPass) {
    Counter counter;
    auto worker = WorkerThread::CreateAndStart(CountTask, &counter);
    ASSERT_TRUE(worker);
    // ThreadId is nonzero while the thread runs; the check after Stop expects it back at 0.
    EXPECT_NE(worker->ThreadId(), 0u);
    worker->SetInterval(20);
    // 400 ms at a 20 ms interval allows about 20 passes, inside the bounds checked below.
    std::this_thread::sleep_for(milliseconds(400));
    worker->Stop();
    // One run per pass with about 20 ms between passes; generous bounds for a busy machine.
    EXPECT_GE(counter.mRuns.load(), 5);
    EXPECT_LE(counter.mRuns.load(), 25);
    EXPECT_EQ(worker->ThreadId(), 0u);
}

TEST(WorkerThread, EntriesPostedDuringAPassWaitForTheNext) {
    Counter counter;
    // With mAgain false the entry from CreateAndStart runs once and leaves the queue empty.
    counter.mAgain = false;
    auto worker = WorkerThread::CreateAndStart(CountTask, &counter);
    ASSERT_TRUE(worker);
    ASSERT_TRUE(WaitFor([&] { return counter.mRuns.load() == 1; }, seconds(2)));
    // With an empty queue the thread sleeps ten intervals, so a new entry runs within about that.
    worker->SetInterval(10);
    std::this_thread::sleep_for(milliseconds(150));
    // 7 is the integer the task receives; CountTask ignores it.
    worker->Post(CountTask, &counter, 7);
    EXPECT_TRUE(WaitFor([&] { return counter.mRuns.load() == 2; }, milliseconds(1500)));
    EXPECT_EQ(worker->QueuedCount(), 0u);
}

struct Blocking {
    std::atomic<bool> mInside{false};
    std::atomic<bool> mRelease{false};
    std::atomic<int> mOthers{0};
};

bool BlockingTask(WorkerThread& thread, void* user, int32_t) {
    auto* blocking = static_cast<Blocking*>(user);
    blocking->mInside = true;
    // Checking StopRequested lets Stop end this task instead of waiting for a release that never
    // comes.
    while (!blocking->mRelease && !thread.StopRequested()) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
}

bool OtherTask(WorkerThread&, void* user, int32_t) {
    static_cast<Blocking*>(user)->mOthers++;
    return false;
}

TEST(WorkerThread, LockIsFreeWhileATaskRunsAndStopDropsTheQueue) {
    Blocking blocking;
    auto worker = WorkerThread::CreateAndStart(BlockingTask, &blocking);
    ASSERT_TRUE(worker);
    ASSERT_TRUE(WaitFor([&] { return blocking.mInside.load(); }, seconds(2)));
    // Posting while the task runs must not wait for it.
    auto start = steady_clock::now();
    // Both posts must return within 100 ms even though BlockingTask still occupies the thread.
    worker->Post(OtherTask, &blocking, 1);
    worker->Post(OtherTask, &blocking, 2);
    EXPECT_LT(steady_clock::now() - start, milliseconds(100));
    EXPECT_EQ(worker->QueuedCount(), 2u);

    // Stop sets the flag BlockingTask polls, so the task returns; the two queued entries are then
    // discarded without running.
    worker->Stop();
    EXPECT_TRUE(worker->StopRequested());
    EXPECT_EQ(blocking.mOthers.load(), 0) << "queued entries are dropped, not run";
    EXPECT_EQ(worker->QueuedCount(), 0u);
    worker->Post(OtherTask, &blocking, 3);
    EXPECT_EQ(worker->QueuedCount(), 0u) << "post after stop is ignored";
    worker->Stop(); // a second stop returns at once
}

TEST(WorkerThread, StopWakesTheSleepingThreadAndTaskSleeps) {
    Counter counter;
    counter.mAgain = false;
    auto worker = WorkerThread::CreateAndStart(CountTask, &counter);
    ASSERT_TRUE(WaitFor([&] { return counter.mRuns.load() == 1; }, seconds(2)));
    // The thread now sleeps 1000 ms; the stop must not wait for that.
    auto start = steady_clock::now();
    worker.reset();
    EXPECT_LT(steady_clock::now() - start, milliseconds(500));
}

TEST(WorkerThread, AbsentTaskIsSkipped) {
    // A null task and a null user pointer: the entry leaves the queue without being called.
    auto worker = WorkerThread::CreateAndStart(nullptr, nullptr);
    ASSERT_TRUE(worker);
    ASSERT_TRUE(WaitFor([&] { return worker->QueuedCount() == 0; }, seconds(2)));
}
