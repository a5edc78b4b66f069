// Whole-file helpers, folder creation and removal, walks and file facts.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DirectoryWalk.h"
#include "platform/FileSystem.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

String ToString(const fs::path& path) { return String::FromUtf8(path.string()); }

// Makes the parent folders, then writes the bytes in binary mode, replacing any earlier contents.
void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Keeps the permission bits together with setuid, setgid and sticky. If stat fails, the zeroed
// struct gives 0.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Counts only direct entries, so a leftover temporary file would raise the count.
size_t EntriesIn(const fs::path& dir) { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

TEST(FileSystem, ExistsTellsFilesFromFolders) {
    fs::path dir = test::MakeTempDir();
    Put(dir / "f", "x");
    EXPECT_TRUE(FileSystem::FileExists(ToString(dir / "f")));
    EXPECT_FALSE(FileSystem::FolderExists(ToString(dir / "f")));
    EXPECT_TRUE(FileSystem::FolderExists(ToString(dir)));
    EXPECT_FALSE(FileSystem::FileExists(ToString(dir)));
    EXPECT_FALSE(FileSystem::FileExists(ToString(dir / "missing")));
    // An empty path is never an existing file.
    EXPECT_FALSE(FileSystem::FileExists(String()));
}

TEST(FileSystem, ReadFileNamesTheBuffer) {
    fs::path dir = test::MakeTempDir();
    Put(dir / "f", "abc");
    ByteBuffer buffer;
    ASSERT_TRUE(FileSystem::ReadFile(buffer, ToString(dir / "f")));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()), "abc");
    EXPECT_TRUE(buffer.Name() == ToString(dir / "f"));
    EXPECT_FALSE(FileSystem::ReadFile(buffer, ToString(dir / "missing")));
    EXPECT_EQ(buffer.Size(), 3u); // a failed read leaves the buffer alone
}

// Writing 0 bytes over a file set to 0751 must keep that mode.
TEST(FileSystem, WriteFileReplacesWholeFilesAndKeepsTheirMode) {
    fs::path dir = test::MakeTempDir();
    // Writing 0 bytes over a 10-byte file leaves an empty file.
    Put(dir / "f", "0123456789");
    chmod((dir / "f").c_str(), 0751);
    ASSERT_TRUE(FileSystem::WriteFile("", 0, ToString(dir / "f")));
    EXPECT_EQ(fs::file_size(dir / "f"), 0u);
    EXPECT_EQ(ModeOf(dir / "f"), 0751u);

    // Missing folders are made; no temporary file stays behind.
    ASSERT_TRUE(FileSystem::WriteFile("new", 3, ToString(dir) + u"\\sub\\g"));
    EXPECT_EQ(test::FileContents(dir / "sub" / "g"), "new");
    EXPECT_EQ(EntriesIn(dir / "sub"), 1u);

    // A link is followed: its target gets the bytes and the link stays a link.
    Put(dir / "target", "old");
    fs::create_symlink(dir / "target", dir / "link");
    ASSERT_TRUE(FileSystem::WriteFile("via link", 8, ToString(dir / "link")));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(test::FileContents(dir / "target"), "via link");

    // A folder is never replaced by a file.
    EXPECT_FALSE(FileSystem::WriteFile("x", 1, ToString(dir / "sub")));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

// With the file size limit at 4096 and SIGXFSZ ignored, the oversized write returns an error
// instead of the signal ending the process. The limit and the handler are put back right after the
// call and before any check, so a failing check cannot leave them set.
TEST(FileSystem, FailedWriteKeepsThePreviousFile) {
    fs::path dir = test::MakeTempDir();
    Put(dir / "f", "previous contents");
    // A file size limit makes the write fail half way, as a full disk would.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string big(64 * 1024, 'z');
    bool written = FileSystem::WriteFile(big.data(), static_cast<_dword>(big.size()), ToString(dir / "f"));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(test::FileContents(dir / "f"), "previous contents");
    // One entry means no temporary file is left beside the original.
    EXPECT_EQ(EntriesIn(dir), 1u);
}

// CopyFile makes missing folders, keeps the 0755 mode and overwrites an existing file. A missing
// source or a folder source fails and creates nothing.
TEST(FileSystem, DeleteCopyAndMove) {
    fs::path dir = test::MakeTempDir();
    Put(dir / "a", "alpha");
    chmod((dir / "a").c_str(), 0755);
    ASSERT_TRUE(FileSystem::CopyFile(ToString(dir / "a"), ToString(dir / "x" / "y" / "b")));
    EXPECT_EQ(test::FileContents(dir / "x" / "y" / "b"), "alpha");
    EXPECT_EQ(ModeOf(dir / "x" / "y" / "b"), 0755u); // an installed program stays runnable

    Put(dir / "c", "replaced");
    ASSERT_TRUE(FileSystem::CopyFile(ToString(dir / "a"), ToString(dir / "c")));
    EXPECT_EQ(test::FileContents(dir / "c"), "alpha");
    EXPECT_FALSE(FileSystem::CopyFile(ToString(dir / "missing"), ToString(dir / "d")));
    EXPECT_FALSE(FileSystem::CopyFile(ToString(dir / "x"), ToString(dir / "d")));
    EXPECT_FALSE(fs::exists(dir / "d"));

    // MoveFile replaces an existing target and makes missing folders. It refuses a folder as the
    // source.
    Put(dir / "m", "moving");
    ASSERT_TRUE(FileSystem::MoveFile(ToString(dir / "m"), ToString(dir / "c")));
    EXPECT_FALSE(fs::exists(dir / "m"));
    EXPECT_EQ(test::FileContents(dir / "c"), "moving");
    ASSERT_TRUE(FileSystem::MoveFile(ToString(dir / "c"), ToString(dir / "n" / "c")));
    EXPECT_EQ(test::FileContents(dir / "n" / "c"), "moving");
    EXPECT_FALSE(FileSystem::MoveFile(ToString(dir / "x"), ToString(dir / "z")));

    // A second delete of the same file fails, and DeleteFile refuses a folder and leaves it in
    // place.
    EXPECT_TRUE(FileSystem::DeleteFile(ToString(dir / "a")));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_FALSE(FileSystem::DeleteFile(ToString(dir / "a")));
    EXPECT_FALSE(FileSystem::DeleteFile(ToString(dir / "x")));
    EXPECT_TRUE(fs::is_directory(dir / "x"));
}

// The cases cover empty files, equal files, one differing byte and unequal lengths. The 64 KiB
// block pushes the last difference past the first 64 KiB. A missing file never counts as the same.
TEST(FileSystem, SameContents) {
    fs::path dir = test::MakeTempDir();
    std::string block(64 * 1024, 'q');
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {block + "tail1", block + "tail1", true},
        {block + "tail1", block + "tail2", false}, // differs in the second block
    };
    for (const Case& c : cases) {
        Put(dir / "a", c.a);
        Put(dir / "b", c.b);
        EXPECT_EQ(FileSystem::SameContents(ToString(dir / "a"), ToString(dir / "b")), c.same) << c.a.size();
    }
    EXPECT_FALSE(FileSystem::SameContents(ToString(dir / "a"), ToString(dir / "missing")));
}

