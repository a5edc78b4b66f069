// Ends the test process with a message when a loop under test (a message
// pump, a stage loop) does not return in time, so that such a fault fails the
// run instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kavex::test {

class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : mWhat(std::move(what)), mThread([this, limit] {
              std::unique_lock<std::mutex> lock(mLock);
              if (!mSignal.wait_for(lock, limit, [this] { return mDone; })) {
                  std::fprintf(stderr, "watchdog: %s did not return\n", mWhat.c_str());
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mDone = true;
        }
        mSignal.notify_all();
        mThread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string mWhat;
    std::mutex mLock;
    std::condition_variable mSignal;
    bool mDone = false;
    std::thread mThread;
};

} // namespace kavex::test
