// The kavex program run as a player would start it, on the simulated
// desktop: it runs its launcher.lua (the embedded one when the build
// carries it, else the one in its working folder), reaches the run loop,
// shows the launcher window and ends cleanly when told to.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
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

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs the program with `arguments` (already quoted for the shell) in a
// home of its own, without a display, and gathers its standard output.
ProgramRun RunProgram(const std::filesystem::path& home, const std::string& arguments,
                      const std::string& redirect = "") {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + ShellQuote(home.string()) +
                          " XDG_DATA_HOME=" + ShellQuote((home / "data").string()) +
                          " XDG_CONFIG_HOME=" + ShellQuote((home / "config").string()) + " timeout 20 " +
                          ShellQuote(std::string(KAVEX_BINARY_DIR) + "/kavex") + " " + arguments + redirect;
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

// Asking the program what it is answers on standard output and touches
// nothing: no window system, no data folder, no settings, no script (the
// default script would take "--help" for a game address).
TEST(KavexProgram, HelpAndVersionAnswerBeforeAnyStartupWork) {
    struct Case {
        const char* arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"--help", "Usage: kavex [ADDRESS]"},
        {"--version", "kavex "},
        {"http://127.0.0.1:1/game.html --help", "--version  print the name and version and exit"},
        {"'/copy /tmp/a b' --version", "kavex "},
    };
    for (const Case& c : cases) {
        std::filesystem::path home = MakeTempDir("info");
        ProgramRun run = RunProgram(home, c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_TRUE(std::filesystem::is_empty(home)) << c.arguments << ": the run left files in its home";
    }
    std::filesystem::path home = MakeTempDir("info");
    EXPECT_EQ(RunProgram(home, "--version").output.back(), '\n');
    // An answer that cannot be written is a failure, not a silent success.
    EXPECT_EQ(RunProgram(home, "--help", " > /dev/full").status, 1);
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

std::string TraceLogs(const std::filesystem::path& folder) {
    std::string trace;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.find("[Trace].log") != std::string::npos) trace += ReadUtf16LeAsAscii(entry.path()) + "\n";
    }
    return trace;
}

// A second start by the player finds the first copy running for the same
// data folder: it asks that copy to come to the front and leaves at once,
// without showing a window of its own.
TEST(KavexProgram, ASecondStartWakesTheRunningCopyAndLeaves) {
    std::filesystem::path home = MakeTempDir("second start");
    std::filesystem::path kavexFolder = home / "data" / "kavex";
    std::filesystem::create_directories(kavexFolder);
    std::ofstream(kavexFolder / "mc.cfg") << "mclog\n";
    const std::string environment = "HOME=" + ShellQuote(home.string()) + " XDG_DATA_HOME=" +
                                    ShellQuote((home / "data").string()) + " XDG_CONFIG_HOME=" +
                                    ShellQuote((home / "config").string()) +
                                    " KAVEX_BACKEND=headless KAVEX_HEADLESS_EXIT_AFTER_MS=20000";
    const std::string program = ShellQuote(std::string(KAVEX_BINARY_DIR) + "/kavex");
    const std::filesystem::path firstShown = home / "first-shown";
    const std::filesystem::path pidFile = home / "first.pid";
    std::string start = "env -u DISPLAY " + environment + " KAVEX_REPORT_FIRST_SHOWN=" +
                        ShellQuote(firstShown.string()) + " timeout 60 " + program + " /noshortcut >/dev/null 2>&1 & echo $! > " +
                        ShellQuote(pidFile.string());
    ASSERT_EQ(std::system(start.c_str()), 0);
    auto fileHasText = [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > 0;
    };
    ASSERT_TRUE(WaitFor([&] { return fileHasText(firstShown); }, 40)) << "the first copy never showed its window";

    const std::filesystem::path secondShown = home / "second-shown";
    const auto began = std::chrono::steady_clock::now();
    std::string second = "env -u DISPLAY " + environment + " KAVEX_REPORT_FIRST_SHOWN=" +
                         ShellQuote(secondShown.string()) + " timeout 60 " + program + " /noshortcut >/dev/null 2>&1";
    int status = std::system(second.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15)) << "the second copy ran on";
    EXPECT_FALSE(std::filesystem::exists(secondShown)) << "the second copy showed a window";

    EXPECT_TRUE(WaitFor([&] { return TraceLogs(kavexFolder).find("running copy comes to the front") != std::string::npos; }, 10))
        << TraceLogs(kavexFolder);
    EXPECT_NE(TraceLogs(kavexFolder).find("Another copy runs for"), std::string::npos) << TraceLogs(kavexFolder);

    std::ifstream pidIn(pidFile);
    long pid = 0;
    pidIn >> pid;
    // timeout passes the signal on to the program it runs.
    if (pid > 0) kill(pid_t(pid), SIGTERM);
}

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
