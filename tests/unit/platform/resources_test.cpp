// Embedded resources: the blob this test program links (from
// tests/unit/platform/resources) and override packs appended to copies of a
// program file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/Signature.h"
#include "support/TestEnvironment.h"

namespace kavex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<_byte>;
using namespace resource_format;

// Copies the buffer's bytes as they are into a string, embedded zeros included, for direct
// comparison with expected text.
std::string Text(const ByteBuffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()); }

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

// Converts a filesystem path to the String form the platform functions take.
String P(const fs::path& path) { return String::FromUtf8(path.string()); }

TEST(ResourcesTest, LinkedResourcesAreFoundWithoutRegardToCase) {
    const struct {
        const char16_t* name;
        const char* content; // null: not found
    } cases[] = {
        {u"launcher.lua", "-- test launcher script\n"},
        {u"Launcher.Lua", "-- test launcher script\n"},
        {u"LAUNCHER.LUA", "-- test launcher script\n"},
        {u"skin/bg.png", "PNGDATA-bg"},
        {u"SKIN\\Bg.PNG", "PNGDATA-bg"},
        {u"idr_loading", "GIF89a-loading"},
        {u"launcher", nullptr},
        {u"bg.png", nullptr},
        {u"empty.bin", nullptr}, // a resource of size 0 fails
        {u".hidden", nullptr},   // hidden files are not packed
        {u"", nullptr},
    };
    // Each case starts from a fresh buffer named "kept". That name must survive both hits and
    // misses, so loading a resource never renames the caller's buffer.
    for (const auto& c : cases) {
        SCOPED_TRACE(String(c.name).ToUtf8());
        ByteBuffer buffer;
        buffer.SetName(u"kept");
        // Lookup ignores case and treats a backslash like a slash. A name only matches in full:
        // "launcher" and a bare "bg.png" do not match stored paths.
        EXPECT_EQ(LoadResource(c.name, buffer), c.content != nullptr);
        if (c.content) {
            EXPECT_EQ(Text(buffer), c.content);
        }
        EXPECT_EQ(buffer.Name(), String(u"kept"));
    }
    // Each load is a copy the caller owns.
    ByteBuffer a, b;
    ASSERT_TRUE(LoadResource(u"launcher.lua", a));
    ASSERT_TRUE(LoadResource(u"launcher.lua", b));
    EXPECT_TRUE(a.Owns());
    // Two loads of the same resource get distinct owned storage, so one caller's buffer cannot
    // alias another's.
    EXPECT_NE(a.Data(), b.Data());
}

TEST(ResourcesTest, TheProgramFileCarriesItsBlobInASection) {
    Bytes blob;
    // /proc/self/exe names the running program file on Linux. The blob is read from its section on
    // disk and compared with the copy linked into memory.
    ASSERT_TRUE(ReadBuiltinBlob(u"/proc/self/exe", blob));
    const _byte* linked = nullptr;
    _qword size = 0;
    ASSERT_TRUE(GetLinkedBlob(&linked, &size));
    // Only the first blob.size() bytes are compared, since the linked region may be longer than
    // the blob read from the file.
    ASSERT_LE(blob.size(), size);
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), linked));
    std::vector<BlobEntry> entries;
    ASSERT_TRUE(ParseBlob(blob.data(), blob.size(), entries));
    EXPECT_EQ(entries.size(), 4u); // launcher.lua, skin/BG.png, IDR_LOADING, empty.bin
}

class OverridePackTest : public ::testing::Test {
protected:
    // The fake program is 1000 bytes of 0x90 so a later check can prove packing left them alone.
    // owner_all permissions are set so a later check can prove packing kept them. The skin folder
    // holds a replacement for a builtin script, a nested Skin/bg.png that should override
    // skin/BG.png, and a file with no builtin counterpart.
    void SetUp() override {
        mDir = test::MakeTempDir("pack");
        mProgram = mDir / "program";
        WriteBytes(mProgram, Bytes(1000, 0x90));
        fs::permissions(mProgram, fs::perms::owner_all);
        WriteText(mDir / "skin" / "launcher.lua", "-- operator script");
        WriteText(mDir / "skin" / "Skin" / "bg.png", "operator bg");
        WriteText(mDir / "skin" / "new.png", "new picture");
        ASSERT_TRUE(GetLinkedBlob(&mBuiltin, &mBuiltinSize));
    }

