// The File handle: opening modes, positions, lengths, reads and writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "platform/File.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;

// Exercises the File handle against real files in temporary folders: each test builds paths with
// std::filesystem and passes them to File as String through this helper. Results are checked
// through return values and through test::FileContents and Put, which read and write the raw bytes
// beside File. The tests cover creation with missing folders and read-only files, the read and
// update modes, a closed handle, positions and length changes, positioned reads and writes, text
// encodings and whole-file reads. One File object is reused within a test, and opening it again
// while it is still open is expected to succeed.
String ToString(const fs::path& path) { return String::FromUtf8(path.string()); }

// Binary mode keeps the bytes untranslated; the stream truncates any existing file and closes at
// the end of this function, before the test opens the file through File.
void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

TEST(File, CreateMakesMissingFoldersAndReplacesTheFile) {
    fs::path dir = test::MakeTempDir();
    // The same file named with native separators, used later to read back what File wrote through
    // the backslash form of the path.
    fs::path path = dir / "a" / "b" / "c.bin";
    File file;
    ASSERT_TRUE(file.Create(ToString(dir) + u"\\a\\b\\c.bin")); // `\` is accepted as a separator
    ASSERT_TRUE(file.Write("hello", 5));
    file.Close();
    EXPECT_EQ(test::FileContents(path), "hello");

    // A second create empties the file, also one whose write bit was taken away.
    chmod(path.c_str(), 0444);
    // With mode 0444 a plain open for writing would be refused, so this success and the write
    // below show Create does not depend on the file's write bit, and a Size of zero shows the old
    // five bytes are gone.
    ASSERT_TRUE(file.Create(ToString(path)));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_TRUE(file.Write("x", 1));
}

TEST(File, OpenModesNeedAnExistingRegularFile) {
    fs::path dir = test::MakeTempDir();
    File file;
    // A missing path fails in both modes and a folder fails in read mode; the exists check then
    // shows neither mode created the file.
    EXPECT_FALSE(file.OpenRead(ToString(dir / "missing")));
    EXPECT_FALSE(file.OpenUpdate(ToString(dir / "missing")));
    EXPECT_FALSE(file.OpenRead(ToString(dir)));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    Put(dir / "f", "0123456789");
    ASSERT_TRUE(file.OpenRead(ToString(dir / "f")));
    // A handle opened for reading refuses writes.
    EXPECT_FALSE(file.Write("x", 1));
    chmod((dir / "f").c_str(), 0444);
    // Update mode still opens once the write bit is gone, and the two-byte write lands at offset
    // zero over the old content: "01" becomes "ab" and the rest stays.
    ASSERT_TRUE(file.OpenUpdate(ToString(dir / "f")));
    EXPECT_TRUE(file.Write("ab", 2));
    file.Close();
    EXPECT_EQ(test::FileContents(dir / "f"), "ab23456789");
}

TEST(File, ClosedFileFailsEverything) {
    File file;
    char byte = 0;
    // Every call on a never-opened handle fails, while Size and Tell report zero rather than an
    // error.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_FALSE(file.Seek(0));
    EXPECT_FALSE(file.SeekFromEnd(0));
    EXPECT_FALSE(file.SetLength(1));
    EXPECT_FALSE(file.Read(&byte, 1));
    EXPECT_FALSE(file.Write(&byte, 1));
    // Zero bytes succeed at once, open or not.
    EXPECT_TRUE(file.Read(&byte, 0));
    EXPECT_TRUE(file.Write(&byte, 0));
}

TEST(File, PositionsLengthAndShortReads) {
    fs::path dir = test::MakeTempDir();
    File file;
    ASSERT_TRUE(file.Create(ToString(dir / "f")));
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.Tell(), 10u);
    // Seeking inside the file moves the position without changing the length.
    EXPECT_TRUE(file.Seek(2));
    EXPECT_EQ(file.Tell(), 2u);

    // Set length keeps the position, truncating or extending with zeros.
    EXPECT_TRUE(file.SetLength(4));
    EXPECT_EQ(file.Size(), 4u);
    EXPECT_EQ(file.Tell(), 2u);
    EXPECT_TRUE(file.SetLength(6));
    EXPECT_EQ(file.Size(), 6u);

    // Once the length is 6, three back from the end is position 3.
    EXPECT_TRUE(file.SeekFromEnd(-3));
    EXPECT_EQ(file.Tell(), 3u);
    char buffer[8] = {};
    _dword count = 99;
    // Without a count a short read fails; with one it reports what arrived.
    EXPECT_FALSE(file.Read(buffer, 8));
    // Seeking back to 3 makes the counted read start from a known place, whatever the failed read
    // did to the position.
    ASSERT_TRUE(file.Seek(3));
    // From position 3 only three of the six bytes remain: the '3' kept by the truncation and two
    // zeros added by the extension. The count therefore becomes 3, replacing the 99 it was primed
    // with.
    EXPECT_TRUE(file.Read(buffer, 8, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buffer, 3), std::string("3\0\0", 3));
}

