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

// A player who starts the program where no display can be opened (a text
// console, a broken DISPLAY) is told so and gets a failing status at once;
// the simulated desktop runs only when asked for by name.
TEST(KavexProgram, WithoutADisplayItNamesTheDisplayAndFails) {
    std::filesystem::path work = MakeTempDir("nodisplay");
    struct Case {
        const char* display; // null: not set
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "kavex: cannot open display: DISPLAY is not set"},
        {"", "kavex: cannot open display: DISPLAY is not set"},
        {":9797", "kavex: cannot open display \":9797\""},
    };
    for (const Case& c : cases) {
        std::filesystem::path out = work / "out.txt";
        std::string display = c.display == nullptr ? "-u DISPLAY" : "DISPLAY=" + ShellQuote(c.display);
        std::string command = "cd " + ShellQuote(work.string()) + " && env -u KAVEX_BACKEND " + display +
                              " timeout 30 " + ShellQuote(std::string(KAVEX_BINARY_DIR) + "/kavex") +
                              " /noshortcut > " + ShellQuote(out.string()) + " 2>&1";
        int status = std::system(command.c_str());
        std::ifstream in(out);
        std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status)) << said;
        // 124 would be the watchdog's: the program ran on instead of ending.
        EXPECT_EQ(WEXITSTATUS(status), 1) << (c.display ? c.display : "unset") << ": " << said;
        EXPECT_NE(said.find(c.expected), std::string::npos) << said;
    }
}

} // namespace kavex::test
