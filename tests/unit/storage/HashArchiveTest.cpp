/*
 * Exercises the archive's file layout byte by byte: a 40-byte header whose qword at 28 links the
 * next entry block, 72-byte entry slots, and chunks made of a 16-byte header followed by data.
 * Each HashArchiveTest case starts from a fresh file with 100 slots, so a first chunk lands at 40
 * + 7200 = 7240. Cases write, delete and reopen through HashArchive, then check raw bytes or call
 * Sound, which runs the archive checker. Further tests cover stream bounds and compressed reads,
 * and a damaged record that must stay hidden after the file grows.
 */
#include "storage/HashArchive.h"

#include "common/Compression.h"
#include "storage/ArchiveCheck.h"
#include "StorageTestSupport.h"

namespace kavex::test {
namespace {

class HashArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        mPath = MakeTempDir() / "res.kod";
        ASSERT_TRUE(HashArchive::CreateFile(P(mPath), 100));
    }
    // Runs the checker on the test file, turns each reported problem into its own failure, and
    // returns whether none were found.
    bool Sound() {
        ArchiveCheckReport report;
        EXPECT_TRUE(CheckArchive(P(mPath), report));
        for (const auto& problem : report.mProblems) ADD_FAILURE() << problem;
        return report.mProblems.empty();
    }
    std::filesystem::path mPath;
};

TEST_F(HashArchiveTest, ExpansionAppendsABlockAndLinksItFromTheHeader) {
    EXPECT_EQ(std::filesystem::file_size(mPath), 40u + 7200u);
    LogCapture log;
    {
        HashArchive archive;
        ASSERT_TRUE(archive.Open(P(mPath), true, 200));
        EXPECT_EQ(archive.EntryCount(), 300u);
    }
    EXPECT_TRUE(log.Traced("[RM] Expand kod, need 200, current 100"));
    // Asking for 200 slots against 100 appends a 200-slot block at the old end, 7240. It has an
    // 8-byte next link 0, a count at 7248 and slots from 7252, for 7240 + 12 + 14400 bytes, and
    // the header link at 28 points at it.
    const auto bytes = ReadBytes(mPath);
    ASSERT_EQ(bytes.size(), 7240u + 12u + 200u * 72u);
    EXPECT_EQ(LoadQword(bytes.data() + 28), 7240u);
    EXPECT_EQ(LoadQword(bytes.data() + 7240), 0u);
    EXPECT_EQ(LoadDword(bytes.data() + 7248), 200u);
    // Slot 5 of the new block (7252 + 360) is marked empty with _CHUNK_NOT_CODE.
    EXPECT_EQ(DecodeEntry(bytes.data() + 7252 + 72 * 5, 72 * 5).mMagicCode, _CHUNK_NOT_CODE);
    EXPECT_TRUE(Sound());

    // Reopening with the same count finds enough entries and appends nothing.
    HashArchive again;
    // The 300 slots already cover the 200 asked for.
    ASSERT_TRUE(again.Open(P(mPath), true, 200));
    EXPECT_EQ(again.EntryCount(), 300u);
    EXPECT_EQ(std::filesystem::file_size(mPath), bytes.size());
}

TEST_F(HashArchiveTest, WriteAppendsChunkHeaderDataAndEntry) {
    const auto data = Bytes(1000, 3);
    StreamChecksum checksum;
    checksum.mBytes[0] = 0xAB;
    checksum.mBytes[15] = 0xCD;
    {
        HashArchive archive(u"root/");
        ASSERT_TRUE(archive.Open(P(mPath), true, 0));
        ASSERT_TRUE(archive.Write(u"Maps/One.bin", data.data(), 1000, checksum));
        // Lookup ignores case and slash direction. The first chunk sits at the end of the entry
        // table, 7240; its length 1016 is the 16-byte header plus 1000 data bytes, and data starts
        // at 7256.
        const ArchiveEntry& e = archive.EntryAt(_dword(archive.FindEntry(u"maps\\one.bin")));
        EXPECT_EQ(e.mChunkOffset, 7240u);
        EXPECT_EQ(e.mChunkLength, 1016u);
        EXPECT_EQ(e.mDataOffset, 7256u);
        EXPECT_EQ(e.mDataLength, 1000u);
        DataStream* stream = archive.OpenStream(u"maps/one.bin");
        ASSERT_NE(stream, nullptr);
        // The stream name joins the root prefix to the folded name with backslashes.
        EXPECT_EQ(stream->Name(), String(u"root\\maps\\one.bin"));
        EXPECT_EQ(stream->Checksum(), checksum);
        // mLiveStreams counts open streams, and Release brings it back to 0.
        EXPECT_EQ(archive.Context().mLiveStreams, 1);
        stream->Release();
        EXPECT_EQ(archive.Context().mLiveStreams, 0);
    }
    const auto bytes = ReadBytes(mPath);
    ASSERT_EQ(bytes.size(), 7240u + 16u + 1000u);
    // On disk the chunk header starts with the in-use code followed by the chunk length.
    EXPECT_EQ(LoadDword(bytes.data() + 7240), _CHUNK_USE_CODE);
    EXPECT_EQ(LoadDword(bytes.data() + 7244), 1016u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 7256));
    EXPECT_TRUE(Sound());

    HashArchive reader;
    ASSERT_TRUE(reader.Open(P(mPath), false, 0));
    EXPECT_EQ(ReadResource(reader, u"MAPS\\ONE.BIN"), data);
    EXPECT_EQ(reader.EntryAt(_dword(reader.FindEntry(u"maps/one.bin"))).mSource, 1u);
}

