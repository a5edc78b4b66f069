// Runs the built kavex-tool on real files: digests, keys and compressed blocks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/Compression.h"
#include "common/Digest.h"
#include "platform/FileCodec.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

// The status stays -1 unless RunTool sees the child exit normally; a failed fork, a failed waitpid
// or a child killed by a signal all leave -1.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as raw bytes. A missing file gives an empty string, because the failed
// stream makes the iterator pair empty at once.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary mode and an explicit length keep embedded NUL bytes, which streaming a char pointer would
// cut short. The trunc flag replaces any earlier content.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Starts kavex-tool with the arguments (no shell involved) and collects its
// exit status and both output streams.
Result RunTool(const std::vector<std::string>& args) {
    // The child's streams go to files rather than pipes. The parent can then wait first and read
    // afterwards, and large output can never stall the child on a full pipe.
    const fs::path folder = test::MakeTempDir("run");
    const std::string outPath = (folder / "out").string();
    const std::string errPath = (folder / "err").string();
    // The string literals join at compile time. argv[0] is the full path because execv does not
    // search PATH.
    std::vector<std::string> argv = {KAVEX_BINARY_DIR "/kavex-tool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // execv wants mutable char pointers ending in nullptr. These point into argv's strings, so
    // argv must stay alive until execv runs.
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        // These run in the child only. Both files are created or truncated with mode 0600, then
        // dup2 puts them on descriptors 1 and 2 before the tool replaces this process.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execv(pointers[0], pointers.data());
        // This is reached only if execv fails. _exit skips the parent's atexit handlers and stdio
        // flushes inherited by the child, and 127 then shows up as result.status.
        _exit(127);
    }
    Result result;
    int status = 0;
    // The output files are read even when the status stayed -1. If the child never ran they do not
    // exist, and ReadText returns empty strings.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

// Gives the same bytes for a given seed. About one byte in seven is an arbitrary value, taken from
// a second draw truncated to char; the rest are 'a' to 'd'. The data therefore compresses well yet
// still holds any byte value.
std::string Random(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(n, '\0');
    for (auto& c : data) c = static_cast<char>(random() % 7 == 0 ? random() : 'a' + random() % 4);
    return data;
}

class ToolTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp stops the test body from running, so a missing binary shows as one
    // clear failure.
    void SetUp() override { ASSERT_TRUE(fs::exists(KAVEX_BINARY_DIR "/kavex-tool")) << "build kavex-tool first"; }
    // gtest builds a new fixture for every test, so each test gets its own directory.
    fs::path mDir = test::MakeTempDir("tool");
};

