// Installation housekeeping on a temporary profile: the installed copy, the
// entries the scripts ask for, the uninstall, the copy-over and deletion
// retries, the virtualised-store copy and the stale data files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "common/Log.h"
#include "launcher/install/InstallCopies.h"
#include "launcher/install/InstallEntries.h"
#include "launcher/install/InstallPaths.h"
#include "launcher/state/LauncherState.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "platform/Shortcut.h"
#include "support/TestEnvironment.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::test {
namespace {

namespace fs = std::filesystem;

// Reads a whole file as bytes; a missing file gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates parent folders first so tests can write nested paths in one call.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Converts through UTF-8 so the CJK and blank-containing names in the uninstall cases survive.
String S(const fs::path& path) { return String::FromUtf8(path.string()); }

class InstallTest : public ::testing::Test {
protected:
    // The current folder is saved because the uninstall tests change it. The program file's text,
    // "program build 2", is what the installed copy must match. mData is emptied first so
    // leftovers from an earlier run do not count.
    void SetUp() override {
        ui::HeadlessBackend::Install();
        ResetLauncherState();
        mSavedFolder = fs::current_path();
        mProgram = MakeTempDir("program") / "game";
        WriteText(mProgram, "program build 2");
        // The data folder lies where start-up puts it: inside the program's
        // own data root, which is all an uninstall may delete.
        mData = fs::path(KnownFolders::KavexData().ToUtf8()) / "demo";
        fs::remove_all(mData);
        fs::create_directories(mData);
        LauncherState& state = GetLauncherState();
        state.mExePath = S(mProgram);
        state.mDataFolder = S(mData);
        state.mFileName = u"game";
        state.WebSettings().mTitle = u"Demo Game";
        state.mAppName = u"demo";
    }
    // The current folder is restored before mData is removed, so the process is not left inside a
    // deleted folder.
    void TearDown() override {
        fs::current_path(mSavedFolder);
        ResetLauncherState();
        fs::remove_all(mData);
    }

    LauncherState& State() { return GetLauncherState(); }

