// The kavex program run as a player would start it, on the simulated
// desktop: it runs its launcher.lua (the embedded one when the build
// carries it, else the one in its working folder), reaches the run loop,
// shows the launcher window and ends cleanly when told to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "support/TestEnvironment.h"

namespace kavex::test {

namespace {

std::string ReadUtf16LeAsAscii(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i + 1] == 0) text += bytes[i];
    }
    return text;
}

} // namespace

TEST(KavexProgram, HeadlessRunReachesTheRunLoopAndExitsCleanly) {
    std::filesystem::path work = MakeTempDir("program");
    std::filesystem::path shots = work / "shots";
    std::ofstream(work / "launcher.lua") << "_launcher.appName = 'programtest'\n_launcher.title = 'Program test'\n"
                                            "print('launcher.lua ran')\n";
    std::filesystem::path kavexFolder = TestHome() / "xdg-data" / "kavex";
    if (const char* data = std::getenv("XDG_DATA_HOME")) kavexFolder = std::filesystem::path(data) / "kavex";
    std::filesystem::create_directories(kavexFolder);
    std::ofstream(kavexFolder / "mc.cfg") << "mclog\n";

    std::string command = "cd " + ShellQuote(work.string()) +
                          " && KAVEX_BACKEND=headless KAVEX_HEADLESS_EXIT_AFTER_MS=300 KAVEX_SCREENSHOT_DIR=" +
                          ShellQuote(shots.string()) + " timeout 60 " + ShellQuote(std::string(KAVEX_BINARY_DIR) + "/kavex") +
                          " /noshortcut";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_TRUE(std::filesystem::exists(shots / "launcher.png"));
    // The trace log of this run names the data folder it chose, under the kavex folder.
    std::string trace;
    for (const auto& entry : std::filesystem::directory_iterator(kavexFolder)) {
        std::string name = entry.path().filename().string();
        if (name.find("[Trace].log") != std::string::npos) trace += ReadUtf16LeAsAscii(entry.path());
    }
    EXPECT_NE(trace.find("[MC] Current working folder: " + kavexFolder.string() + "/"), std::string::npos)
        << trace;
}

} // namespace kavex::test
