// Start-up on the simulated desktop: a fresh headless backend and launcher
// state per test, embedded scripts given by the test, the stage loop
// replaced by a recorder so that no test pumps, and the current directory
// and the kavex folder put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/Log.h"
#include "launcher/startup/Startup.h"
#include "launcher/startup/StartupSteps.h"
#include "launcher/state/LauncherState.h"
#include "launcher/windows/FrameWindow.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "support/TestEnvironment.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::test {

class StartupTest : public ::testing::Test {
protected:
    // The embedded resources the current test offers, by exact name.
    static inline std::map<std::u16string, std::string> sResources;
    // Steps of start-up in the order they ran.
    static inline std::vector<std::string> sSteps;

    static bool Lookup(const String& name, ByteBuffer& bytes) {
        auto found = sResources.find(std::u16string(name.View()));
        if (found == sResources.end()) return false;
        return bytes.Attach(found->second.data(), _dword(found->second.size()), true);
    }

    void SetUp() override {
        mDesktop = ui::HeadlessBackend::Install();
        ResetLauncherState();
        sResources.clear();
        sSteps.clear();
        mSavedSteps = StartupSteps();
        StartupSteps().writeInstallationEntries = [](LauncherState&) { sSteps.push_back("install"); };
        StartupSteps().checkSelfUpgrade = [](LauncherState&) { sSteps.push_back("upgrade"); };
        StartupSteps().runStageLoop = [](LauncherState& state) {
            sSteps.push_back("run");
            state.mRunState = _RUN_LEAVE_AFTER_STAGE;
        };
        mWorkFolder = MakeTempDir("work");
        mSavedFolder = std::filesystem::current_path();
        std::filesystem::current_path(mWorkFolder);
        mKavexFolder = std::filesystem::path(KnownFolders::KavexData().ToUtf8());
        std::filesystem::remove_all(mKavexFolder);
    }

    void TearDown() override {
        std::filesystem::current_path(mSavedFolder);
        StartupSteps() = mSavedSteps;
        destroyAllFrameWindows();
        setFrameMessageHook(nullptr);
        setFrameButtonClickHandler(nullptr);
        CloseLogFiles();
        std::filesystem::remove_all(mKavexFolder);
    }

    int Run(const std::string& commandLine = std::string(), const String& programFile = String()) {
        StartupOptions options;
        options.mResources = &Lookup;
        options.mCheckProgramFile = false;
        options.mProgramFile = programFile;
        return RunLauncher(commandLine, options);
    }

    static void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string ReadBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ui::HeadlessBackend* mDesktop = nullptr;
    StartupStepTable mSavedSteps;
    std::filesystem::path mWorkFolder;
    std::filesystem::path mSavedFolder;
    std::filesystem::path mKavexFolder;
};

} // namespace kavex::test
