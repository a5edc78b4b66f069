// A simulated desktop for the window tests: a fresh headless backend per
// test, the sample skin of SkinFixture, and every hook of the windows reset
// afterwards so that no test sees another one's frames.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MessagePump.h"
#include "SkinFixture.h"
#include "ui/MessageLoop.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::test {

class WindowFixture : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        mDesktop = ui::HeadlessBackend::Install();
    }
    void TearDown() override {
        destroyAllFrameWindows();
        setFrameMessageHook(nullptr);
        setFrameButtonClickHandler(nullptr);
        setMessagePumpSleep(nullptr);
        Drain();
        SkinFixture::TearDown();
    }
    // Handles what is queued; a queue that never empties fails instead of hanging.
    void Drain() {
        ui::DrainResult result = ui::DrainMessages(10000, 5000);
        EXPECT_FALSE(result.watchdog) << "the message queue never emptied";
    }

    ui::HeadlessBackend* mDesktop = nullptr;
};

// Ends the process with a message when a pump under test never returns.
class PumpWatchdog {
public:
    explicit PumpWatchdog(std::chrono::seconds limit)
        : mThread([this, limit] {
              std::unique_lock<std::mutex> lock(mLock);
              if (!mSignal.wait_for(lock, limit, [this] { return mDone; })) {
                  std::fprintf(stderr, "watchdog: the message pump did not return\n");
                  std::abort();
              }
          }) {}
    ~PumpWatchdog() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mDone = true;
        }
        mSignal.notify_all();
        mThread.join();
    }

private:
    std::mutex mLock;
    std::condition_variable mSignal;
    bool mDone = false;
    std::thread mThread;
};

} // namespace kavex::test
