// Starting programs: argument splitting, working folders, descriptor hygiene,
// the command-line limit, and the shell's open.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "platform/Process.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

// Wraps UTF-8 test text in the project's String type, which the Process calls take.
String ToString(const std::string& text) { return String::FromUtf8(text); }

// Reads the file line by line, without line ends; a file that does not exist yields an empty
// vector because the first getline fails at once.
std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A program that writes its working folder and then each argument in
// brackets, one a line, to the file named by $KX_OUT; the line "done" ends it.
fs::path WriteRecorder(const fs::path& path) {
    std::ofstream out(path);
    // Output goes to a ".part" file and is renamed only when complete, so a reader polling for
    // $KX_OUT never sees half a file; the ls line lists the descriptors open in the shell itself,
    // one number a line, for the inheritance test.
    out << "#!/bin/sh\n"
           "{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; ls /proc/$$/fd; echo done; } > \"$KX_OUT.part\"\n"
           "mv \"$KX_OUT.part\" \"$KX_OUT\"\n";
    out.close();
    // The script must be executable because the tests start it directly by its path, not through
    // sh.
    chmod(path.c_str(), 0755);
    return path;
}

// Waits for the recorder's output of a child whose id we do not hold.
std::vector<std::string> AwaitOutput(const fs::path& path) {
    // Polls every 5 ms for up to 10 seconds; on time-out it returns whatever Lines reads, an empty
    // vector if the file never appeared, so the size assertions that follow fail instead of the
    // test hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Lines(path);
}

class ProcessTest : public ::testing::Test {
protected:
    // The recorder sits in a folder and file whose names both contain a space, so every test that
    // starts it must quote its path; KX_OUT is set in this process's environment for the started
    // children to inherit.
    void SetUp() override {
        mDir = test::MakeTempDir();
        mOut = mDir / "out.txt";
        setenv("KX_OUT", mOut.c_str(), 1);
        fs::create_directories(mDir / "my folder");
        mRecorder = WriteRecorder(mDir / "my folder" / "record er");
    }
    void TearDown() override { unsetenv("KX_OUT"); }

    // EXPECT is used rather than ASSERT because gtest's fatal assertions need a function returning
    // void; the output is read only after Wait, when the recorder's rename has happened, and its
    // exit code 0 comes from that final mv.
    std::vector<std::string> RunAndRead(const String& commandLine, const String& folder) {
        int child = 0;
        EXPECT_TRUE(Process::Start(commandLine, folder, &child));
        int code = -1;
        EXPECT_TRUE(Process::Wait(child, 10000, &code));
        EXPECT_EQ(code, 0);
        return Lines(mOut);
    }

    fs::path mDir;
    fs::path mOut;
    fs::path mRecorder;
};

TEST_F(ProcessTest, QuotedArgumentsAndWorkingFolder) {
    fs::create_directories(mDir / "work");
    std::vector<std::string> lines =
        RunAndRead(ToString("\"" + mRecorder.string() + "\" one \"two  three\" \"\" \tfour"), ToString((mDir / "work").string()));
    ASSERT_GE(lines.size(), 4u);
    // The first line is pwd, which must be the working folder passed to Start, not the test's own.
    EXPECT_EQ(lines[0], (mDir / "work").string());
    EXPECT_EQ(lines[1], "[one]");
    EXPECT_EQ(lines[2], "[two  three]");
    EXPECT_EQ(lines[3], "[four]"); // the empty quoted item is not an argument
    // After the three arguments comes the descriptor listing, whose first entry is 0, standard
    // input.
    EXPECT_EQ(lines[4].substr(0, 1), "0");
}

TEST_F(ProcessTest, RelativeProgramMeansThisProcesssFolder) {
    fs::create_directories(mDir / "elsewhere");
    fs::path previous = fs::current_path();
    // With the test's own folder switched to mDir, the relative program path resolves to the
    // recorder, while "elsewhere" only becomes the child's working folder.
    fs::current_path(mDir);
    // The program path uses a backslash between folder and file, which must be taken as a folder
    // separator.
    std::vector<std::string> lines = RunAndRead(u"\"my folder\\record er\" x", ToString((mDir / "elsewhere").string()));
    // The folder is restored before any assertion, since a failing ASSERT returns at once and
    // would leave the test process in mDir.
    fs::current_path(previous);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], (mDir / "elsewhere").string());
    EXPECT_EQ(lines[1], "[x]");
}

