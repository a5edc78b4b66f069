/*
 * Loads copies of the test module through Module and checks four things: that paths resolve
 * without the process's current directory ever changing, that symbol lookup is exact, that failed
 * loads leave nothing loaded, and that a second Load releases the first module. The fixture copies
 * the built module twice, under different names, into a fresh temporary folder and records the
 * starting directory. TearDown restores that directory, because one test moves into the module
 * folder.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Module.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

std::string Cwd() { return fs::current_path().string(); }

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = test::MakeTempDir("mod") / "game";
        fs::create_directories(mFolder);
        // copy_file with default options refuses an existing target, so this relies on MakeTempDir
        // giving a folder without these files.
        fs::copy_file(KAVEX_TEST_MODULE, mFolder / "kx_test.lod");
        fs::copy_file(KAVEX_TEST_MODULE, mFolder / "kx_other.lod");
        mStart = Cwd();
    }
    // Restoring the start directory keeps one test's change from leaking into later tests in the
    // same process.
    void TearDown() override { fs::current_path(mStart); }

    fs::path mFolder;
    std::string mStart;
};

TEST_F(ModuleTest, LoadsFromItsFolderAndFindsExactSymbols) {
    Module module;
    ASSERT_TRUE(module.Load(String::FromUtf8((mFolder / "kx_test.lod").string())));
    EXPECT_TRUE(module.IsLoaded());
    EXPECT_EQ(Cwd(), mStart);
    auto answer = reinterpret_cast<int (*)()>(module.FindSymbol("KavexTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // Loading never moved the process's current directory, not even while
    // the module's own start-up code ran: other threads rely on it.
    auto loadFolder = reinterpret_cast<const char* (*)()>(module.FindSymbol("KavexTestLoadFolder"));
    ASSERT_NE(loadFolder, nullptr);
    // The module's constructor recorded getcwd while it was being loaded. Matching the canonical
    // start directory shows the loader never switched into the module's folder. canonical is used
    // because getcwd returns a path with symlinks resolved.
    EXPECT_EQ(fs::path(loadFolder()), fs::canonical(mStart));
    // Lookup is case-sensitive: a lower-case spelling of an exported name is not found.
    EXPECT_EQ(module.FindSymbol("kavextestanswer"), nullptr);
    EXPECT_EQ(module.FindSymbol("NoSuchSymbol"), nullptr);
    module.Unload();
    EXPECT_FALSE(module.IsLoaded());
    // After Unload, lookups return null instead of using the released handle.
    EXPECT_EQ(module.FindSymbol("KavexTestAnswer"), nullptr);
}

TEST_F(ModuleTest, BareNameLoadsFromTheCurrentDirectory) {
    fs::current_path(mFolder);
    std::string before = Cwd();
    Module module;
    // A bare file name is resolved against the current directory, which here is the module folder.
    EXPECT_TRUE(module.Load(u"kx_test.lod"));
    EXPECT_EQ(Cwd(), before);
    Module missing;
    EXPECT_FALSE(missing.Load(u"not_there.lod"));
}

TEST_F(ModuleTest, FailuresLeaveTheCurrentDirectoryAlone) {
    Module module;
    // The three paths are a missing subfolder, a missing file, and the folder itself given with a
    // trailing separator.
    for (fs::path path : {mFolder / "missing" / "kx_test.lod", mFolder / "not_there.lod", mFolder / ""}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(module.Load(String::FromUtf8(path.string())));
        EXPECT_FALSE(module.IsLoaded());
        EXPECT_EQ(Cwd(), mStart);
    }
    // Backslashes are folder separators too.
    std::string windowsStyle = mFolder.string() + "\\kx_test.lod";
    EXPECT_TRUE(module.Load(String::FromUtf8(windowsStyle)));
}

TEST_F(ModuleTest, LoadingAgainUnloadsTheOldModule) {
    std::string first = (mFolder / "kx_test.lod").string();
    Module module;
    ASSERT_TRUE(module.Load(String::FromUtf8(first)));
    ASSERT_TRUE(module.Load(String::FromUtf8((mFolder / "kx_other.lod").string())));
    // With RTLD_NOLOAD, dlopen only reports a library that is already loaded, so null here proves
    // the first file was unloaded when the second took its place.
    EXPECT_EQ(dlopen(first.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_NE(module.FindSymbol("KavexTestAnswer"), nullptr);
}

} // namespace
} // namespace kavex