// A trailing separator on the folder is optional, and each call makes a new file in that folder
// starting with the prefix. A missing folder, or a prefix that climbs out with "..", gives an
// empty name.
TEST(FileSystem, TempFileNameCreatesUniqueFiles) {
    fs::path dir = test::MakeTempDir();
    String first = FileSystem::TempFileName(ToString(dir), u"kavex-");
    String second = FileSystem::TempFileName(ToString(dir) + u"/", u"kavex-");
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_FALSE(first == second);
    fs::path made(first.ToUtf8());
    EXPECT_TRUE(fs::is_regular_file(made));
    EXPECT_EQ(made.parent_path(), dir);
    EXPECT_EQ(made.filename().string().rfind("kavex-", 0), 0u);
    EXPECT_TRUE(FileSystem::TempFileName(ToString(dir / "missing"), u"p").IsEmpty());
    EXPECT_TRUE(FileSystem::TempFileName(ToString(dir), u"../p").IsEmpty());
}

// An empty path fails. Backslash, doubled and trailing separators are accepted, and an existing
// path succeeds without change. A colon is kept as an ordinary character in a name. Any path
// through a file, or the file itself, fails.
TEST(FileSystem, CreateFolderPath) {
    fs::path dir = test::MakeTempDir();
    EXPECT_FALSE(FileSystem::CreateFolderPath(String()));
    EXPECT_TRUE(FileSystem::CreateFolderPath(ToString(dir) + u"\\a\\b"));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_TRUE(FileSystem::CreateFolderPath(ToString(dir / "a" / "b"))); // existing: no change
    EXPECT_TRUE(FileSystem::CreateFolderPath(ToString(dir) + u"/c//d/"));
    EXPECT_TRUE(fs::is_directory(dir / "c" / "d"));
    EXPECT_TRUE(FileSystem::CreateFolderPath(ToString(dir) + u"/e:f/g"));
    EXPECT_TRUE(fs::is_directory(dir / "e:f" / "g"));
    Put(dir / "file", "x");
    EXPECT_FALSE(FileSystem::CreateFolderPath(ToString(dir / "file" / "sub")));
    EXPECT_FALSE(FileSystem::CreateFolderPath(ToString(dir / "file")));
}

