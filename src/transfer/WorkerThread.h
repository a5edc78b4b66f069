// WorkerThread: one background thread that runs the task functions waiting in
// its own queue, pass after pass, until it is stopped.
//
// A task returns true to be run again in a later pass and false when it is
// done; whatever its user pointer owns is the task's to release. The queue is
// guarded by one lock that is never held while a task runs. The interval
// (milliseconds between passes) doubles as the stop flag: -1 means a stop has
// been requested. Nothing is ever sent to the window thread; tasks publish
// their results through values the owner reads after stopping the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "common/Types.h"

namespace kavex {

class WorkerThread;

using WorkerTask = bool (*)(WorkerThread& thread, void* user, int32_t value);

// An event in the manner of the platform events the engine was built on:
// manual-reset events stay set until cleared, auto-reset events clear when
// one waiter has seen them.
class WorkerEvent {
public:
    explicit WorkerEvent(bool manualReset) : mManualReset(manualReset) {}
    void Set();
    void Wait();
    bool IsSet();

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mManualReset;
    bool mSet = false;
};

class WorkerThread {
public:
    static constexpr int32_t _DEFAULT_INTERVAL = 100;
    static constexpr int32_t _STOP_INTERVAL = -1;

    // Starts a worker whose queue holds (task, user, 0). Null when the thread
    // cannot be created; the task is then never called.
    static std::unique_ptr<WorkerThread> CreateAndStart(WorkerTask task, void* user);

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Stops the worker (waiting for the running task) and drops what is queued.
    ~WorkerThread();

    // Appends an entry for the next pass; ignored once a stop has been requested.
    void Post(WorkerTask task, void* user, int32_t value);
    bool StopRequested() const { return mInterval.load() == _STOP_INTERVAL; }
    // Requests a stop, waits without a time limit until the routine has ended,
    // and drops the queued entries without calling them. Called from another
    // thread, never from a task. Does nothing when the worker never started.
    void Stop();

    // Pause between passes in milliseconds (ignored after a stop request).
    void SetInterval(int32_t milliseconds);
    int32_t Interval() const { return mInterval.load(); }
    // Id of the running thread; 0 when not started or stopped.
    _qword ThreadId() const { return mThreadId; }
    // Entries waiting for the next pass.
    _dword QueuedCount();

    // Sleeps on behalf of a task running on this worker. The sleep ends early
    // when a stop is requested, so a task waiting between retries never holds
    // up the thread that stops it. Returns false when it ended for a stop.
    bool Sleep(_dword milliseconds);

private:
    struct Entry {
        WorkerTask mTask;
        void* mUser;
        int32_t mValue;
    };

    WorkerThread() = default;
    void Routine();
    void Append(const Entry& entry);

    std::thread mThread;
    _qword mThreadId = 0;
    std::atomic<int32_t> mInterval{_DEFAULT_INTERVAL};
    std::mutex mLock;
    WorkerEvent mStarted{false};
    WorkerEvent mStopped{true};
    std::deque<Entry> mQueue;

    // Wakes the sleeps of the routine and of tasks when a stop is requested.
    std::mutex mSleepMutex;
    std::condition_variable mSleepCondition;
};

} // namespace kavex