TEST_F(HashArchiveTest, DeletionsMergeFreeSpaceAndTruncateTheEnd) {
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(mPath), true, 0));
    for (const char16_t* name : {u"a", u"b", u"c"}) {
        const auto data = Bytes(100, _byte(name[0]));
        ASSERT_TRUE(archive.Write(name, data.data(), 100, StreamChecksum()));
    }
    // Three 100-byte resources take 116 bytes each: 7240 + 348 = 7588.
    const _qword full = 7240 + 3 * 116;
    EXPECT_EQ(std::filesystem::file_size(mPath), full);

    // a and b sit side by side at the front, so their freed chunks merge into one 232-byte chunk
    // at 7240. c still follows, so the file keeps its size.
    ASSERT_TRUE(archive.Delete(u"a"));
    ASSERT_TRUE(archive.Delete(u"b"));
    ASSERT_EQ(archive.FreeItems().size(), 1u);
    const ArchiveEntry& item = archive.EntryAt(archive.FreeItems()[0]);
    EXPECT_EQ(item.mChunkOffset, 7240u);
    EXPECT_EQ(item.mChunkLength, 232u);
    EXPECT_EQ(std::filesystem::file_size(mPath), full);
    EXPECT_TRUE(Sound());

    // Deleting the last chunk gives back it and the free space before it.
    ASSERT_TRUE(archive.Delete(u"c"));
    EXPECT_TRUE(archive.FreeItems().empty());
    // Cutting back to 7240 also drops the merged free chunk, and a second delete of c fails.
    EXPECT_EQ(std::filesystem::file_size(mPath), 7240u);
    EXPECT_FALSE(archive.Delete(u"c"));
    EXPECT_TRUE(Sound());
}

// big takes 316 bytes at 7240 and tail 26 at 7556. After big is deleted, small (116) takes the
// front of the free chunk and leaves 200 at 7356. exact needs 184 + 16 = 200, the whole rest, so
// the file stays 7240 + 316 + 26 = 7582.
TEST_F(HashArchiveTest, FreeChunksAreReusedExactlyOrSplit) {
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(mPath), true, 0));
    const auto big = Bytes(300, 1), tail = Bytes(10, 2);
    ASSERT_TRUE(archive.Write(u"big", big.data(), 300, StreamChecksum()));
    ASSERT_TRUE(archive.Write(u"tail", tail.data(), 10, StreamChecksum()));
    ASSERT_TRUE(archive.Delete(u"big"));
    const auto small = Bytes(100, 3);
    ASSERT_TRUE(archive.Write(u"small", small.data(), 100, StreamChecksum()));
    EXPECT_EQ(archive.EntryAt(_dword(archive.FindEntry(u"small"))).mChunkOffset, 7240u);
    ASSERT_EQ(archive.FreeItems().size(), 1u);
    EXPECT_EQ(archive.EntryAt(archive.FreeItems()[0]).mChunkOffset, 7240u + 116u);
    EXPECT_EQ(archive.EntryAt(archive.FreeItems()[0]).mChunkLength, 316u - 116u);
    const auto exact = Bytes(184, 4);
    ASSERT_TRUE(archive.Write(u"exact", exact.data(), 184, StreamChecksum()));
    EXPECT_TRUE(archive.FreeItems().empty());
    EXPECT_EQ(std::filesystem::file_size(mPath), 7240u + 316u + 26u);
    EXPECT_TRUE(Sound());

    HashArchive reader;
    ASSERT_TRUE(reader.Open(P(mPath), false, 0));
    EXPECT_EQ(ReadResource(reader, u"small"), small);
    EXPECT_EQ(ReadResource(reader, u"exact"), exact);
    EXPECT_EQ(ReadResource(reader, u"tail"), tail);
    EXPECT_EQ(reader.Enumerate(nullptr, nullptr, nullptr), 3);
}