// Reads and writes at a place leave the position where it was; two pieces
// land one after the other, also past the end; a read past the end and a
// closed file fail.
TEST(File, ReadAndWriteAtAPlaceKeepThePosition) {
    // The folder name has an accented letter, a blank and a CJK character, so the path conversion
    // from String is exercised.
    fs::path dir = test::MakeTempDir() / "f\u00fcr \u5b57";
    fs::create_directories(dir);
    Put(dir / "f", "0123456789");
    File file;
    ASSERT_TRUE(file.OpenUpdate(ToString(dir / "f")));
    ASSERT_TRUE(file.Seek(3));
    // Two pieces: "ab" goes at 1 and "CD" follows at 3, so bytes 1 to 4 become "abCD" while the
    // position stays at 3.
    EXPECT_TRUE(file.WriteAt(1, "ab", 2, "CD", 2));
    // Three bytes at 8 run past the old end of ten, growing the file to 11.
    EXPECT_TRUE(file.WriteAt(8, "xyz", 3));
    // An empty first piece at 12 leaves byte 11 as a zero gap; "!" lands at 12, making the length
    // 13, as the final contents show.
    EXPECT_TRUE(file.WriteAt(12, "", 0, "!", 1));
    // A zero-length write is expected to succeed and change nothing.
    EXPECT_TRUE(file.WriteAt(0, "", 0));
    EXPECT_EQ(file.Tell(), 3u);
    char read[5] = {};
    EXPECT_TRUE(file.ReadAt(2, read, 4));
    EXPECT_EQ(std::string(read, 4), "bCD5");
    // Offset 11 plus 4 bytes passes the length of 13, so the positioned read must fail rather than
    // return a short result.
    EXPECT_FALSE(file.ReadAt(11, read, 4)) << "past the end";
    EXPECT_EQ(file.Tell(), 3u);
    char next = 0;
    // The next plain read starts at 3, which now holds 'C' from the paired write.
    ASSERT_TRUE(file.Read(&next, 1));
    EXPECT_EQ(next, 'C');
    file.Close();
    EXPECT_EQ(test::FileContents(dir / "f"), std::string("0abCD567xyz\0!", 13));
    // After Close the positioned calls fail like the plain ones.
    EXPECT_FALSE(file.WriteAt(0, "a", 1));
    EXPECT_FALSE(file.ReadAt(0, read, 1));
}

TEST(File, WriteTextInEachModeAndDword) {
    fs::path dir = test::MakeTempDir();
    // One ASCII letter, one two-byte and one three-byte UTF-8 character, so each mode shows how it
    // handles wider characters.
    const String text(u"A\u00e9\u4e2d");
    struct Case {
        int mode;
        std::string bytes;
    } cases[] = {
        {File::_TEXT_UTF16LE, std::string("A\0\xe9\0\x2d\x4e", 6)},
        {File::_TEXT_UTF8, "A\xc3\xa9\xe4\xb8\xad"},
        {File::_TEXT_CODEPAGE, "A\xc3\xa9\xe4\xb8\xad"},
    };
    for (const Case& c : cases) {
        File file;
        ASSERT_TRUE(file.Create(ToString(dir / "t")));
        // The mode is set after each Create. The codepage mode is expected to give the same bytes
        // as UTF-8 here, the empty String adds nothing, and no mode writes a byte-order mark
        // before the 'A'.
        file.SetTextMode(c.mode);
        EXPECT_TRUE(file.WriteText(text));
        EXPECT_TRUE(file.WriteText(String()));
        file.Close();
        EXPECT_EQ(test::FileContents(dir / "t"), c.bytes) << "mode " << c.mode;
    }
    File file;
    ASSERT_TRUE(file.Create(ToString(dir / "d")));
    EXPECT_TRUE(file.WriteDword(0x11223344));
    file.Close();
    // The expected bytes are the value's bytes in little-endian order.
    EXPECT_EQ(test::FileContents(dir / "d"), "\x44\x33\x22\x11");
}

TEST(File, ReadAllTakesTheWholeFileFromItsStart) {
    fs::path dir = test::MakeTempDir();
    Put(dir / "f", "whole file");
    File file;
    ASSERT_TRUE(file.OpenRead(ToString(dir / "f")));
    // The position is moved to show that ReadAll ignores it and reads from offset zero.
    ASSERT_TRUE(file.Seek(5));
    ByteBuffer buffer;
    ASSERT_TRUE(file.ReadAll(buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()), "whole file");

    Put(dir / "empty", "");
    // Reopening the same handle on an empty file, ReadAll succeeds and leaves the buffer empty,
    // replacing the ten bytes it held before.
    ASSERT_TRUE(file.OpenRead(ToString(dir / "empty")));
    EXPECT_TRUE(file.ReadAll(buffer));
    EXPECT_EQ(buffer.Size(), 0u);
}

} // namespace
} // namespace kavex