TEST_F(ToolTest, DigestPrintsLikeMd5sum) {
    WriteBytes(mDir / "abc", "abc");
    // Sizes around the 64 KiB read chunk and the padding edges.
    const size_t sizes[] = {0, 56, 64, 65536, 65536 + 56, 3 * 65536, 200001};
    // The three-byte file comes first, so expected[0] is its line. The later missing-file run
    // reuses that line.
    std::vector<std::string> args = {(mDir / "abc").string()};
    // Each line is the digest text, two spaces, then the path as it was passed.
    std::vector<std::string> expected = {"727fe1287d3f96d6b04fd23c98500190  " + (mDir / "abc").string()};
    for (size_t size : sizes) {
        // The size is also the seed, so size 0 yields an empty file.
        const std::string bytes = Random(size, static_cast<uint32_t>(size));
        const fs::path file = mDir / ("f" + std::to_string(size));
        WriteBytes(file, bytes);
        args.push_back(file.string());
        // The expected text comes from the library's ComputeDigest. The next line also checks that
        // the file-reading FileDigest agrees with the buffer form for every size.
        expected.push_back(DigestText(ComputeDigest(bytes.data(), bytes.size())).ToUtf8() + "  " + file.string());
        EXPECT_EQ(FileDigest(String::FromUtf8(file.string())), ComputeDigest(bytes.data(), bytes.size())) << size;
    }
    // The immediately invoked lambda puts the "digest" subcommand in front of the file arguments.
    const Result result = RunTool([&] {
        std::vector<std::string> all = {"digest"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }());
    EXPECT_EQ(result.status, 0) << result.err;
    std::string joined;
    // Output follows argument order, and every line, the last included, ends in a newline.
    for (const std::string& line : expected) joined += line + "\n";
    EXPECT_EQ(result.out, joined);

    // A missing file is reported, the others are still printed.
    const Result missing = RunTool({"digest", (mDir / "nothing").string(), (mDir / "abc").string()});
    // A read failure gives exit 1. The missing file adds nothing to stdout, so only abc's line
    // appears.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
    EXPECT_EQ(missing.out, expected[0] + "\n");
    // For an unreadable file the library's FileDigest returns an all-zero digest.
    EXPECT_TRUE(FileDigest(String::FromUtf8((mDir / "nothing").string())).IsZero());
}

TEST_F(ToolTest, KeyPrintsTheListedForm) {
    const Result result = RunTool({"key", "Data/Hero.PNG"});
    EXPECT_EQ(result.status, 0);
    // The tool's key for the mixed-case, slash-separated name must equal the library's key for the
    // lowercase backslash name.
    EXPECT_EQ(result.out, ResourceKeyText(ResourceKey(u"data\\hero.png")).ToUtf8() + "\n");
    // The listed form names the same key again.
    const std::string listed = result.out.substr(0, result.out.size() - 1);
    EXPECT_EQ(RunTool({"key", listed}).out, result.out);
}

TEST_F(ToolTest, PackUnpackRoundTrips) {
    const std::string plain = Random(300000, 9);
    WriteBytes(mDir / "plain", plain);
    // The same 300000-byte input is packed once with each codec. The "unpacked" and "inplace"
    // paths are shared and overwritten by the second pass.
    for (const bool lzma : {false, true}) {
        const fs::path block = mDir / (lzma ? "plain.lzma" : "plain.zlib");
        std::vector<std::string> pack = {"block", "pack"};
        if (lzma) pack.push_back("--lzma");
        pack.push_back((mDir / "plain").string());
        pack.push_back(block.string());
        const Result packed = RunTool(pack);
        ASSERT_EQ(packed.status, 0) << packed.err;
        EXPECT_TRUE(FileIsCompressed(String::FromUtf8(block.string())));
        // Random's mostly four-letter output is what makes the block smaller than the input.
        EXPECT_LT(fs::file_size(block), plain.size());

        const Result info = RunTool({"block", "info", block.string()});
        EXPECT_EQ(info.status, 0) << info.err;
        // For lzma the exact parameter text is expected; for zlib only the codec name is checked.
        EXPECT_NE(info.out.find(lzma ? "lzma (lc 3, lp 0, pb 2, dictionary 16777216)" : "zlib"), std::string::npos);
        EXPECT_NE(info.out.find("stated size: 300000"), std::string::npos);
        EXPECT_NE(info.out.find("check:       ok"), std::string::npos);

        const fs::path out = mDir / "unpacked";
        const Result unpacked = RunTool({"block", "unpack", block.string(), out.string()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(ReadText(out), plain);

        const fs::path inPlace = mDir / "inplace";
        // Unpacks a copy so the block itself stays for the next checks. overwrite_existing is
        // needed because the second pass reuses the path.
        fs::copy_file(block, inPlace, fs::copy_options::overwrite_existing);
        // fs::permissions replaces the mode with owner rwx only. The exec bit checked after the
        // rewrite must be carried over from the original file.
        fs::permissions(inPlace, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
        const Result done = RunTool({"block", "unpack-inplace", inPlace.string()});
        ASSERT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(ReadText(inPlace), plain);
        // The decoded loader must still be executable.
        EXPECT_NE(fs::status(inPlace).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_FALSE(fs::exists(mDir / "inplace.tmp"));
    }

    // A file that is not a block: unpack-inplace leaves it, the others refuse it.
    EXPECT_EQ(RunTool({"block", "unpack-inplace", (mDir / "plain").string()}).status, 0);
    EXPECT_EQ(ReadText(mDir / "plain"), plain);
    // Here exit 1 must come with no output file created, which the check on "x" confirms.
    EXPECT_EQ(RunTool({"block", "unpack", (mDir / "plain").string(), (mDir / "x").string()}).status, 1);
    EXPECT_EQ(RunTool({"block", "info", (mDir / "plain").string()}).status, 1);
    EXPECT_FALSE(fs::exists(mDir / "x"));
    // Packing a block again is refused rather than nesting it.
    const Result twice = RunTool({"block", "pack", (mDir / "plain.zlib").string(), (mDir / "y").string()});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("already a compressed block"), std::string::npos);
    EXPECT_FALSE(fs::exists(mDir / "y"));
}

// A block of nothing that stops right after its header unpacks to an empty
// file in every form, as the buffer form decodes it.
TEST_F(ToolTest, HeaderOnlyBlockUnpacksToAnEmptyFile) {
    // An empty input yields a block that is all header after truncation.
    WriteBytes(mDir / "empty", "");
    for (const bool lzma : {false, true}) {
        SCOPED_TRACE(lzma ? "lzma" : "zlib");
        const fs::path block = mDir / "empty.block";
        std::vector<std::string> pack = {"block", "pack", (mDir / "empty").string(), block.string()};
        // Index 2 places "--lzma" right after "block pack", before the two paths.
        if (lzma) pack.insert(pack.begin() + 2, "--lzma");
        ASSERT_EQ(RunTool(pack).status, 0);
        // Keeps only the first _BLOCK_HEADER_SIZE bytes, dropping whatever stream body the packer
        // wrote.
        WriteBytes(block, ReadText(block).substr(0, _BLOCK_HEADER_SIZE));

        const Result info = RunTool({"block", "info", block.string()});
        EXPECT_EQ(info.status, 0) << info.err;
        const fs::path out = mDir / "unpacked";
        // Prefilling the target with "old" shows that unpack truncates an existing file rather
        // than leaving stale bytes.
        WriteBytes(out, "old");
        const Result unpacked = RunTool({"block", "unpack", block.string(), out.string()});
        EXPECT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(ReadText(out), "");
        const Result inPlace = RunTool({"block", "unpack-inplace", block.string()});
        EXPECT_EQ(inPlace.status, 0) << inPlace.err;
        EXPECT_EQ(ReadText(block), "");
        EXPECT_FALSE(fs::exists(mDir / "empty.block.tmp"));
    }
}

// Damaged blocks: exit 1 with a message and the decoder's log line, the input
// untouched, no output and no temporary file left behind.
TEST_F(ToolTest, DamagedBlocksLeaveEverythingAsItWas) {
    // The same input feeds both codecs; each pass repacks it into "good".
    const std::string plain = Random(200000, 4);
    WriteBytes(mDir / "plain", plain);
    for (const bool lzma : {false, true}) {
        const fs::path block = mDir / "good";
        std::vector<std::string> pack = {"block", "pack", (mDir / "plain").string(), block.string()};
        if (lzma) pack.insert(pack.begin() + 2, "--lzma");
        ASSERT_EQ(RunTool(pack).status, 0);
        const std::string good = ReadText(block);

        // The third variant swaps exactly four bytes at offset 16. Because substr(20) resumes
        // after them, the block keeps its length.
        const std::string damaged[] = {
            good.substr(0, good.size() / 2),                         // truncated stream
            good.substr(0, _BLOCK_HEADER_SIZE + 3),                  // barely more than a header
            good.substr(0, 16) + std::string("\xff\xff\xff\x7f", 4) + good.substr(20), // stated size wrong
        };
        for (const std::string& bytes : damaged) {
            const fs::path file = mDir / "bad";
            WriteBytes(file, bytes);
            const fs::path existing = mDir / "existing";
            // The target is rewritten every round, so each damaged case is checked against a fresh
            // "keep me".
            WriteBytes(existing, "keep me");

            const Result inPlace = RunTool({"block", "unpack-inplace", file.string()});
            EXPECT_EQ(inPlace.status, 1);
            // The expected log text differs by codec, so a zlib block failing through the lzma
            // decoder, or the reverse, would not match.
            EXPECT_NE(inPlace.err.find(lzma ? "[FG] Decompress(7z) Error Code : " : "[FG] Decompress(Zip) Error Code : "),
                      std::string::npos)
                << inPlace.err;
            // A failed in-place unpack must leave the input byte-identical.
            EXPECT_EQ(ReadText(file), bytes);
            EXPECT_FALSE(fs::exists(mDir / "bad.tmp"));

            const Result unpack = RunTool({"block", "unpack", file.string(), existing.string()});
            EXPECT_EQ(unpack.status, 1);
            EXPECT_EQ(ReadText(existing), "keep me");
            EXPECT_FALSE(fs::exists(mDir / "existing.tmp"));

            EXPECT_EQ(RunTool({"block", "info", file.string()}).status, 1);
            // The library call is checked on the same input and must fail the same way, without
            // touching the file.
            EXPECT_FALSE(DecompressFileInPlace(String::FromUtf8(file.string())));
            EXPECT_EQ(ReadText(file), bytes);
        }
    }
}

TEST_F(ToolTest, BadArguments) {
    // Exit 2 marks usage errors: missing arguments, an unknown option or an unknown subcommand.
    // Exit 1 marks well-formed commands whose paths cannot be read. Every case must also write to
    // stderr.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"block"}, 2},
        {{"block", "pack"}, 2},
        {{"block", "pack", "--fast", "a", "b"}, 2},
        {{"block", "frobnicate", "a"}, 2},
        {{"digest"}, 2},
        {{"key"}, 2},
        {{"block", "pack", "/nonexistent/in", "/nonexistent/out"}, 1},
        {{"block", "info", "/nonexistent/in"}, 1},
        {{"block", "unpack-inplace", "/nonexistent/in"}, 1},
    };
    for (const auto& [args, status] : cases) {
        const Result result = RunTool(args);
        // The first two arguments are printed to tell the failing case apart.
        EXPECT_EQ(result.status, status) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(result.err.empty());
    }
}

} // namespace
} // namespace kavex
