#include "transfer/WorkerThread.h"

#include <chrono>
#include <functional>
#include <system_error>

#include "common/Log.h"

namespace kavex {

void WorkerEvent::Set() {
    std::lock_guard<std::mutex> guard(mMutex);
    mSet = true;
    if (mManualReset) {
        mCondition.notify_all();
    } else {
        mCondition.notify_one();
    }
}

void WorkerEvent::Wait() {
    std::unique_lock<std::mutex> guard(mMutex);
    mCondition.wait(guard, [this] { return mSet; });
    if (!mManualReset) {
        mSet = false;
    }
}

bool WorkerEvent::IsSet() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mSet;
}

std::unique_ptr<WorkerThread> WorkerThread::CreateAndStart(WorkerTask task, void* user) {
    std::unique_ptr<WorkerThread> worker(new WorkerThread());
    worker->mQueue.push_back(Entry{task, user, 0});
    // The lock is held while the thread object is created so that the routine's
    // first pass sees the recorded id, just as a thread created suspended and
    // resumed afterwards would.
    std::unique_lock<std::mutex> guard(worker->mLock);
    try {
        worker->mThread = std::thread(&WorkerThread::Routine, worker.get());
    } catch (const std::system_error&) {
        guard.unlock();
        // The task never ran, so the entry is simply dropped with the object.
        worker->mQueue.clear();
        return nullptr;
    }
    _qword id = std::hash<std::thread::id>()(worker->mThread.get_id());
    worker->mThreadId = id != 0 ? id : 1;
    worker->mInterval.store(_DEFAULT_INTERVAL);
    return worker;
}

WorkerThread::~WorkerThread() {
    Stop();
}

void WorkerThread::Append(const Entry& entry) {
    std::lock_guard<std::mutex> guard(mLock);
    mQueue.push_back(entry);
}

void WorkerThread::Post(WorkerTask task, void* user, int32_t value) {
    if (StopRequested()) {
        return;
    }
    Append(Entry{task, user, value});
}

void WorkerThread::SetInterval(int32_t milliseconds) {
    if (milliseconds < 0) {
        return;
    }
    int32_t current = mInterval.load();
    // A stop request must never be overwritten by a new interval.
    while (current != _STOP_INTERVAL && !mInterval.compare_exchange_weak(current, milliseconds)) {
    }
}

_dword WorkerThread::QueuedCount() {
    std::lock_guard<std::mutex> guard(mLock);
    return static_cast<_dword>(mQueue.size());
}

void WorkerThread::Stop() {
    if (!mThread.joinable() || mThreadId == 0) {
        return;
    }
    KX_ASSERT_TEXT(std::this_thread::get_id() != mThread.get_id(), u"Stop called from its own worker");
    if (std::this_thread::get_id() == mThread.get_id()) {
        return;
    }
    mInterval.exchange(_STOP_INTERVAL);
    {
        // Taking the sleep mutex orders the notification after any sleeper's
        // check of the flag, so no wake-up is lost.
        std::lock_guard<std::mutex> guard(mSleepMutex);
        mSleepCondition.notify_all();
    }
    mStopped.Wait();
    mThread.join();
    {
        std::lock_guard<std::mutex> guard(mLock);
        mQueue.clear();
    }
    mThreadId = 0;
}

bool WorkerThread::Sleep(_dword milliseconds) {
    std::unique_lock<std::mutex> guard(mSleepMutex);
    return !mSleepCondition.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                     [this] { return StopRequested(); });
}

void WorkerThread::Routine() {
    mStarted.Set();
    for (;;) {
        size_t count;
        {
            std::lock_guard<std::mutex> guard(mLock);
            count = mQueue.size();
        }
        for (size_t i = 0; i < count; ++i) {
            Entry entry;
            {
                std::lock_guard<std::mutex> guard(mLock);
                if (mQueue.empty()) {
                    break;
                }
                entry = mQueue.front();
                mQueue.pop_front();
            }
            // Entries appended during this pass land behind the ones counted
            // above, so they wait for the next pass.
            if (entry.mTask != nullptr && entry.mTask(*this, entry.mUser, entry.mValue)) {
                Append(entry);
            }
            if (StopRequested()) {
                break;
            }
        }
        if (StopRequested()) {
            break;
        }
        int32_t interval = mInterval.load();
        if (interval < 0) {
            break;
        }
        bool queueEmpty;
        {
            std::lock_guard<std::mutex> guard(mLock);
            queueEmpty = mQueue.empty();
        }
        Sleep(static_cast<_dword>(queueEmpty ? interval * 10 : interval));
    }
    mStopped.Set();
}

} // namespace kavex
