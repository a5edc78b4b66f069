// Shared main for every test executable: each test process runs with HOME,
// the XDG folders and TMPDIR inside a fresh temporary folder, so no test ever
// reads or writes the real user's files. The folder is removed at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/TestEnvironment.h"

namespace {
std::filesystem::path gTestHome;
}

namespace kavex::test {

const std::filesystem::path& TestHome() { return gTestHome; }

std::filesystem::path MakeTempDir(const std::string& prefix) {
    std::string pattern = (gTestHome / (prefix + "XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

} // namespace kavex::test

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavex-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) gTestHome = made;
    namespace fs = std::filesystem;
    auto sub = [](const char* name) {
        fs::path p = gTestHome / name;
        fs::create_directories(p);
        return p.string();
    };
    setenv("HOME", gTestHome.c_str(), 1);
    setenv("XDG_DATA_HOME", sub(".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", sub(".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", sub(".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", sub("run").c_str(), 1);
    setenv("TMPDIR", sub("tmp").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    if (!getenv("KAVEX_KEEP_TEST_HOME")) fs::remove_all(gTestHome, ec);
    return rc;
}