// Two slots end the table at 40 + 144 = 184. After a is deleted its slot holds a 26-byte free
// chunk, too small for c's 16 + 50 = 66. With no empty slot left, c takes over that slot and the
// trace reports the 26 bytes at 184 as leaked.
TEST_F(HashArchiveTest, FullTableReusesASmallFreeChunkAndReportsTheLeak) {
    const auto path = MakeTempDir() / "two.kod";
    ASSERT_TRUE(HashArchive::CreateFile(P(path), 2));
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(path), true, 0));
    const auto a = Bytes(10, 1), b = Bytes(10, 2), c = Bytes(50, 3);
    ASSERT_TRUE(archive.Write(u"a", a.data(), 10, StreamChecksum()));
    ASSERT_TRUE(archive.Write(u"b", b.data(), 10, StreamChecksum()));
    ASSERT_TRUE(archive.Delete(u"a"));
    LogCapture log;
    ASSERT_TRUE(archive.Write(u"c", c.data(), 50, StreamChecksum()));
    EXPECT_TRUE(log.Traced("[RM] Kod leaks at 184 - 26, new item at 0 - 66"));
    const auto d = Bytes(5, 4);
    // Both slots are now live, so d finds no slot and the write fails.
    EXPECT_FALSE(archive.Write(u"d", d.data(), 5, StreamChecksum()));
    EXPECT_TRUE(log.Traced("[RM] Free item not found: d"));

    HashArchive reader;
    ASSERT_TRUE(reader.Open(P(path), false, 0));
    EXPECT_EQ(ReadResource(reader, u"b"), b);
    EXPECT_EQ(ReadResource(reader, u"c"), c);
}

TEST_F(HashArchiveTest, EquivalentNamesShareAKey) {
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(mPath), true, 0));
    const auto data = Bytes(20, 9);
    ASSERT_TRUE(archive.Write(u"Data/Maps/Town.map", data.data(), 20, StreamChecksum()));
    // The text of the folded name's key, in either case, also opens the resource, as do names with
    // . and .. segments.
    const String keyText = ResourceKeyText(ResourceKey(u"data\\maps\\town.map"));
    for (const String& name : {String(u"data\\maps\\town.map"), String(u"DATA/MAPS/TOWN.MAP"),
                               String(u"data/x/../maps/town.map"), String(u"data/./maps/town.map"), keyText,
                               keyText.Lower()}) {
        EXPECT_EQ(ReadResource(archive, name.Text()), data) << name.ToUtf8();
    }
    // A name one character shorter gives a different key and finds nothing.
    EXPECT_EQ(archive.OpenStream(u"data/maps/town.ma"), nullptr);
    std::vector<String> keys;
    // Enumerate passes each stored key's text, not the original name, with the first user pointer.
    archive.Enumerate([](const String& key, void* a, void*) {
        static_cast<std::vector<String>*>(a)->push_back(key);
        return true;
    }, &keys, nullptr);
    EXPECT_EQ(keys, std::vector<String>{keyText});
    // A callback returning false stops enumeration, and Enumerate then returns -1.
    EXPECT_EQ(archive.Enumerate([](const String&, void*, void*) { return false; }, nullptr, nullptr), -1);
}

TEST_F(HashArchiveTest, DeletionRecordHidesTheEarlierEntry) {
    const auto data = Bytes(40, 5);
    {
        HashArchive archive;
        ASSERT_TRUE(archive.Open(P(mPath), true, 0));
        ASSERT_TRUE(archive.Write(u"gone", data.data(), 40, StreamChecksum()));
        ASSERT_TRUE(archive.Write(u"kept", data.data(), 40, StreamChecksum()));
    }
    // A deletion record in slot 7 with its own 16-byte chunk at the end.
    auto bytes = ReadBytes(mPath);
    // Appends a chunk made of only the 16-byte header at the old end of the file.
    const _dword chunk = _dword(bytes.size());
    bytes.resize(bytes.size() + 16);
    _byte header[16];
    EncodeChunkHeader(16, header);
    std::copy(header, header + 16, bytes.begin() + chunk);
    WriteBytes(mPath, bytes);
    const Digest key = ResourceKey(u"gone");
    // Slot 7 lies at file offset 40 + 504 and block position 504. The record takes three words of
    // gone's key and points at the new chunk.
    PatchEntry(mPath, 40 + 7 * 72, 7 * 72, [&](ArchiveEntry& e) {
        e.mMagicCode = _CHUNK_DEL_CODE;
        e.mChunkOffset = chunk;
        e.mChunkLength = 16;
        e.mDataOffset = chunk + 16;
        e.mKey[0] = key.mA;
        e.mKey[1] = key.mB;
        e.mKey[2] = key.mC;
    });
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(mPath), false, 0));
    // The deletion record hides gone even though gone's live entry is still in its slot, so only
    // kept is counted.
    EXPECT_EQ(archive.OpenStream(u"gone"), nullptr);
    EXPECT_EQ(ReadResource(archive, u"kept"), data);
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 1);
}

