// A system-wide program seeds the player's installed copy: once, and again
// only after the system's program itself changed, never over the copy's own
// upgrades.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "launcher/install/SystemCopy.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

String ToString(const fs::path& path) { return String::FromUtf8(path.string()); }

TEST(SystemCopy, SystemFoldersAreThePackagesOwn) {
    EXPECT_TRUE(runsFromSystemFolder(u"/usr/bin/kavex"));
    EXPECT_TRUE(runsFromSystemFolder(u"/usr/games/kavex"));
    EXPECT_TRUE(runsFromSystemFolder(u"/opt/kavex/kavex"));
    EXPECT_FALSE(runsFromSystemFolder(ToString(test::MakeTempDir("sys") / "kavex")));
    EXPECT_FALSE(runsFromSystemFolder(String()));
}

TEST(SystemCopy, SeedsOnceAndAgainOnlyAfterTheSystemsProgramChanged) {
    const fs::path folder = test::MakeTempDir("sys") / "游戏 数据";
    fs::create_directories(folder / "data");
    const fs::path program = folder / "kavex";
    const fs::path installed = folder / "data" / "KavexDemo";
    std::ofstream(program, std::ios::binary) << "release 1";

    EXPECT_TRUE(installedCopyNeedsSeed(ToString(program), ToString(installed)));
    ASSERT_TRUE(seedInstalledCopy(ToString(program), ToString(installed)));
    EXPECT_EQ(test::FileContents(installed), "release 1");
    EXPECT_FALSE(installedCopyNeedsSeed(ToString(program), ToString(installed)));

    // The copy upgraded itself from the site: it stays.
    std::ofstream(installed, std::ios::binary) << "release 2 from the site";
    EXPECT_FALSE(installedCopyNeedsSeed(ToString(program), ToString(installed)));

    // A package update replaces the system's program: the copy is seeded again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(program, std::ios::binary) << "release 3 packaged";
    EXPECT_TRUE(installedCopyNeedsSeed(ToString(program), ToString(installed)));
    ASSERT_TRUE(seedInstalledCopy(ToString(program), ToString(installed)));
    EXPECT_EQ(test::FileContents(installed), "release 3 packaged");

    // A damaged stamp only costs one more seed.
    std::ofstream(folder / "data" / "KavexDemo.system", std::ios::binary) << "\xFF\xFE garbage";
    EXPECT_TRUE(installedCopyNeedsSeed(ToString(program), ToString(installed)));
}

} // namespace
} // namespace kavex