    // A set combines the linked builtin blob with whatever override pack is appended to the
    // program file.
    ResourceSet Open() {
        ResourceSet set;
        set.Open(mBuiltin, mBuiltinSize, P(mProgram));
        return set;
    }

    void Pack() {
        Bytes blob;
        ASSERT_TRUE(PackFolder(P(mDir / "skin"), blob));
        ASSERT_TRUE(ReplaceOverridePack(P(mProgram), blob));
    }

    static std::string Load(const ResourceSet& set, const char16_t* name) {
        ByteBuffer buffer;
        return set.Load(name, buffer) ? Text(buffer) : std::string("<none>");
    }

    fs::path mDir, mProgram;
    const _byte* mBuiltin = nullptr;
    _qword mBuiltinSize = 0;
};

TEST_F(OverridePackTest, PackIsSearchedBeforeTheBuiltinResources) {
    Pack();
    ResourceSet set = Open();
    ASSERT_TRUE(set.HasOverridePack());
    // Overridden names come from the pack, new.png exists only there, and IDR_LOADING, absent from
    // the pack, still comes from the builtin blob.
    EXPECT_EQ(Load(set, u"LAUNCHER.lua"), "-- operator script");
    EXPECT_EQ(Load(set, u"skin/BG.PNG"), "operator bg");
    EXPECT_EQ(Load(set, u"new.png"), "new picture");
    EXPECT_EQ(Load(set, u"IDR_LOADING"), "GIF89a-loading");
    EXPECT_TRUE(fs::status(mProgram).permissions() == fs::perms::owner_all);
    // The program's own bytes are untouched in front of the pack.
    Bytes program = ReadBytes(mProgram);
    EXPECT_TRUE(std::all_of(program.begin(), program.begin() + 1000, [](_byte b) { return b == 0x90; }));

    // Packing again replaces the pack rather than stacking a second one.
    size_t once = program.size();
    fs::remove(mDir / "skin" / "new.png");
    Pack();
    Bytes again = ReadBytes(mProgram);
    // The file shrinks after new.png is removed, which shows the old pack was cut off before the
    // new one was appended.
    EXPECT_LT(again.size(), once);
    EXPECT_EQ(Load(Open(), u"new.png"), "<none>");
}