// The link inside the tree must go without the files it points to. The 0555 folder blocks removing
// f3 until write permission on that folder is restored.
TEST(FileSystem, RemoveFolderTreeLeavesLinkTargetsAlone) {
    fs::path dir = test::MakeTempDir();
    fs::path tree = dir / "tree";
    Put(tree / "f1", "1");
    Put(tree / "sub" / "f2", "2");
    Put(tree / "sub" / "deeper" / "f3", "3");
    Put(dir / "outside" / "keep", "k");
    fs::create_symlink(dir / "outside", tree / "sub" / "link");
    chmod((tree / "sub" / "deeper").c_str(), 0555);

    // An empty path, a file or a link to a folder is refused. A trailing separator on the tree is
    // accepted.
    EXPECT_FALSE(FileSystem::RemoveFolderTree(String()));
    EXPECT_FALSE(FileSystem::RemoveFolderTree(ToString(tree / "f1")));
    EXPECT_FALSE(FileSystem::RemoveFolderTree(ToString(tree / "sub" / "link")));
    EXPECT_TRUE(FileSystem::RemoveFolderTree(ToString(tree) + u"/"));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(test::FileContents(dir / "outside" / "keep"), "k");
}

TEST(FileSystem, FreeSpaceCreatesNothing) {
    fs::path dir = test::MakeTempDir();
    // A missing path still reports the free space, and no folder is created for it.
    EXPECT_GT(FileSystem::FreeSpace(ToString(dir)), 0u);
    EXPECT_GT(FileSystem::FreeSpace(ToString(dir / "not" / "there")), 0u);
    EXPECT_FALSE(fs::exists(dir / "not"));
}

TEST(FileSystem, AbsoluteFolderChangeFolderAndCurrentDirectory) {
    fs::path dir = test::MakeTempDir();
    String start = FileSystem::CurrentDirectory();
    ASSERT_FALSE(start.IsEmpty());

    // ChangeFolder makes the missing Work folder, moves into it and returns the folder it left.
    String previous = FileSystem::ChangeFolder(ToString(dir / "Work"));
    EXPECT_TRUE(previous == start);
    EXPECT_TRUE(FileSystem::CurrentDirectory() == ToString(dir / "Work"));

    // Relative, missing, mixed case and trailing separators: created, absolute, case kept, trimmed.
    String absolute = FileSystem::AbsoluteFolder(u"Sub\\Folder\\");
    EXPECT_TRUE(absolute == ToString(dir / "Work" / "Sub" / "Folder")) << absolute.ToUtf8();
    EXPECT_TRUE(fs::is_directory(dir / "Work" / "Sub" / "Folder"));
    EXPECT_TRUE(FileSystem::AbsoluteFolder(String()) == ToString(dir / "Work"));
    EXPECT_TRUE(FileSystem::AbsoluteFolder(u"/") == String(u"/"));
    EXPECT_TRUE(FileSystem::CurrentDirectory() == ToString(dir / "Work"));

    Put(dir / "file", "x");
    // Changing to a file gives an empty result and leaves the current folder unchanged.
    EXPECT_TRUE(FileSystem::ChangeFolder(ToString(dir / "file")).IsEmpty());
    EXPECT_TRUE(FileSystem::CurrentDirectory() == ToString(dir / "Work"));
    // Goes back to the starting folder so later tests run from it.
    EXPECT_FALSE(FileSystem::ChangeFolder(start).IsEmpty());
}

// Walk callback with two contexts: one collects the path and the other counts the calls.
void Collect(const String& path, void* set, void* calls) {
    static_cast<std::set<std::string>*>(set)->insert(path.ToUtf8());
    ++*static_cast<int*>(calls);
}

// The loop link to sub is reported as a file and never followed, so sub's files show up once,
// under sub/ only. Paths are relative to the root, use '/' and come back from a root given with a
// trailing backslash.
TEST(FileSystem, WalksVisitRelativePaths) {
    fs::path dir = test::MakeTempDir();
    Put(dir / "top", "");
    Put(dir / "sub" / "one", "");
    Put(dir / "sub" / "two", "");
    Put(dir / "sub" / "inner" / "three", "");
    fs::create_symlink(dir / "sub", dir / "loop");

    struct Case {
        bool recursive;
        std::set<std::string> expected;
    } cases[] = {
        {false, {"top", "loop"}},
        {true, {"top", "loop", "sub/one", "sub/two", "sub/inner/three"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> seen;
        int calls = 0;
        _dword count = FileSystem::WalkFiles(ToString(dir) + u"\\", c.recursive, Collect, &seen, &calls);
        EXPECT_EQ(count, c.expected.size());
        // The returned count must equal the number of callbacks made.
        EXPECT_EQ(calls, static_cast<int>(count));
        EXPECT_EQ(seen, c.expected);
    }

    std::set<std::string> folders;
    int calls = 0;
    // WalkFolders reports only sub. It skips the loop link and the inner folder below sub.
    EXPECT_EQ(FileSystem::WalkFolders(ToString(dir), Collect, &folders, &calls), 1u);
    EXPECT_EQ(folders, std::set<std::string>{"sub"});
    // A missing root visits nothing and returns 0.
    EXPECT_EQ(FileSystem::WalkFiles(ToString(dir / "missing"), true, Collect, &folders, &calls), 0u);
}

} // namespace
} // namespace kavex
