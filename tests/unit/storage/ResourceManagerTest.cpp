/*
 * Tests the resource manager singleton and the pack merge against real hash archives built in
 * temporary folders. One helper writes an archive holding named text resources, compressed if
 * asked, and another loads a resource through the manager as a string. The ResourceManagerTest
 * fixture creates a fresh singleton in SetUp and destroys it in TearDown. The tests check lookup
 * order, failure and leak log lines, and whether MergePack copies, replaces, decompresses or
 * leaves the target unchanged. Each merge test also checks that no manager instance is left
 * behind.
 */
#include "storage/ResourceManager.h"

#include <unistd.h>

#include "common/Compression.h"
#include "platform/FileSystem.h"
#include "storage/PackMerge.h"
#include "StorageTestSupport.h"

namespace kavex::test {
namespace {

// Each text is attached to a buffer and compressed in place when `compress` is set, then written
// under its name. Failures are only EXPECTs, so a broken step still returns the path and the
// calling test goes on.
std::filesystem::path ArchiveWith(const std::filesystem::path& folder, const char* file,
                                  const std::vector<std::pair<const char16_t*, std::string>>& resources,
                                  bool compress = false) {
    const auto path = folder / file;
    EXPECT_TRUE(HashArchive::CreateFile(P(path), 16));
    HashArchive archive;
    EXPECT_TRUE(archive.Open(P(path), true, 0));
    for (const auto& [name, text] : resources) {
        ByteBuffer bytes;
        EXPECT_TRUE(bytes.Attach(text.data(), _dword(text.size()), true));
        if (compress) {
            EXPECT_TRUE(CompressBuffer(bytes, false));
        }
        StreamChecksum checksum;
        // The checksum's first byte is the uncompressed length cut to a byte: a 3000-byte text
        // gives 3000 mod 256 = 184. The merge test reads this byte back to show the checksum
        // survives the merge.
        checksum.mBytes[0] = _byte(text.size());
        EXPECT_TRUE(archive.Write(name, bytes.Data(), bytes.Size(), checksum));
    }
    return path;
}

std::string Load(ResourceManager& manager, const char16_t* name, bool decompress = true) {
    ByteBuffer buffer;
    if (!manager.LoadIntoBuffer(name, buffer, decompress)) return "<none>";
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

class ResourceManagerTest : public ::testing::Test {
protected:
    // Asserting `created` makes each test start from a new manager, which relies on the previous
    // TearDown having destroyed the old one.
    void SetUp() override {
        mFolder = MakeTempDir();
        bool created = false;
        mManager = ResourceManager::GetOrCreate(&created);
        ASSERT_TRUE(created);
    }
    void TearDown() override { ResourceManager::Destroy(); }
    std::filesystem::path mFolder;
    ResourceManager* mManager = nullptr;
};

TEST_F(ResourceManagerTest, NamedArchivesWinThenNewestUnnamedThenFiles) {
    const auto first = ArchiveWith(mFolder, "1.kod", {{u"a.txt", "first"}, {u"only1.txt", "one"}});
    const auto second = ArchiveWith(mFolder, "2.kod", {{u"a.txt", "second"}});
    const auto named = ArchiveWith(mFolder, "n.kod", {{u"a.txt", "named"}});
    // Both archives are unnamed. The later one shadows the earlier one for a.txt, while only1.txt,
    // found only in the first, still resolves even when asked for in upper case.
    ASSERT_NE(mManager->OpenHashArchive(String(), P(first), false, 0), nullptr);
    ASSERT_NE(mManager->OpenHashArchive(String(), P(second), false, 0), nullptr);
    EXPECT_EQ(Load(*mManager, u"a.txt"), "second");
    EXPECT_EQ(Load(*mManager, u"ONLY1.TXT"), "one");
    // The name "/pack/" comes back as "pack" with its slashes stripped. A named archive then takes
    // precedence over every unnamed one.
    HashArchive* n = mManager->OpenHashArchive(u"/pack/", P(named), false, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Name(), String(u"pack"));
    EXPECT_EQ(Load(*mManager, u"a.txt"), "named");
    // CloseArchive clears the caller's pointer, and lookup falls back to the newest unnamed
    // archive.
    mManager->CloseArchive(n);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(Load(*mManager, u"a.txt"), "second");

    // Not in any archive: a file of that name in the current directory.
    const auto disk = MakeTempDir();
    std::filesystem::create_directories(disk / "sub");
    WriteBytes(disk / "sub" / "loose.txt", {'l', 'o', 'o', 's', 'e'});
    const auto previous = std::filesystem::current_path();
    // The working directory is changed only around OpenStream and restored at once, so the
    // relative, backslash-separated name resolves against `disk` without affecting later tests.
    std::filesystem::current_path(disk);
    DataStream* stream = mManager->OpenStream(u"sub\\loose.txt");
    std::filesystem::current_path(previous);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Length(), 5u);
    // A stream opened on a loose file carries a default checksum.
    EXPECT_EQ(stream->Checksum(), StreamChecksum());
    mManager->ReleaseStream(stream);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(Load(*mManager, P(disk / "sub" / "loose.txt").Text()), "loose");
}

TEST_F(ResourceManagerTest, FailuresAndLeaksAreReported) {
    LogCapture log;
    EXPECT_EQ(Load(*mManager, u"missing.txt"), "<none>");
    EXPECT_TRUE(log.Traced("[RM] Load resource failed : missing.txt"));
    // A failed open logs two lines, one for the file and one for the archive.
    EXPECT_EQ(mManager->OpenHashArchive(u"x", P(mFolder / "none.kod"), false, 0), nullptr);
    EXPECT_TRUE(log.Traced("[RM] Open hash archive file failed: "));
    EXPECT_TRUE(log.Traced("[RM] Open hash archive failed : "));

    const auto path = ArchiveWith(mFolder, "l.kod", {{u"a", "x"}});
    ASSERT_NE(mManager->OpenHashArchive(String(), P(path), false, 0), nullptr);
    EXPECT_TRUE(log.Traced("[RM] Open hash archive successful : "));
    DataStream* kept = mManager->OpenStream(u"a");
    ASSERT_NE(kept, nullptr);
    // Destroying the manager while a stream is still held logs the leak count, 1 here, followed by
    // a rule of 76 dashes.
    ResourceManager::Destroy();
    EXPECT_TRUE(log.Traced("[RD] Caution! DataStream leaks : 1"));
    EXPECT_TRUE(log.Traced(std::string(76, '-')));
    // The stream still reads after its archive is gone.
    _byte byte = 0;
    EXPECT_TRUE(kept->Read(&byte, 1, 0));
    EXPECT_EQ(byte, 'x');
    // Reported, the leak has served its purpose; the stream goes now.
    EXPECT_TRUE(kept->Release());

    // Recreating after Destroy logs the creation. Destroying again with no open streams logs the
    // no-leak message.
    bool created = false;
    mManager = ResourceManager::GetOrCreate(&created);
    EXPECT_TRUE(created);
    EXPECT_TRUE(log.Traced("[KL] ResourceManager Created"));
    ResourceManager::Destroy();
    EXPECT_TRUE(log.Traced("[RD] Congratulations! No data stream leaks!"));
    // Leaves a live manager for TearDown, as in every other test of this fixture.
    mManager = ResourceManager::GetOrCreate();
}

class PackMergeTest : public ::testing::Test {
protected:
    // Removes any manager, so each merge test can check that MergePack leaves no instance behind.
    void SetUp() override { ResourceManager::Destroy(); }
    std::filesystem::path mFolder = MakeTempDir();
};

TEST_F(PackMergeTest, MissingTargetIsACopy) {
    const auto pack = ArchiveWith(mFolder, "pack.kod", {{u"a", "pack a"}});
    const auto target = mFolder / "data" / "game.kod";
    // The target's folder does not exist yet. The merge creates it and copies the pack byte for
    // byte.
    ASSERT_TRUE(MergePack(P(pack), P(target)));
    EXPECT_EQ(ReadBytes(target), ReadBytes(pack));
    EXPECT_EQ(ResourceManager::Instance(), nullptr);
}

TEST_F(PackMergeTest, MergeReplacesKeepsAndDecompresses) {
    const std::string large(3000, 'z');
    const auto pack = ArchiveWith(mFolder, "pack.kod", {{u"shared", "from the pack"}, {u"new/big", large}}, true);
    std::vector<std::pair<const char16_t*, std::string>> own{{u"shared", "old"}, {u"own", "mine"}};
    // Adds fifteen writes alternating between "even" (i = 0) and "odd", so the target has more
    // entries than the pack.
    for (int i = 0; i < 15; ++i) own.emplace_back(i % 2 ? u"odd" : u"even", "x");
    const auto target = ArchiveWith(mFolder, "game.kod", own);
    ASSERT_TRUE(MergePack(P(pack), P(target)));
    EXPECT_EQ(ResourceManager::Instance(), nullptr);

    HashArchive merged;
    ASSERT_TRUE(merged.Open(P(target), false, 0));
    bool ok = false;
    // The 3000-byte resource reads back whole and its entry is no longer marked compressed, so the
    // merge stores pack data decompressed.
    const auto big = ReadResource(merged, u"new/big", &ok);
    EXPECT_EQ(std::string(big.begin(), big.end()), large);
    EXPECT_EQ(merged.EntryAt(_dword(merged.FindEntry(u"new/big"))).mCompressed, 0u);
    const auto shared = ReadResource(merged, u"shared");
    EXPECT_EQ(std::string(shared.begin(), shared.end()), "from the pack");
    const auto mine = ReadResource(merged, u"own");
    EXPECT_EQ(std::string(mine.begin(), mine.end()), "mine");
    DataStream* stream = merged.OpenStream(u"new/big");
    ASSERT_NE(stream, nullptr);
    // The checksum byte written by ArchiveWith, 184, comes through the merge unchanged.
    EXPECT_EQ(stream->Checksum().mBytes[0], _byte(large.size()));
    stream->Release();
}

TEST_F(PackMergeTest, InvalidPackLeavesTheTargetAlone) {
    const auto pack = mFolder / "pack.kod";
    // Fourteen bytes of plain text fail the magic check before anything is written.
    WriteBytes(pack, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
    const auto target = ArchiveWith(mFolder, "game.kod", {{u"a", "keep"}});
    const auto before = ReadBytes(target);
    LogCapture log;
    EXPECT_FALSE(MergePack(P(pack), P(target)));
    EXPECT_TRUE(log.Traced("[RM] Magic error: "));
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(ResourceManager::Instance(), nullptr);
}

// A merge takes the whole pack or changes nothing: a cut pack (two of its
// four resources past its end) and a pack whose resource does not unpack
// both fail, leave the target byte for byte as it was, and leave no
// temporary file; a cut pack is not copied in place of a missing target.
TEST_F(PackMergeTest, DamagedPackChangesNothing) {
    const auto whole = ArchiveWith(mFolder, "whole.kod",
                                   {{u"r1", std::string(300, '1')}, {u"r2", std::string(300, '2')},
                                    {u"r3", std::string(300, '3')}, {u"r4", std::string(300, '4')}});
    // Each resource is 300 bytes, so dropping the last 400 bytes removes r4 entirely and part of
    // r3.
    auto cutBytes = ReadBytes(whole);
    cutBytes.resize(cutBytes.size() - 400);
    const auto cut = mFolder / "cut.kod";
    WriteBytes(cut, cutBytes);

    const auto packed = ArchiveWith(mFolder, "packed.kod", {{u"z1", std::string(3000, 'z')}}, true);
    HashArchive probe;
    ASSERT_TRUE(probe.Open(P(packed), false, 0));
    // Confirms z1 is stored compressed and supplies its data offset and length for the corruption
    // below.
    const ArchiveEntry entry = probe.EntryAt(_dword(probe.FindEntry(u"z1")));
    ASSERT_EQ(entry.mCompressed, 1u);
    probe.Open(P(mFolder / "none"), false, 0);
    auto damagedBytes = ReadBytes(packed);
    // Past the block header: the stream inside no longer decodes.
    for (_dword i = 30; i < entry.mDataLength; ++i) damagedBytes[entry.mDataOffset + i] ^= 0x5A;
    const auto damaged = mFolder / "damaged.kod";
    WriteBytes(damaged, damagedBytes);

    for (const auto& pack : {cut, damaged}) {
        SCOPED_TRACE(pack.filename().string());
        // game.kod is rebuilt on each pass, so every pack is tried against the same starting
        // target.
        const auto target = ArchiveWith(mFolder, "game.kod", {{u"r1", "own"}, {u"keep", "mine"}});
        const auto before = ReadBytes(target);
        EXPECT_FALSE(MergePack(P(pack), P(target)));
        EXPECT_EQ(ReadBytes(target), before);
        EXPECT_FALSE(std::filesystem::exists(mFolder / "game.kod.merge"));
        EXPECT_EQ(ResourceManager::Instance(), nullptr);
    }
    const auto missing = mFolder / "fresh" / "game.kod";
    EXPECT_FALSE(MergePack(P(cut), P(missing)));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
} // namespace kavex::test
