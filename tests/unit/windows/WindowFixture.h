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
#include "support/Watchdog.h"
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

// A message pump that never returns fails the run instead of hanging it.
class PumpWatchdog : public Watchdog {
public:
    explicit PumpWatchdog(std::chrono::seconds limit) : Watchdog(limit, "the message pump") {}
};

} // namespace kavex::test