TEST(DataStreamTest, PackStreamBoundsAndWholeReads) {
    const auto path = MakeTempDir() / "s.kod";
    ASSERT_TRUE(HashArchive::CreateFile(P(path), 4));
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(path), true, 0));
    const auto plain = Bytes(100, 1);
    ASSERT_TRUE(archive.Write(u"plain", plain.data(), 100, StreamChecksum()));
    ByteBuffer packed;
    const auto text = Bytes(5000, 0);
    ASSERT_TRUE(packed.Attach(text.data(), 5000, true));
    // Write takes no flag, yet it sets mCompressed for the packed bytes and not for the plain
    // ones.
    ASSERT_TRUE(CompressBuffer(packed, false));
    ASSERT_TRUE(archive.Write(u"packed", packed.Data(), packed.Size(), StreamChecksum()));
    EXPECT_EQ(archive.EntryAt(_dword(archive.FindEntry(u"packed"))).mCompressed, 1u);
    EXPECT_EQ(archive.EntryAt(_dword(archive.FindEntry(u"plain"))).mCompressed, 0u);

    DataStream* stream = archive.OpenStream(u"plain");
    ASSERT_NE(stream, nullptr);
    _byte out[10];
    // Reads are bounded by the 100-byte resource: 10 bytes at 95 would end at 105 and fail, while
    // 5 at 95 ends exactly at 100.
    EXPECT_FALSE(stream->Read(out, 10, 95));
    EXPECT_TRUE(stream->Read(out, 5, 95));
    EXPECT_EQ(out[0], plain[95]);
    // A 6-byte write at 95, which would end at 101, is refused.
    EXPECT_FALSE(stream->Write(out, 6, 95));
    EXPECT_FALSE(stream->IsCompressed());
    ByteBuffer all;
    ASSERT_TRUE(stream->ReadAll(all, true));
    EXPECT_EQ(std::vector<_byte>(all.Data(), all.Data() + all.Size()), plain);
    stream->Release();

    stream = archive.OpenStream(u"packed");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsCompressed());
    // ReadAll with false returns the stored packed bytes; with true it unpacks them to the
    // original 5000.
    ASSERT_TRUE(stream->ReadAll(all, false));
    EXPECT_EQ(all.Size(), packed.Size());
    ASSERT_TRUE(stream->ReadAll(all, true));
    EXPECT_EQ(std::vector<_byte>(all.Data(), all.Data() + all.Size()), text);
    stream->Release();
    EXPECT_EQ(archive.Context().mLiveStreams, 0);
}

// A damaged record whose chunk runs past the end of the file is skipped; it
// must not come back after new resources have grown the file and take their
// bytes.
TEST(HashArchiveDamageTest, ARecordPastTheEndNeverReturnsOverLaterWrites) {
    const auto path = MakeTempDir() / "grow.kod";
    ASSERT_TRUE(HashArchive::CreateFile(P(path), 8));
    const auto data = Bytes(40, 3);
    _dword slot = 0;
    {
        HashArchive archive;
        ASSERT_TRUE(archive.Open(P(path), true, 0));
        ASSERT_TRUE(archive.Write(u"damaged", data.data(), 40, StreamChecksum()));
        ASSERT_TRUE(archive.Write(u"kept", data.data(), 40, StreamChecksum()));
        slot = _dword(archive.FindEntry(u"damaged"));
    }
    // Stretching the chunk by 64 KiB pushes its end past the end of the file, so the next open
    // skips the record.
    PatchEntry(path, 40 + _qword(slot) * 72, slot * 72, [](ArchiveEntry& e) { e.mChunkLength += 64 * 1024; });

    const auto later = Bytes(100 * 1024, 7);
    {
        HashArchive archive;
        ASSERT_TRUE(archive.Open(P(path), true, 0));
        EXPECT_EQ(archive.OpenStream(u"damaged"), nullptr);
        // 100 KiB appended grows the file past the stretched chunk's end, so its range would now
        // fit. The final open must still hide it and read later and kept intact.
        ASSERT_TRUE(archive.Write(u"later", later.data(), _dword(later.size()), StreamChecksum()));
    }
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(path), false, 0));
    EXPECT_EQ(ReadResource(archive, u"later"), later);
    EXPECT_EQ(ReadResource(archive, u"kept"), data);
    EXPECT_EQ(archive.OpenStream(u"damaged"), nullptr);
}

} // namespace
} // namespace kavex::test