TEST_F(ProcessTest, OnlyStandardDescriptorsAreInherited) {
    int leaked = open("/dev/null", O_RDONLY); // deliberately without close-on-exec
    ASSERT_GE(leaked, 0);
    // A second copy at descriptor 77 makes the check independent of which low number open
    // returned.
    ASSERT_EQ(dup2(leaked, 77), 77);
    std::vector<std::string> lines = RunAndRead(ToString("\"" + mRecorder.string() + "\""), String());
    close(77);
    close(leaked);
    // Each descriptor number listed by the child's shell is compared with both candidates; neither
    // may appear.
    for (const std::string& line : lines) {
        EXPECT_NE(line, "77");
        EXPECT_NE(line, std::to_string(leaked));
    }
}

TEST_F(ProcessTest, CommandLineIsCutAt1023Bytes) {
    // The prefix is the quoted recorder path and one space; the single argument keeps
    // _MAX_COMMAND_BYTES minus the prefix length of x, so with a 60-byte prefix it holds the limit
    // minus 60 of the 2000 sent.
    std::string prefix = "\"" + mRecorder.string() + "\" ";
    std::vector<std::string> lines = RunAndRead(ToString(prefix + std::string(2000, 'x')), String());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[" + std::string(Process::_MAX_COMMAND_BYTES - prefix.size(), 'x') + "]");
}

TEST_F(ProcessTest, FailuresAreResults) {
    int child = 0;
    // Each start that cannot happen returns false: an empty line, an absolute path that does not
    // exist, a bare name not found by searching, and an existing program with a missing working
    // folder.
    EXPECT_FALSE(Process::Start(u"", String(), &child));
    EXPECT_FALSE(Process::Start(ToString((mDir / "missing").string()), String(), &child));
    EXPECT_FALSE(Process::Start(u"kavex-no-such-program-anywhere", String(), &child));
    EXPECT_FALSE(Process::Start(ToString("\"" + mRecorder.string() + "\""), ToString((mDir / "no folder").string()),
                                &child));
    EXPECT_FALSE(Process::Wait(Process::CurrentId(), 0));
    EXPECT_EQ(Process::CurrentId(), getpid());
}

TEST_F(ProcessTest, WaitReportsExitCodesAndTimeOuts) {
    int child = 0;
    // The quoted "exit 3" reaches sh as one argument, so the child's exit code is 3.
    ASSERT_TRUE(Process::Start(u"/bin/sh -c \"exit 3\"", String(), &child));
    int code = 0;
    ASSERT_TRUE(Process::Wait(child, Process::_WAIT_FOREVER, &code));
    EXPECT_EQ(code, 3);
    // sleep runs for 5 seconds, far beyond the 20 ms wait, so Wait reports the time-out with
    // false; the child is then killed and reaped.
    ASSERT_TRUE(Process::Start(u"sleep 5", String(), &child));
    EXPECT_FALSE(Process::Wait(child, 20, &code));
    kill(child, SIGKILL);
    ASSERT_TRUE(Process::Wait(child, Process::_WAIT_FOREVER, &code));
    // A child ended by a signal is reported as 128 plus the signal number, 137 for SIGKILL (9) on
    // Linux.
    EXPECT_EQ(code, 128 + SIGKILL);
}

TEST_F(ProcessTest, ShellOpenPassesEachItemAsOneArgument) {
    fs::path program = WriteRecorder(mDir / "a.exe");
    ASSERT_TRUE(Process::ShellOpen(ToString(program.string() + " b \"c d\"")));
    std::vector<std::string> lines = AwaitOutput(mOut);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[b]");
    EXPECT_EQ(lines[2], "[c d]");
}

TEST_F(ProcessTest, RunAndElevatedRunStartNormally) {
    // The parameters string is split like a command line: -s, then the quoted "x y" as one
    // argument.
    ASSERT_TRUE(Process::RunElevatedHidden(ToString(mRecorder.string()), u"-s \"x y\""));
    std::vector<std::string> lines = AwaitOutput(mOut);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[-s]");
    EXPECT_EQ(lines[2], "[x y]");
    EXPECT_FALSE(Process::Run(ToString((mDir / "missing").string()), String()));
}