    fs::path mSavedFolder, mProgram, mData;
};

// When the bytes are equal, the installed copy keeps its inode and modification time, so it was
// not rewritten. When they differ, a new file replaces it (the inode changes), and the run state
// stays running.
TEST_F(InstallTest, InstalledCopyIsRewrittenOnlyWhenItsBytesDiffer) {
    const fs::path installed = mData / "game";
    WriteText(installed, "program build 2");
    const auto before = fs::last_write_time(installed);
    struct stat first {};
    stat(installed.c_str(), &first);
    writeInstallationEntries(State(), InstallPublisher{u"Pub", u"http://info"});
    struct stat same {};
    stat(installed.c_str(), &same);
    EXPECT_EQ(first.st_ino, same.st_ino);
    EXPECT_EQ(fs::last_write_time(installed), before);

    WriteText(installed, "program build 1");
    writeInstallationEntries(State(), InstallPublisher{u"Pub", u"http://info"});
    EXPECT_EQ(ReadText(installed), "program build 2");
    // The whole file is replaced, so a copy running from the old one keeps it.
    struct stat replaced {};
    stat(installed.c_str(), &replaced);
    EXPECT_NE(replaced.st_ino, same.st_ino);
    EXPECT_EQ(State().mRunState, _RUN_RUNNING);
}

// Each of the three requests produces its entries: autostart, the uninstall registry key with
// NoModify and NoRepair set to 1, and menu and desktop entries. Every entry points at the
// installed copy in the data folder, not at the running program.
TEST_F(InstallTest, EntriesAsTheScriptsAskedForThem) {
    State().mAppAutoStart = true;
    State().mInstallRequested = true;
    State().mShortcutRequested = true;
    writeInstallationEntries(State(), InstallPublisher{u"Kavex Pub", u"http://info.example/"});
    const std::string installed = (mData / "game").string();

    const std::string autostart = ReadText(Shortcut::AutoStartPath(u"Demo Game").ToUtf8());
    EXPECT_NE(autostart.find(installed), std::string::npos) << autostart;

    RegistryKey key(RegistryRoot::CurrentUser);
    ASSERT_TRUE(key.OpenSubKey(String(_UNINSTALL_KEY) + u"\\Demo Game"));
    String text;
    _dword number = 0;
    const std::pair<const char16_t*, std::string> values[] = {
        {u"DisplayName", "Demo Game"},          {u"UninstallString", "\"" + installed + "\" /uninstall"},
        {u"Publisher", "Kavex Pub"},            {u"Contact", "Kavex Pub"},
        {u"URLInfoAbout", "http://info.example/"}, {u"HelpLink", "http://info.example/"},
        {u"DisplayVersion", "1.0"},             {u"InstallLocation", mData.string()},
        {u"DisplayIcon", "\"" + installed + "\""},
    };
    for (const auto& [name, expected] : values) {
        ASSERT_TRUE(key.ReadString(name, text)) << String(name).ToUtf8();
        EXPECT_EQ(text.ToUtf8(), expected);
    }
    for (const char16_t* name : {u"NoModify", u"NoRepair"}) {
        ASSERT_TRUE(key.ReadDword(name, number));
        EXPECT_EQ(number, 1u);
    }

    const fs::path menu = KnownFolders::StartMenu().ToUtf8() + "/Demo Game.desktop";
    const std::string entry = ReadText(menu);
    EXPECT_NE(entry.find("Exec=\"" + installed + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Icon=" + installed + ".png"), std::string::npos) << entry;
    EXPECT_NE(entry.find("[Desktop Action Uninstall]"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=\"" + installed + "\" /uninstall\n"), std::string::npos) << entry;
    // The icon is a picture desktops can show.
    EXPECT_EQ(ReadText(installed + ".png").substr(1, 3), "PNG");

    const std::string desktop = ReadText(KnownFolders::Desktop().ToUtf8() + "/Demo Game.desktop");
    EXPECT_NE(desktop.find("Icon=" + installed + ".png"), std::string::npos) << desktop;
}

// The first call installs; the second, with mUninstallRequested set, removes the data folder and
// every entry. Starting inside mData checks that the uninstall moves the process out to the
// temporary folder and asks to leave at once.
TEST_F(InstallTest, UninstallCopyRemovesEverythingAndLeaves) {
    State().mAppAutoStart = true;
    State().mInstallRequested = true;
    State().mShortcutRequested = true;
    writeInstallationEntries(State(), InstallPublisher{u"Pub", u"http://info"});
    WriteText(mData / "res.kod", "data");
    fs::current_path(mData);

    // The program is not the installed copy: it is the temporary uninstall copy.
    State().mUninstallRequested = true;
    writeInstallationEntries(State(), InstallPublisher{u"Pub", u"http://info"});
    EXPECT_EQ(State().mRunState, _RUN_LEAVE_NOW);
    EXPECT_FALSE(fs::exists(mData));
    EXPECT_EQ(fs::current_path().string(), KnownFolders::Temporary().ToUtf8());
    RegistryKey key(RegistryRoot::CurrentUser);
    EXPECT_FALSE(key.OpenSubKey(String(_UNINSTALL_KEY) + u"\\Demo Game"));
    EXPECT_FALSE(fs::exists(KnownFolders::StartMenu().ToUtf8() + "/Demo Game.desktop"));
    EXPECT_FALSE(fs::exists(KnownFolders::Desktop().ToUtf8() + "/Demo Game.desktop"));
    EXPECT_FALSE(Shortcut::HasAutoStart(u"Demo Game"));
}

// The uninstall deletes only the data folder start-up entered, and only one
// that lies inside the program's data root and is not that root. Each case
// lays out a profile as start-up would have left it and names the folder
// start-up entered ("" when it could enter none).
TEST_F(InstallTest, TheUninstallDeletesOnlyItsOwnDataFolder) {
    const fs::path root = fs::path(KnownFolders::KavexData().ToUtf8());
    const fs::path start = MakeTempDir("start folder 开始");
    const fs::path outside = MakeTempDir("player's things");
    const struct {
        const char* mName;
        std::function<fs::path()> mLayOut;  // the folder start-up entered
        bool mDeleted;
    } cases[] = {
        {"its own folder, name with a blank and CJK",
         [&] { fs::create_directories(root / "Kavex Demo 游戏"); return root / "Kavex Demo 游戏"; }, true},
        {"the folder beside the program (useCurrentPath)",
         [&] { fs::create_directories(start / "data"); return start / "data"; }, true},
        // A plain file where the folder should be: start-up entered nothing
        // and stayed in the folder the player started it from.
        {"blocked folder", [&] { WriteText(root / "blocked", "a file"); return fs::path(); }, false},
        {"empty name", [&] { return root; }, false},
        {"\"..\" in the name", [&] { return root / ".."; }, false},
        {"\"..\" inside the name", [&] { fs::create_directories(root / "a"); return root / "a" / ".." / ".."; }, false},
        {"symlinked data folder", [&] {
             fs::create_symlink(outside, root / "linked");
             return root / "linked";
         }, false},
        {"symlink on the way out", [&] {
             fs::create_symlink(outside, root / "via");
             fs::create_directories(outside / "inner");
             return root / "via" / "inner";
         }, false},
        {"install.inf naming a folder of the player's", [&] { return outside; }, false},
    };
    // Each pass rebuilds the files that must survive, lays out its case, and starts from a fresh
    // state carrying only the uninstall fields. The pass checks that only the entered folder may
    // disappear and that the data root always remains.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        fs::create_directories(root);
        WriteText(start / "player's file", "keep");
        WriteText(outside / "keep me", "keep");
        WriteText(root / "other game" / "data", "keep");
        const fs::path entered = c.mLayOut();
        fs::current_path(start);
        ResetLauncherState();
        State().mExePath = S(mProgram);
        State().mStartFolder = S(start);
        State().mDataFolder = entered.empty() ? String() : S(entered);
        State().WebSettings().mTitle = u"Demo Game";
        State().mUninstallRequested = true;
        writeInstallationEntries(State(), InstallPublisher{u"Pub", u"http://info"});
        EXPECT_EQ(State().mRunState, _RUN_LEAVE_NOW);
        // Cases that must not delete anything are checked only through the surviving files and the
        // root.
        if (c.mDeleted) {
            EXPECT_FALSE(fs::exists(entered));
        }
        EXPECT_EQ(ReadText(start / "player's file"), "keep");
        EXPECT_EQ(ReadText(outside / "keep me"), "keep");
        EXPECT_EQ(ReadText(root / "other game" / "data"), "keep");
        EXPECT_TRUE(fs::is_directory(root));
        fs::current_path(mSavedFolder);
        // The link and file names are removed so the next case's create_symlink and WriteText do
        // not meet leftovers. fs::remove on a link removes the link, not its target.
        for (const char* name : {"linked", "via", "blocked"}) fs::remove(root / name);
    }
}

// The copy-over retries for the whole 300 ms limit (Tick advances at least 300) and then returns
// false. The run state stays running and the folder's contents are untouched.
TEST_F(InstallTest, CopyOverGivesUpOnAnOldCopyThatCannotBeReplaced) {
    // A folder in the old copy's place can never be replaced by a file.
    const fs::path old = MakeTempDir("old") / "game";
    WriteText(old / "held", "x");
    State().mCopyPath = S(old);
    const _dword start = Clock::Tick();
    EXPECT_FALSE(copyOverOldCopy(State(), 300));
    EXPECT_GE(Clock::Tick() - start, 300u);
    EXPECT_EQ(State().mRunState, _RUN_RUNNING);
    EXPECT_EQ(ReadText(old / "held"), "x");
    // No half-written file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(old.parent_path()), {}), 1);
}

// A file is deleted and true is returned. An empty path also returns true. A folder with the same
// name returns true but stays on disk, contents included.
TEST_F(InstallTest, DeleteWithRetries) {
    const fs::path file = mData / "game[0123]";
    WriteText(file, "download");
    EXPECT_TRUE(deleteFileWithRetries(S(file), 300));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(deleteFileWithRetries(String(), 300));
    // A folder by that name is no file, but it is not deleted either.
    fs::create_directories(file / "inside");
    EXPECT_TRUE(deleteFileWithRetries(S(file), 300));
    EXPECT_TRUE(fs::exists(file / "inside"));
}

TEST_F(InstallTest, CopyThreadCopiesOutOfTheVirtualisedStoreOnly) {
    const String install = S(TestHome() / "installed" / "demo");
    // The store path is the profile followed by the virtualisation folder and the install path
    // with its drive colon removed: "C:\Users\p\kavex" becomes "C\Users\p\kavex".
    EXPECT_EQ(virtualisedFolder(u"/home/p", u"C:\\Users\\p\\kavex").ToUtf8(),
              "/home/p/AppData/Local/Microsoft/Windows/Temporary Internet Files/Virtualized/C\\Users\\p\\kavex");
    const fs::path store = virtualisedFolder(KnownFolders::Profile(), install).ToUtf8();
    for (const char* name : {"install.inf", "kavex3d.lod", "kavex3d.kob", "res.koc", "res.kod", "other.txt"}) {
        WriteText(store / name, name);
    }
    State().mResName = u"res";
    State().mShortcutRequested = true;
    // Copying is refused when the source is not the store or is the install folder itself; the
    // refused call creates no install folder.
    EXPECT_FALSE(copyFromVirtualisedStore(State(), S(mProgram.parent_path()), install));
    EXPECT_FALSE(fs::exists(install.ToUtf8()));
    EXPECT_FALSE(copyFromVirtualisedStore(State(), install, install));

    // From the store, only install.inf, the two kavex3d files and the res.koc and res.kod files
    // for mResName are copied. The program itself is copied as "game", and the desktop entry,
    // requested by mShortcutRequested, points at that copy.
    ASSERT_TRUE(copyFromVirtualisedStore(State(), S(store), install));
    const fs::path target = install.ToUtf8();
    for (const char* name : {"install.inf", "kavex3d.lod", "kavex3d.kob", "res.koc", "res.kod"}) {
        EXPECT_EQ(ReadText(target / name), name);
    }
    EXPECT_FALSE(fs::exists(target / "other.txt"));
    EXPECT_EQ(ReadText(target / "game"), "program build 2");
    const std::string desktop = ReadText(KnownFolders::Desktop().ToUtf8() + "/Demo Game.desktop");
    EXPECT_NE(desktop.find((target / "game").string()), std::string::npos) << desktop;
}

// A name is stale when it starts with the resource name in any case but is not exactly res.kod,
// and it is longer or has another extension containing kod. So res1.kod and res.xkod go, while
// RES.KOD, res.koc, xres.kod and the bare res stay.
TEST(StaleDataFiles, OnlyLongerNamesAndOtherKodExtensionsGo) {
    const struct {
        const char* mName;
        bool mStale;
    } cases[] = {
        {"res.kod", false},     {"RES.KOD", false},   {"res1.kod", true},   {"Res_old.KOD", true},
        {"res.kodx", true},     {"res.xkod", true},   {"res.koc", false},   {"other.kod", false},
        {"resource.kod", true}, {"res", false},       {"xres.kod", false},
    };
    const fs::path folder = MakeTempDir("stale");
    for (const auto& c : cases) {
        EXPECT_EQ(isStaleDataFile(String::FromUtf8(c.mName), u"res"), c.mStale) << c.mName;
        WriteText(folder / c.mName, "x");
    }
    // Deletion must remove exactly the names isStaleDataFile marks and keep every other file.
    deleteStaleDataFiles(S(folder), u"res");
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.mName), !c.mStale) << c.mName;
}

} // namespace
} // namespace kavex::test
