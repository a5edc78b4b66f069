// A simulated desktop with the headless web engine and a loopback site for
// the web host tests: the engine comes from the factory start-up would
// install, the launcher's services are recorded, and every pump carries a
// watchdog so a page that never loads fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/web/HostMessages.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebEngineHost.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/web/WebSite.h"
#include "launcher/web/WebWindow.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "support/ScriptedHttpServer.h"
#include "../transfer/LogCapture.h"
#include "ui/MessageLoop.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"
#include "ui/headless/HeadlessWebEngine.h"
#include "ui/headless/HeadlessWebView.h"

namespace kavex::test {

// Records what the web host asks of the launcher.
class RecordingServices : public IWebHostServices {
public:
    struct ItemUpdate {
        int32_t id;
        bool hasText;
        std::string text;
        uint32_t mask;
    };
    void TakeLoadingSizeFromUrl(const String& url) override { loadingSizeUrls.push_back(url.ToUtf8()); }
    void SetStartPageUrl(const String& url) override { startPageUrl = url.ToUtf8(); }
    void UpdateTitleBarItem(int32_t id, const String* text, uint32_t mask) override {
        itemUpdates.push_back({id, text != nullptr, text != nullptr ? text->ToUtf8() : std::string(), mask});
    }
    void SetImBlinking(bool on) override { blinking = on; }
    void MenuCommand(uint32_t id) override { menuCommands.push_back(id); }
    bool PassToLoader(ui::UINT message, ui::WPARAM, ui::LPARAM) override {
        // The ordinary window messages pass too; the program's own are what matter here.
        if (message >= ui::WM_USER) passed.push_back(message);
        return false;
    }
    bool QqPay(const String& text) override {
        payments.push_back(text.ToUtf8());
        return true;
    }

    std::vector<std::string> loadingSizeUrls;
    std::string startPageUrl;
    std::vector<ItemUpdate> itemUpdates;
    bool blinking = false;
    std::vector<uint32_t> menuCommands;
    std::vector<ui::UINT> passed;
    std::vector<std::string> payments;
};

inline std::unique_ptr<ui::IWebEngine> MakeHeadlessEngine() {
    auto engine = std::make_unique<ui::HeadlessWebEngine>();
    engine->SetWakeFunction(&ui::WakeUiThread);
    return engine;
}

class WebHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mServer.IsRunning());
        mDesktop = ui::HeadlessBackend::Install();
        webHostSettings() = WebHostSettings{};
        setWebHostServices(&mServices);
        setWebEngineFactory(&MakeHeadlessEngine);
        ASSERT_TRUE(startWebEngine());
    }
    void TearDown() override {
        stopWebEngine();
        destroyAllFrameWindows();
        if (mMain.mHwnd != nullptr) destroyMainWindow(mMain);
        setCurrentMainWindow(nullptr);
        setWebHostServices(nullptr);
        webHostSettings() = WebHostSettings{};
        ui::DrainMessages(10000, 2000);
        ui::ResetWindowSystem();
    }

    std::string Url(const std::string& path) const { return mServer.Url(path); }
    String UrlText(const std::string& path) const { return String::FromUtf8(mServer.Url(path)); }

    // Handles messages and engine work until `done`; false on the watchdog.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Drain();
            pumpWebEngine();
            // What the page's events posted (a quit) is taken before looking.
            Drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Drain() {
        ui::DrainResult result = ui::DrainMessages(10000, 1000);
        EXPECT_FALSE(result.watchdog) << "the message queue never emptied";
        if (result.quit) ++mQuits;
    }
    void PumpFor(int milliseconds) { PumpUntil([] { return false; }, milliseconds); }
    // Navigates and waits for the document to complete.
    bool Load(WebWindow& page, const std::string& path) {
        if (navigate(page, UrlText(path)) != _NAVIGATE_OK) return false;
        return PumpUntil([&] { return page.mReady && locationUrl(page).ToUtf8() == Url(path); });
    }

    bool CreateMain(int32_t x = 100, int32_t y = 100, int32_t width = 800, int32_t height = 600) {
        setCurrentMainWindow(&mMain);
        mMain.mMessageHook = &hostMessageHandler;
        if (!createMainWindow(mMain, x, y, width, height, u"Kavex", _MAIN_FLAGS_DEFAULT)) return false;
        ui::ShowWindow(mMain.mHwnd, ui::SW_SHOW);
        return true;
    }
    FrameWindow* CreateFrame(int32_t id, int32_t x = 200, int32_t y = 200, int32_t width = 400, int32_t height = 300) {
        if (!createFrameWindow(id, u"frame", x, y, width, height, FrameWindow::_TYPE_PAINTED)) return nullptr;
        return frameWindowTable().Get(id);
    }
    ui::HeadlessWebView* View(const WebWindow& page) {
        return page.mSite ? static_cast<ui::HeadlessWebView*>(page.mSite->View()) : nullptr;
    }

    LogCapture mLog;
    ScriptedHttpServer mServer;
    ui::HeadlessBackend* mDesktop = nullptr;
    RecordingServices mServices;
    MainWindow mMain;
    int mQuits = 0;
};

} // namespace kavex::test