TEST_F(ProcessTest, ShellArgumentsChooseProgramOrOpener) {
    std::ofstream(mDir / "notes.txt") << "text";
    std::string url = "https://example.invalid/a?b=c d";
    // An executable file or a name found on the search path runs with its parameters split; a
    // regular file, folder, URL or mailto address goes to xdg-open alone, parameters dropped; a
    // missing path, an unknown name, a name starting with "-" and an empty string each give an
    // empty list.
    struct Case {
        std::string file;
        std::string parameters;
        std::vector<std::string> expected;
    } cases[] = {
        {mRecorder.string(), "b \"c d\"", {mRecorder.string(), "b", "c d"}},
        {"sh", "-c true", {"sh", "-c", "true"}},
        {(mDir / "notes.txt").string(), "ignored", {"xdg-open", (mDir / "notes.txt").string()}},
        {mDir.string(), "", {"xdg-open", mDir.string()}},
        {url, "", {"xdg-open", url}},
        {"mailto:someone@example.invalid", "", {"xdg-open", "mailto:someone@example.invalid"}},
        {(mDir / "missing").string(), "", {}},
        {"kavex-no-such-program-anywhere", "", {}},
        {"-rf", "", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        // The streamed file names the failing case.
        EXPECT_EQ(Process::ShellArguments(ToString(c.file), ToString(c.parameters)), c.expected) << c.file;
    }
}

// The desktop's opener that is missing, or that ends with an error, is
// reported with its reason; one that opens is not.
std::mutex gOpenerLock;
// Reports collected by the handler; the lock guards the list because the test polls it while
// reports may still be added.
std::vector<std::pair<std::string, std::string>> gOpenerFailures;
void RecordOpenerFailure(const String& target, const String& reason) {
    std::lock_guard<std::mutex> lock(gOpenerLock);
    gOpenerFailures.emplace_back(target.ToUtf8(), reason.ToUtf8());
}

TEST_F(ProcessTest, OpenerFailuresAreToldWithTheirReason) {
    const char* savedPath = std::getenv("PATH");
    // getenv's pointer can be overwritten by the later setenv, so the value is copied; an unset
    // PATH comes back as an empty one.
    const std::string path = savedPath != nullptr ? savedPath : "";
    // The private bin folder's name holds a space and CJK characters, so the opener's path must
    // survive both.
    const fs::path bin = mDir / "bin 青龙";
    fs::create_directories(bin);
    // opener(code) writes an xdg-open that writes its first argument to $KX_OUT and exits with
    // that code.
    auto opener = [&](int code) {
        std::ofstream out(bin / "xdg-open");
        out << "#!/bin/sh\necho \"$1\" > \"$KX_OUT\"\nexit " << code << "\n";
        out.close();
        chmod((bin / "xdg-open").c_str(), 0755);
    };
    auto failures = [] {
        std::lock_guard<std::mutex> lock(gOpenerLock);
        return gOpenerFailures;
    };
    // Polls up to 10 seconds for count reports, then returns the list as it stands, so a missing
    // report shows as a wrong size.
    auto awaitFailures = [&](size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (failures().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return failures();
    };
    Process::SetOpenerFailureHandler(&RecordOpenerFailure);
    // Characters beyond the basic plane are lost on the way to the opener's
    // command line today (its text conversion), so the address keeps to CJK.
    const std::string address = "https://example.invalid/游戏?a=1 青龙";

    // Only the private folder is searched: no opener at all.
    setenv("PATH", bin.c_str(), 1);
    // With PATH holding only the empty bin folder, Run fails at once, and the report names the
    // target with a reason mentioning xdg-open.
    EXPECT_FALSE(Process::Run(ToString(address), String()));
    auto told = awaitFailures(1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, address);
    EXPECT_NE(told[0].second.find("xdg-open"), std::string::npos) << told[0].second;

    // An opener that finds nothing to open with.
    opener(3);
    // ShellOpen returns true because the opener does start; its exit code 3 is reported afterwards
    // with the text OpenerExitReason gives for 3; the address is quoted since it contains a space.
    EXPECT_TRUE(Process::ShellOpen(ToString("\"" + address + "\"")));
    told = awaitFailures(2);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].first, address);
    EXPECT_EQ(told[1].second, Process::OpenerExitReason(3).ToUtf8());

    // An opener that opens: nothing is told.
    fs::remove(mOut);
    opener(0);
    EXPECT_TRUE(Process::Run(ToString(address), String()));
    EXPECT_EQ(AwaitOutput(mOut), std::vector<std::string>{address});
    // The pause gives a late report time to arrive before checking that none came.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(failures().size(), 2u);

    // PATH and the handler are put back so later tests see the normal search path and no handler.
    setenv("PATH", path.c_str(), 1);
    Process::SetOpenerFailureHandler(nullptr);
}

} // namespace
} // namespace kavex
