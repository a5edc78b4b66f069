// A fresh launcher for the script API tests: a new script manager with
// `_Launcher`, `_LauncherButton` and `_launcher` registered, a new headless
// desktop, the launcher state and the web host settings at their defaults,
// both log channels captured, and a small skin of sample pictures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "common/Log.h"
#include "launcher/api/KavexLauncher.h"
#include "launcher/web/PageManager.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/MenuBar.h"
#include "launcher/windows/SkinPictures.h"
#include "platform/Resources.h"
#include "script/LuaScriptManager.h"
#include "support/TestEnvironment.h"
#include "ui/Canvas.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::test {

struct ApiLogCapture {
    std::vector<std::u16string> lines;
    static void Write(const char16_t* text, void* context, bool) {
        static_cast<ApiLogCapture*>(context)->lines.emplace_back(text);
    }
    bool Contains(const std::u16string& part) const {
        for (const auto& line : lines) {
            if (line.find(part) != std::u16string::npos) return true;
        }
        return false;
    }
};

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogTimeStamps(false);
        SetLogSinks(LogSink{&ApiLogCapture::Write, &mTrace}, LogSink{&ApiLogCapture::Write, &mError});
        ResetLauncherState();
        webHostSettings() = WebHostSettings();
        clearMenuEntries();
        mDesktop = ui::HeadlessBackend::Install();
        mManager = new LuaScriptManager();
        RegisterLauncherClasses(*mManager);
        CreateLauncherGlobal(*mManager);
        mSkinFolder = MakeTempDir("skin");
        for (const char* name : {"a.png", "b.png", "c.png"}) AddPicture(name, 8, 6, 0xFF336699u);
        InstallSkin();
    }

    void TearDown() override {
        pageManager().destroyAllPages();
        destroyAllFrameWindows();
        clearMenuEntries();
        delete mManager;
        setSkinResources(nullptr);
        ResetLauncherState();
        webHostSettings() = WebHostSettings();
        SetLogSinks(LogSink(), LogSink());
        SetLogTimeStamps(true);
    }

    // A picture (or any file) of the sample skin; InstallSkin makes the new
    // ones visible.
    void AddPicture(const std::string& name, int32_t width, int32_t height, uint32_t argb) {
        ui::Surface surface(width, height);
        ui::Canvas canvas(surface);
        canvas.Clear(ui::RECT{0, 0, width, height}, argb);
        ASSERT_TRUE(surface.WritePng(String::FromUtf8((mSkinFolder / name).string())));
    }
    void AddResource(const std::string& name, const std::vector<_byte>& bytes) {
        std::ofstream out(mSkinFolder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void InstallSkin() {
        mBlob.clear();
        ASSERT_TRUE(PackFolder(String::FromUtf8(mSkinFolder.string()), mBlob));
        mResources = ResourceSet();
        mResources.Open(mBlob.data(), mBlob.size(), String());
        setSkinResources(&mResources);
    }

    // Runs a chunk that must succeed and gives its result.
    Variable Run(const std::string& source) {
        Variable result = mManager->RunText(String::FromUtf8(source), u"api.lua", IScriptManager::_RESULT_VARIABLE);
        EXPECT_TRUE(mManager->GetLastError().IsEmpty()) << source << "\n" << mManager->GetLastError().ToUtf8();
        return result;
    }
    // The chunk's result as UTF-8 text (numbers without a fraction as integers).
    std::string RunText(const std::string& source) {
        Variable result = Run(source);
        switch (result.Type()) {
        case Variable::_TYPE_TEXT:
            return result.GetText().ToUtf8();
        case Variable::_TYPE_BOOL:
            return result.GetBool() ? "true" : "false";
        case Variable::_TYPE_DOUBLE:
            return std::to_string(static_cast<long long>(result.GetDouble()));
        default:
            return "<type " + std::to_string(result.Type()) + ">";
        }
    }
    // Runs a chunk that must fail; gives the error text.
    std::string RunFailing(const std::string& source) {
        mManager->RunText(String::FromUtf8(source), u"api.lua", IScriptManager::_RESULT_VARIABLE);
        return mManager->GetLastError().ToUtf8();
    }

    static LauncherState& State() { return GetLauncherState(); }

    ApiLogCapture mTrace, mError;
    ui::HeadlessBackend* mDesktop = nullptr;
    LuaScriptManager* mManager = nullptr;
    std::filesystem::path mSkinFolder;
    std::vector<_byte> mBlob;
    ResourceSet mResources;
};

} // namespace kavex::test
