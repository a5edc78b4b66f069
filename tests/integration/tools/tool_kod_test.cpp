// kavex-tool kod, run as a child process on real files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace kavex::test {
namespace {

// mStatus is -1 when popen fails or the child did not exit normally. mOut holds stdout only.
struct ToolRun {
    int mStatus;
    std::string mOut;
};

ToolRun Tool(const std::string& arguments) {
    // Runs through the shell. Only the binary is quoted here, so callers must ShellQuote any path
    // in arguments. Stderr is discarded, so the tests see stdout alone.
    const std::string command = ShellQuote(KAVEX_BINARY_DIR "/kavex-tool") + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (!pipe) return run;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.mOut.append(chunk.data(), n);
    // pclose waits for the shell and returns its wait status, which is decoded as waitpid's would
    // be.
    const int status = pclose(pipe);
    run.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary and is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ToolKodTest, RoundTripsResourcesAndChecksClean) {
    const auto dir = MakeTempDir();
    const std::string kod = ShellQuote((dir / "a.kod").string());
    WriteText(dir / "one.txt", "first resource");
    WriteText(dir / "big.txt", std::string(5000, 'q'));
    // The archive starts with room for only two entries.
    ASSERT_EQ(Tool("kod create " + kod + " --entries 2").mStatus, 0);
    ASSERT_EQ(Tool("kod add " + kod + " Data/One.txt " + ShellQuote((dir / "one.txt").string())).mStatus, 0);
    ASSERT_EQ(Tool("kod add " + kod + " big " + ShellQuote((dir / "big.txt").string()) + " --compress").mStatus, 0);
    // A third resource needs more slots than the file was made with.
    ASSERT_EQ(Tool("kod add " + kod + " three " + ShellQuote((dir / "one.txt").string())).mStatus, 0);

    // The C++ literal holds two backslashes, and the unquoted shell word turns them into one. The
    // tool thus receives the lowercase backslash form of "Data/One.txt" and must find it.
    EXPECT_EQ(Tool("kod cat " + kod + " data\\\\one.txt").mOut, "first resource");
    // A compressed resource prints as its block, or decoded when asked.
    EXPECT_NE(Tool("kod cat " + kod + " big").mOut, std::string(5000, 'q'));
    EXPECT_EQ(Tool("kod cat " + kod + " big --unpack").mOut, std::string(5000, 'q'));
    // --decode is not an accepted option, so this is a usage error, status 2.
    EXPECT_EQ(Tool("kod cat " + kod + " big --decode").mStatus, 2);
    const ToolRun list = Tool("kod ls " + kod);
    EXPECT_EQ(list.mStatus, 0);
    // There is one line per resource: one.txt, big and three.
    EXPECT_EQ(std::count(list.mOut.begin(), list.mOut.end(), '\n'), 3);
    // 14 is the byte length of "first resource".
    EXPECT_NE(list.mOut.find(" 14 0\n"), std::string::npos) << list.mOut;
    EXPECT_NE(list.mOut.find(" 1\n"), std::string::npos) << list.mOut;
    EXPECT_EQ(Tool("kod check " + kod).mStatus, 0);

    EXPECT_EQ(Tool("kod rm " + kod + " three").mStatus, 0);
    // The second removal fails with 1 because the name is already gone.
    EXPECT_EQ(Tool("kod rm " + kod + " three").mStatus, 1);
    EXPECT_EQ(Tool("kod cat " + kod + " three").mStatus, 1);
    EXPECT_EQ(Tool("kod check " + kod).mStatus, 0);

    // Merge into a second archive: the compressed resource arrives decoded.
    const std::string target = ShellQuote((dir / "b.kod").string());
    ASSERT_EQ(Tool("kod create " + target).mStatus, 0);
    ASSERT_EQ(Tool("kod add " + target + " own " + ShellQuote((dir / "one.txt").string())).mStatus, 0);
    // Merges kod into target, which keeps its own entry.
    ASSERT_EQ(Tool("kod merge " + kod + " " + target).mStatus, 0);
    EXPECT_EQ(Tool("kod cat " + target + " big").mOut, std::string(5000, 'q'));
    EXPECT_EQ(Tool("kod cat " + target + " own").mOut, "first resource");
    EXPECT_EQ(Tool("kod check " + target).mStatus, 0);
}

TEST(ToolKodTest, CheckFlagsDamageAndBadUsage) {
    const auto dir = MakeTempDir();
    const auto path = dir / "c.kod";
    WriteText(dir / "one.txt", "payload");
    ASSERT_EQ(Tool("kod create " + ShellQuote(path.string()) + " --entries 4").mStatus, 0);
    ASSERT_EQ(Tool("kod add " + ShellQuote(path.string()) + " x " + ShellQuote((dir / "one.txt").string())).mStatus, 0);
    {
        // Point the only chunk past the end of the file.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Opening with in|out writes four bytes at offset 44 without truncating the rest of the
        // file.
        file.seekp(40 + 4);
        const char bytes[4] = {char(0xFF ^ 0x6B), char(0xFF ^ 0x6B), char(0x00 ^ 0x6B), char(0x00 ^ 0x6B)};
        file.write(bytes, 4);
    }
    const ToolRun check = Tool("kod check " + ShellQuote(path.string()));
    EXPECT_EQ(check.mStatus, 1);
    // The diagnostic must reach stdout, because Tool drops stderr.
    EXPECT_NE(check.mOut.find("leaves the file"), std::string::npos) << check.mOut;
    EXPECT_EQ(Tool("kod cat " + ShellQuote(path.string()) + " x").mStatus, 1);
    // A missing subcommand or path is a usage error (2). A non-numeric --entries value is instead
    // a runtime failure (1).
    EXPECT_EQ(Tool("kod").mStatus, 2);
    EXPECT_EQ(Tool("kod create").mStatus, 2);
    EXPECT_EQ(Tool("kod create " + ShellQuote(path.string()) + " --entries lots").mStatus, 1);
    EXPECT_EQ(Tool("kod ls " + ShellQuote((dir / "missing.kod").string())).mStatus, 1);
}

} // namespace
} // namespace kavex::test
