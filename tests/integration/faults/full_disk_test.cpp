// A full disk in the middle of every write that replaces a file the program
// keeps: whole-file writes, archive writes, the unpacking of a file in place,
// the boss-key settings, install.inf and a packed download unpacked into its file.
//
// The disk fills up through a file-size limit: the operation runs in a child
// process with RLIMIT_FSIZE set below what it has to write and SIGXFSZ
// ignored, so writes past the limit fail with EFBIG as they would with
// ENOSPC. Afterwards the previous file must read exactly as before and no
// temporary file may be left beside it. Each case then runs once more without
// the limit and must succeed, which shows that the limit, and nothing else,
// made it fail.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/Compression.h"
#include "launcher/install/StartupFiles.h"
#include "platform/FileCodec.h"
#include "platform/FileSystem.h"
#include "storage/HashArchive.h"
#include "support/TestEnvironment.h"
#include "transfer/DownloadSlot.h"

using namespace kavex;
namespace fs = std::filesystem;

namespace {

constexpr rlim_t _NO_LIMIT = RLIM_INFINITY;

// Runs `operation` in a child process whose files cannot grow past `limit`
// bytes. 1 when it returned true, 0 when false, anything else when the child
// did not end normally.
int RunWithFileSizeLimit(rlim_t limit, const std::function<bool()>& operation) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &bound) != 0) _exit(3);
        // _exit: the child must not run the parent's exit handlers.
        _exit(operation() ? 1 : 0);
    }
    if (child < 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

String Native(const fs::path& path) { return String::FromUtf8(path.string()); }

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Text that packs well: the packed form fits under the limits below while
// its unpacked form does not.
std::string Compressible(size_t size) {
    std::string text;
    while (text.size() < size) text += "kavex resource line " + std::to_string(text.size() % 97) + "\n";
    text.resize(size);
    return text;
}

std::string Packed(const std::string& plain) {
    ByteBuffer buffer;
    EXPECT_TRUE(buffer.Attach(plain.data(), _dword(plain.size()), true));
    EXPECT_TRUE(CompressBuffer(buffer, false));
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

bool ArchiveWrite(const fs::path& path, const std::string& name, const std::string& bytes, _dword expansion = 0) {
    HashArchive archive;
    return archive.Open(Native(path), true, expansion) &&
           archive.Write(String::FromUtf8(name), bytes.data(), _dword(bytes.size()), StreamChecksum());
}

// The resource's bytes; "<missing>" when the archive does not open or lacks it.
std::string ArchiveRead(const fs::path& path, const std::string& name) {
    HashArchive archive;
    if (!archive.Open(Native(path), false, 0)) return "<no archive>";
    DataStream* stream = archive.OpenStream(String::FromUtf8(name));
    if (stream == nullptr) return "<missing>";
    ByteBuffer buffer;
    const bool read = stream->ReadAll(buffer, false);
    stream->Release();
    if (!read) return "<unreadable>";
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

// A download whose body has arrived in its staging file, then put in place.
bool SaveBytes(const std::string& bytes, const fs::path& path, bool decompress) {
    fs::path staging = path;
    staging += ".part";
    WriteBytes(staging, bytes);
    return SaveDownloadFile(Native(staging), Native(path), decompress);
}

struct FullDiskCase {
    const char* mName;
    // Writes the previous state into the case's folder.
    std::function<void(const fs::path&)> mPrepare;
    // The write under test, run in the child.
    std::function<bool(const fs::path&)> mOperate;
    // The file-size limit of the failing run, in bytes.
    rlim_t mLimit;
    // Checks that the previous state is whole after the failure.
    std::function<void(const fs::path&)> mExpectPrevious;
    // Checks the result of the run without a limit.
    std::function<void(const fs::path&)> mExpectDone;
    // The folder that must hold no temporary file, relative to the case folder.
    const char* mWatched = ".";
};

const std::string _OLD_LOADER = "the previous loader, complete";
const std::string _NEW_LOADER = Compressible(128 * 1024);
const std::string _RESOURCE_A(1000, 'a');
const std::string _RESOURCE_B(2500, 'b');
const std::string _BIG_RESOURCE = std::string(256 * 1024, 'z');

void PrepareArchive(const fs::path& folder) {
    ASSERT_TRUE(HashArchive::CreateFile(Native(folder / "data.kod"), 8));
    ASSERT_TRUE(ArchiveWrite(folder / "data.kod", "res/a", _RESOURCE_A));
    ASSERT_TRUE(ArchiveWrite(folder / "data.kod", "res/b", _RESOURCE_B));
}

void ExpectArchiveWhole(const fs::path& folder) {
    EXPECT_EQ(ArchiveRead(folder / "data.kod", "res/a"), _RESOURCE_A);
    EXPECT_EQ(ArchiveRead(folder / "data.kod", "res/b"), _RESOURCE_B);
}

std::vector<FullDiskCase> Cases() {
    return {
        {"whole-file write",
         [](const fs::path& f) { WriteBytes(f / "kavex3d.lod", _OLD_LOADER); },
         [](const fs::path& f) {
             return FileSystem::WriteFile(_NEW_LOADER.data(), _dword(_NEW_LOADER.size()), Native(f / "kavex3d.lod"));
         },
         4096, [](const fs::path& f) { EXPECT_EQ(ReadBytes(f / "kavex3d.lod"), _OLD_LOADER); },
         [](const fs::path& f) { EXPECT_EQ(ReadBytes(f / "kavex3d.lod"), _NEW_LOADER); }},

        {"archive write",
         PrepareArchive,
         [](const fs::path& f) { return ArchiveWrite(f / "data.kod", "res/big", _BIG_RESOURCE); },
         // Room for a little growth, far from enough for the new resource.
         16 * 1024,
         [](const fs::path& f) {
             ExpectArchiveWhole(f);
             EXPECT_EQ(ArchiveRead(f / "data.kod", "res/big"), "<missing>");
         },
         [](const fs::path& f) {
             ExpectArchiveWhole(f);
             EXPECT_EQ(ArchiveRead(f / "data.kod", "res/big"), _BIG_RESOURCE);
         }},

        {"archive expansion on open",
         PrepareArchive,
         [](const fs::path& f) { return ArchiveWrite(f / "data.kod", "res/c", "c", 20000); },
         16 * 1024, ExpectArchiveWhole,
         [](const fs::path& f) {
             ExpectArchiveWhole(f);
             EXPECT_EQ(ArchiveRead(f / "data.kod", "res/c"), "c");
         }},

        {"unpacking a file in place",
         [](const fs::path& f) { WriteBytes(f / "launcher.lua", Packed(_NEW_LOADER)); },
         [](const fs::path& f) { return DecompressFileInPlace(Native(f / "launcher.lua")); },
         16 * 1024, [](const fs::path& f) { EXPECT_EQ(ReadBytes(f / "launcher.lua"), Packed(_NEW_LOADER)); },
         [](const fs::path& f) { EXPECT_EQ(ReadBytes(f / "launcher.lua"), _NEW_LOADER); }},

        {"mcconfig.ini",
         [](const fs::path& f) { ASSERT_TRUE(WriteBossKeyConfig(Native(f), 0x0341, true)); },
         [](const fs::path& f) { return WriteBossKeyConfig(Native(f), 0x0752, false); },
         // Half of the 8 bytes.
         4,
         [](const fs::path& f) {
             int32_t key = 0;
             bool enabled = false;
             ASSERT_TRUE(ReadBossKeyConfig(Native(f), key, enabled));
             EXPECT_EQ(key, 0x0341);
             EXPECT_TRUE(enabled);
         },
         [](const fs::path& f) {
             int32_t key = 0;
             bool enabled = true;
             ASSERT_TRUE(ReadBossKeyConfig(Native(f), key, enabled));
             EXPECT_EQ(key, 0x0752);
             EXPECT_FALSE(enabled);
         }},

        {"install.inf",
         [](const fs::path& f) {
             fs::create_directories(f / "start" / "data");
             fs::create_directories(f / "kavex" / "app");
         },
         [](const fs::path& f) {
             ChooseDataFolder(false, Native(f / "start"), Native(f / "kavex"), u"app");
             return fs::exists(f / "kavex" / "app" / "install.inf");
         },
         // Shorter than the recorded path, so a cut file would name a wrong folder.
         8,
         [](const fs::path& f) { EXPECT_FALSE(fs::exists(f / "kavex" / "app" / "install.inf")); },
         [](const fs::path& f) {
             EXPECT_EQ(ReadFirstLine(Native(f / "kavex" / "app" / "install.inf")).ToUtf8(),
                       (f / "start" / "data").string());
         },
         "kavex/app"},

        {"packed download unpacked into its file",
         [](const fs::path& f) { WriteBytes(f / "kavex.exe", _OLD_LOADER); },
         [](const fs::path& f) { return SaveBytes(Packed(_NEW_LOADER), f / "kavex.exe", true); },
         16 * 1024, [](const fs::path& f) { EXPECT_EQ(ReadBytes(f / "kavex.exe"), _OLD_LOADER); },
         [](const fs::path& f) { EXPECT_EQ(ReadBytes(f / "kavex.exe"), _NEW_LOADER); }},
    };
}

} // namespace

TEST(FullDisk, EveryReplacedFileSurvivesAFullDisk) {
    for (const FullDiskCase& c : Cases()) {
        SCOPED_TRACE(c.mName);
        const fs::path folder = test::MakeTempDir("disk");
        c.mPrepare(folder);
        const std::set<std::string> before = Entries(folder / c.mWatched);

        EXPECT_EQ(RunWithFileSizeLimit(c.mLimit, [&] { return c.mOperate(folder); }), 0)
            << "the write must fail, and say so, when the disk is full";
        c.mExpectPrevious(folder);
        EXPECT_EQ(Entries(folder / c.mWatched), before) << "a temporary file was left behind";

        EXPECT_EQ(RunWithFileSizeLimit(_NO_LIMIT, [&] { return c.mOperate(folder); }), 1);
        c.mExpectDone(folder);
    }
}