TEST_F(OverridePackTest, DamagedPackIsIgnoredAndBuiltinResourcesServe) {
    Pack();
    const Bytes good = ReadBytes(mProgram);
    // From the damage cases: the file ends in a 16-byte trailer whose first 32-bit little-endian
    // word is the blob size and whose next word is a CRC32 of the blob.
    const size_t end = good.size();
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"flipped data byte", [](Bytes& b) { b[1010] ^= 0x40; }},
        {"size beyond the file", [&](Bytes& b) { SetLe32(&b[end - 16], 0x7FFFFF00); }},
        {"size too small", [&](Bytes& b) { SetLe32(&b[end - 16], 3); }},
        {"wrong checksum", [&](Bytes& b) { b[end - 12] ^= 1; }},
        {"cut short", [](Bytes& b) { b.resize(b.size() - 5); }},
        {"entry pointing outside", [&](Bytes& b) {
             // First entry's data size, with the checksum fixed up so only the
             // structure is wrong.
             size_t blobStart = end - 16 - ReadLe32(&b[end - 16]);
             SetLe32(&b[blobStart + 16 + 12], 0x00FFFFFF);
             SetLe32(&b[end - 12], _dword(crc32(0, &b[blobStart], uInt(end - 16 - blobStart))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy of the good file, so faults never combine. The set must
        // then fall back to builtin resources and hide pack-only names.
        Bytes bytes = good;
        c.damage(bytes);
        WriteBytes(mProgram, bytes);
        ResourceSet set = Open();
        EXPECT_FALSE(set.HasOverridePack());
        EXPECT_EQ(Load(set, u"launcher.lua"), "-- test launcher script\n");
        EXPECT_EQ(Load(set, u"new.png"), "<none>");
    }
    // A damaged pack can still be replaced by a good one.
    Pack();
    EXPECT_TRUE(Open().HasOverridePack());
}

TEST_F(OverridePackTest, PackIsFoundBeforeASignatureAndPackingDropsTheSignature) {
    Pack();
    // Only the trailer layout matters here, so the signature block is filler.
    Bytes program = ReadBytes(mProgram);
    Bytes filler(10, 0x30);
    program.insert(program.end(), filler.begin(), filler.end());
    // The 12 info bytes carry the signature id at index 2 and a big-endian length of 10 in the
    // last four bytes, matching the 10 filler bytes. The magic then closes the signature trailer.
    Bytes info = {0, 0, _SIGNATURE_ID_PKCS7, 0, 0, 0, 0, 0, 0, 0, 0, 10};
    program.insert(program.end(), info.begin(), info.end());
    program.insert(program.end(), _SIGNATURE_MAGIC, _SIGNATURE_MAGIC + _SIGNATURE_MAGIC_SIZE);
    WriteBytes(mProgram, program);
    EXPECT_TRUE(HasSignature(P(mProgram)));
    // The pack is still found behind the signature trailer.
    EXPECT_EQ(Load(Open(), u"new.png"), "new picture");

    Bytes blob;
    ASSERT_TRUE(PackFolder(P(mDir / "skin"), blob));
    bool hadSignature = false;
    // hadSignature reports that the trailing signature was removed while the pack was replaced.
    ASSERT_TRUE(ReplaceOverridePack(P(mProgram), blob, &hadSignature));
    EXPECT_TRUE(hadSignature);
    EXPECT_FALSE(HasSignature(P(mProgram)));
    EXPECT_EQ(Load(Open(), u"new.png"), "new picture");
}

TEST_F(OverridePackTest, FoldersThatCannotBePackedAreRefused) {
    Bytes blob;
    EXPECT_FALSE(PackFolder(P(mDir / "missing"), blob));
    WriteText(mDir / "clash" / "Logo.png", "a");
    WriteText(mDir / "clash" / "logo.PNG", "b");
    // Logo.png and logo.PNG differ only in case, and lookups ignore case, so the folder is
    // refused.
    EXPECT_FALSE(PackFolder(P(mDir / "clash"), blob));
    Bytes notABlob(40, 0);
    // Forty zero bytes do not parse as a blob, so the program file keeps its 1000 bytes.
    EXPECT_FALSE(ReplaceOverridePack(P(mProgram), notABlob));
    EXPECT_EQ(ReadBytes(mProgram).size(), 1000u);
}

TEST(ResourceBlobTest, ParserRejectsEveryInconsistentHeader) {
    Bytes blob;
    // The case offsets follow the header layout: word 8 holds the entry count and word 12 the
    // total size. The first entry starts at 16 with name offset, name length, data offset and data
    // size.
    ASSERT_TRUE(BuildBlob({{"a.txt", {'x'}}, {"b.txt", {'y', 'z'}}}, blob));
    std::vector<BlobEntry> entries;
    ASSERT_TRUE(ParseBlob(blob.data(), blob.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "b.txt");
    EXPECT_EQ(entries[1].size, 2u);
    const struct {
        const char* name;
        size_t offset;
        _dword value;
    } cases[] = {
        {"count too large", 8, 1000},     {"total size differs", 12, 99},   {"name beyond the end", 16, 5000},
        {"empty name", 20, 0},            {"data beyond the end", 24, 70},  {"data size too large", 28, 0xFFFFFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = blob;
        // Each case corrupts one 32-bit field of a fresh copy.
        SetLe32(&bad[c.offset], c.value);
        EXPECT_FALSE(ParseBlob(bad.data(), bad.size(), entries));
        // A rejected blob leaves the entry list empty, not partly filled.
        EXPECT_TRUE(entries.empty());
    }
    // One byte short disagrees with the recorded total size and is rejected.
    EXPECT_FALSE(ParseBlob(blob.data(), blob.size() - 1, entries));
    EXPECT_FALSE(ParseBlob(nullptr, 0, entries));
}

} // namespace
} // namespace kavex
