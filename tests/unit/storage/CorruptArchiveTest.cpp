// Damaged archives: each case changes a few bytes of one valid file and
// states exactly what the open must do, and that a writable open then never
// harms the resources that were sound.
#include "storage/ArchiveCheck.h"
#include "storage/HashArchive.h"
#include "StorageTestSupport.h"

namespace kavex::test {
namespace {

// The valid file: block 0 with 4 slots (a, b-deleted-to-free, c, d), block 1
// with 8 slots holding e. Resources are 100 bytes each (116-byte chunks).
struct Fixture {
    std::filesystem::path mPath;
    _qword mBlock1 = 0; // file offset of block 1's head
    // Resources expected readable in the valid file, each with 100 bytes of its own first letter;
    // b is absent because it is deleted.
    std::vector<std::pair<String, std::vector<_byte>>> mResources;

    // Builds the file in two phases. A 4-slot block is filled by a to d, then a reopen asking for
    // 8 slots appends block 1, where e lands because block 0 is full. Deleting b leaves a free
    // chunk in slot 1 with c's chunk after it, so the free space stays in the file.
    Fixture() {
        mPath = MakeTempDir() / "base.kod";
        EXPECT_TRUE(HashArchive::CreateFile(P(mPath), 4));
        HashArchive archive;
        EXPECT_TRUE(archive.Open(P(mPath), true, 0));
        for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
            const auto data = Bytes(100, _byte(name[0]));
            EXPECT_TRUE(archive.Write(name, data.data(), 100, StreamChecksum()));
        }
        EXPECT_TRUE(archive.Open(P(mPath), true, 8));
        const auto e = Bytes(100, 'e');
        EXPECT_TRUE(archive.Write(u"e", e.data(), 100, StreamChecksum()));
        EXPECT_TRUE(archive.Delete(u"b"));
        // The header qword at 28 links to the next entry block, which here is block 1.
        mBlock1 = LoadQword(ReadBytes(mPath).data() + 28);
        for (const char16_t* name : {u"a", u"c", u"d", u"e"})
            mResources.emplace_back(name, Bytes(100, _byte(name[0])));
    }
    // Entry slots are 72 bytes. Block 0's slots follow the 40-byte header, and block 1's follow
    // its 12-byte head (8-byte link, 4-byte count). Example: Place(0, 2) = 40 + 144 = 184.
    _qword Place(_dword block, _dword index) const {
        return (block == 0 ? 40 : mBlock1 + 12) + _qword(index) * 72;
    }
};

using Edit = std::function<void(const Fixture&, std::vector<_byte>&)>;

// Decodes the entry at file offset place, lets edit change its fields, and encodes it back over
// the same bytes. position is the slot's byte offset within its block (index × 72) and is given to
// both codecs.
void PatchIn(std::vector<_byte>& bytes, _qword place, _dword position, const std::function<void(ArchiveEntry&)>& edit) {
    ArchiveEntry e = DecodeEntry(bytes.data() + place, position);
    edit(e);
    EncodeEntry(e, position, bytes.data() + place);
}

// One kind of damage. mOpens says whether Open must succeed, mLog gives text the trace must
// contain, and mLost lists resources that must not open while the other fixture resources stay
// readable.
struct Case {
    const char* mName;
    Edit mEdit;
    bool mOpens;
    const char* mLog;         // expected in the trace, or null
    std::vector<String> mLost; // resources the open must skip
};

std::vector<Case> Cases() {
    // Cuts the file to n bytes. The cut points fall in successive header fields (token, version,
    // reserved, next link at 28, count at 36) and then inside block 0, so each cut gives its own
    // read error.
    auto truncate = [](size_t n) { return [n](const Fixture&, std::vector<_byte>& b) { b.resize(n); }; };
    return {
        {"cut in the token", truncate(5), false, "[RM] Can't read file token: ", {}},
        {"cut in the version", truncate(10), false, "[RM] Read version failed: ", {}},
        {"cut in the reserved bytes", truncate(20), false, "[RM] Read reserved failed: ", {}},
        {"cut in the next offset", truncate(30), false, "[RM] Read next item offset failed: ", {}},
        {"cut in the count", truncate(38), false, "[RM] Read max file item count failed: ", {}},
        {"cut in the first block", truncate(100), false, "[RM] Item block out of file: ", {}},
        {"wrong tag", [](const Fixture&, auto& b) { b[0] = 'X'; }, false, "[RM] Magic error: ", {}},
        {"format 2", [](const Fixture&, auto& b) { b[4] = 2; }, false, "[RM] Magic error: ", {}},
        {"first count overflowing its byte size",
         [](const Fixture&, auto& b) { StoreDword(b.data() + 36, 0xFFFFFFFFu); }, false,
         "[RM] Item block out of file: ", {}},
        {"chain looping onto itself",
         [](const Fixture& f, auto& b) { StoreQword(b.data() + f.mBlock1, f.mBlock1); }, true, nullptr, {}},
        {"chain looping back into the header",
         [](const Fixture& f, auto& b) { StoreQword(b.data() + f.mBlock1, 28); }, true,
         "[RM] Broken item block chain at 0x1c", {}},
        {"chain pointing past the end",
         [](const Fixture&, auto& b) { StoreQword(b.data() + 28, 0xFFFFFFFFFFFFFFF0ull); }, true,
         "[RM] Broken item block chain at 0xfffffffffffffff0", {u"e"}},
        {"block count overflowing its byte size",
         [](const Fixture& f, auto& b) { StoreDword(b.data() + f.mBlock1 + 8, 0x7FFFFFFFu); }, true,
         "[RM] Broken item block chain at ", {u"e"}},
        {"chunk past the end",
         [](const Fixture& f, auto& b) {
             // c's slot (position 144) gets a chunk far past the end. The log prints the offset,
             // the length 0x74 = 116 and the position 0x90 = 144.
             PatchIn(b, f.Place(0, 2), 144, [](ArchiveEntry& e) { e.mChunkOffset = 0x7FFFFF00u; });
         },
         true, "[RM] Invalid chunk 0x7fffff00 - 0x74, offset 0x90", {u"c"}},
        {"data length past its chunk",
         [](const Fixture& f, auto& b) {
             // a's data length runs past its 116-byte chunk, so only a is dropped.
             PatchIn(b, f.Place(0, 0), 0, [](ArchiveEntry& e) { e.mDataLength = 0xFFFFFFF0u; });
         },
         true, "[RM] Invalid chunk ", {u"a"}},
        {"chunk overlapping another live chunk",
         [](const Fixture& f, auto& b) {
             // d's chunk is moved 50 bytes into a's chunk, keeping the 16-byte header gap (66 = 50
             // + 16). d is the one dropped and a still reads whole.
             const _dword aOffset = DecodeEntry(b.data() + f.Place(0, 0), 0).mChunkOffset;
             PatchIn(b, f.Place(0, 3), 216, [&](ArchiveEntry& e) {
                 e.mChunkOffset = aOffset + 50;
                 e.mDataOffset = aOffset + 66;
             });
         },
         true, "[RM] Invalid chunk ", {u"d"}},
        {"chunk overlapping the entry block",
         [](const Fixture& f, auto& b) {
             // a's chunk is placed at 100, inside block 0's entry table (40 to 40 + 4 × 72 = 328).
             PatchIn(b, f.Place(0, 0), 0, [](ArchiveEntry& e) {
                 e.mChunkOffset = 100;
                 e.mDataOffset = 116;
             });
         },
         true, "[RM] Invalid chunk 0x64", {u"a"}},
        {"live entry without a chunk",
         [](const Fixture& f, auto& b) {
             // A live d with chunk offset 0 is reported as invalid chunk 0x0 and dropped.
             PatchIn(b, f.Place(0, 3), 216, [](ArchiveEntry& e) { e.mChunkOffset = 0; });
         },
         true, "[RM] Invalid chunk 0x0", {u"d"}},
        {"unknown tag",
         [](const Fixture& f, auto& b) {
             // Block 1's first slot, which holds e, gets an unknown tag. The log gives position 0
             // within its block, and only e is lost.
             PatchIn(b, f.Place(1, 0), 0, [](ArchiveEntry& e) { e.mMagicCode = 0x00585858; });
         },
         true, "[RM] Invalid magic code 0x585858, offset 0x0", {u"e"}},
        {"free chunk stretched over live chunks",
         [](const Fixture& f, auto& b) {
             // b's free chunk is stretched to 348 bytes, over c's and d's chunks. The free record
             // is rejected and no resource is lost, so later writes must not reuse that range.
             PatchIn(b, f.Place(0, 1), 72, [](ArchiveEntry& e) { e.mChunkLength = 116 * 3; });
         },
         true, "[RM] Invalid chunk ", {}},
    };
}

// For each case the checker must flag the damaged file, and both a read-only and a writable open
// must behave as the case states.
TEST(CorruptArchiveTest, EachDamagedFileOpensAsStatedAndKeepsSoundResources) {
    const Fixture fixture;
    ArchiveCheckReport report;
    ASSERT_TRUE(CheckArchive(P(fixture.mPath), report));
    // The streamed message is evaluated only when the assertion fails, so index 0 is read only
    // when problems exist.
    ASSERT_TRUE(report.mProblems.empty()) << report.mProblems[0];
    const auto valid = ReadBytes(fixture.mPath);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.mName);
        // Each case edits its own copy of the valid bytes.
        auto bytes = valid;
        c.mEdit(fixture, bytes);
        const auto path = MakeTempDir() / "bad.kod";
        WriteBytes(path, bytes);
        ASSERT_TRUE(CheckArchive(P(path), report));
        EXPECT_FALSE(report.mProblems.empty()) << "the checker misses it";

        for (bool writable : {false, true}) {
            SCOPED_TRACE(writable ? "writable" : "read-only");
            // Rewritten before each open, so each pass starts from the damaged bytes whatever the
            // previous open did to the file.
            WriteBytes(path, bytes);
            LogCapture log;
                HashArchive archive;
            ASSERT_EQ(archive.Open(P(path), writable, 0), c.mOpens);
            if (c.mLog) {
                EXPECT_TRUE(log.Traced(c.mLog)) << (log.mTrace.empty() ? "" : log.mTrace.back());
            }
            if (!c.mOpens) {
                EXPECT_TRUE(log.Errored(c.mLog) || LogChannelsSame());
                // A failed open must leave the file byte for byte as it was.
                EXPECT_EQ(ReadBytes(path), bytes);
                continue;
            }
            std::vector<std::pair<String, std::vector<_byte>>> kept;
            // Splits the fixture's resources: lost ones must not open, and the rest go into kept
            // for the read-back at the end.
            for (const auto& [name, data] : fixture.mResources) {
                bool lost = false;
                for (const String& l : c.mLost) lost = lost || l == name;
                if (lost) {
                    EXPECT_EQ(archive.OpenStream(name), nullptr) << name.ToUtf8();
                } else {
                    kept.emplace_back(name, data);
                }
            }
            if (writable) {
                // New resources of every size must land clear of what was sound.
                for (int i = 0; i < 6; ++i) {
                    // Sizes 30, 120, 210, 300, 390 and 480, named new0 to new5. A write that fails
                    // is simply not read back, but each one that succeeds must land clear of sound
                    // chunks.
                    const auto data = Bytes(size_t(30 + 90 * i), _byte(i));
                    const String name = String(u"new") + String(std::u16string(1, char16_t(u'0' + i)));
                    if (archive.Write(name, data.data(), _dword(data.size()), StreamChecksum()))
                        kept.emplace_back(name, data);
                }
                // c is deleted whether or not it survived the damage. Removing it from kept only
                // means it is not read back.
                archive.Delete(u"c");
                kept.erase(std::remove_if(kept.begin(), kept.end(), [](auto& k) { return k.first == u"c"; }),
                           kept.end());
                // Reopening read-only on the same object makes the read-back see what the writable
                // pass left in the file.
                ASSERT_TRUE(archive.Open(P(path), false, 0));
            }
            // Every entry in kept, sound originals and successful new writes alike, must read back
            // whole with ok set.
            for (const auto& [name, data] : kept) {
                bool ok = false;
                EXPECT_EQ(ReadResource(archive, name.Text(), &ok), data) << name.ToUtf8();
                EXPECT_TRUE(ok) << name.ToUtf8();
            }
        }
    }
}

// Block 1's link is pointed 1000 bytes past the end. The writable open must reset it to 0;
// otherwise a chunk appended later could cover that offset and be read as an entry block.
TEST(CorruptArchiveTest, WritableOpenCutsABrokenChainSoNewChunksNeverBecomeEntries) {
    const Fixture fixture;
    auto bytes = ReadBytes(fixture.mPath);
    StoreQword(bytes.data() + fixture.mBlock1, bytes.size() + 1000);
    WriteBytes(fixture.mPath, bytes);
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(fixture.mPath), true, 0));
    EXPECT_EQ(LoadQword(ReadBytes(fixture.mPath).data() + fixture.mBlock1), 0u);
    const auto big = Bytes(3000, 1);
    // big's chunk starts at the old end and spans 3016 bytes, which covers the old link target at
    // end + 1000.
    ASSERT_TRUE(archive.Write(u"big", big.data(), 3000, StreamChecksum()));
    ArchiveCheckReport report;
    ASSERT_TRUE(CheckArchive(P(fixture.mPath), report));
    EXPECT_TRUE(report.mProblems.empty()) << report.mProblems[0];
}

} // namespace
} // namespace kavex::test

namespace kavex::test {
namespace {

// The file with "a" live twice: b's freed chunk turned into a second record
// of a's key (holding b's old bytes).
std::filesystem::path KeyHeldTwice(const Fixture& f) {
    // Turns slot 1's free chunk into a second live record with a's key. a's fields are copied,
    // then chunk and data are pointed at b's old chunk with data after its 16-byte header, so the
    // record holds b's 100 old bytes.
    auto bytes = ReadBytes(f.mPath);
    const ArchiveEntry a = DecodeEntry(bytes.data() + f.Place(0, 0), 0);
    PatchIn(bytes, f.Place(0, 1), 72, [&](ArchiveEntry& e) {
        const _dword offset = e.mChunkOffset, length = e.mChunkLength;
        EXPECT_NE(offset, 0u) << "b's slot holds its free chunk";
        e = a;
        e.mChunkOffset = offset;
        e.mChunkLength = length;
        e.mDataOffset = offset + 16;
        e.mDataLength = length - 16;
    });
    const auto path = MakeTempDir() / "twice.kod";
    WriteBytes(path, bytes);
    return path;
}

} // namespace

// A write must leave exactly the new value visible, even when a damaged file
// holds the key live more than once: every old record goes.
TEST(CorruptArchiveTest, WriteOverAKeyHeldTwiceLeavesOnlyTheNewValue) {
    // The checker must report the duplicate first. The write must then remove both of a's records,
    // so enumeration counts a, c, d and e once each, both while open and after reopening.
    const Fixture fixture;
    const auto path = KeyHeldTwice(fixture);
    ArchiveCheckReport report;
    ASSERT_TRUE(CheckArchive(P(path), report));
    ASSERT_FALSE(report.mProblems.empty());
    EXPECT_NE(report.mProblems[0].find("is live twice"), std::string::npos) << report.mProblems[0];

    const auto fresh = Bytes(40, 'n');
    {
        HashArchive archive;
        ASSERT_TRUE(archive.Open(P(path), true, 0));
        EXPECT_EQ(ReadResource(archive, u"a"), Bytes(100, 'a')) << "the first record wins";
        ASSERT_TRUE(archive.Write(u"a", fresh.data(), _dword(fresh.size()), StreamChecksum()));
        EXPECT_EQ(ReadResource(archive, u"a"), fresh);
        EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 4);
    }
    HashArchive again;
    ASSERT_TRUE(again.Open(P(path), false, 0));
    EXPECT_EQ(ReadResource(again, u"a"), fresh);
    EXPECT_EQ(again.Enumerate(nullptr, nullptr, nullptr), 4);
    ASSERT_TRUE(CheckArchive(P(path), report));
    for (const std::string& problem : report.mProblems)
        EXPECT_EQ(problem.find("live twice"), std::string::npos) << problem;
}

// The check judges by the archive's own rules: a free chunk shorter than a
// chunk header, which splitting a free chunk for a new resource leaves, is
// sound; a file the archive wrote that way checks clean.
TEST(CorruptArchiveTest, CheckAcceptsTheShortFreeChunksASplitLeaves) {
    // An 8-slot table ends at 40 + 8 × 72 = 616, where big's 116-byte chunk starts. tail's chunk
    // after it keeps the freed space from being cut off the end.
    const auto path = MakeTempDir() / "split.kod";
    ASSERT_TRUE(HashArchive::CreateFile(P(path), 8));
    HashArchive archive;
    ASSERT_TRUE(archive.Open(P(path), true, 0));
    const auto big = Bytes(100, 'b');
    const auto tail = Bytes(10, 't');
    ASSERT_TRUE(archive.Write(u"big", big.data(), 100, StreamChecksum()));
    ASSERT_TRUE(archive.Write(u"tail", tail.data(), 10, StreamChecksum()));
    ASSERT_TRUE(archive.Delete(u"big"));
    // 116 free bytes; a 95-byte resource takes 111 of them and leaves 5.
    const auto fit = Bytes(95, 'f');
    ASSERT_TRUE(archive.Write(u"fit", fit.data(), 95, StreamChecksum()));
    // The 5-byte remainder is kept as a free record although it is shorter than the 16-byte chunk
    // header.
    ASSERT_EQ(archive.FreeItems().size(), 1u);
    EXPECT_EQ(archive.EntryAt(archive.FreeItems()[0]).mChunkLength, 5u);
    ArchiveCheckReport report;
    ASSERT_TRUE(CheckArchive(P(path), report));
    EXPECT_TRUE(report.mProblems.empty()) << report.mProblems[0];
    HashArchive reopened;
    ASSERT_TRUE(reopened.Open(P(path), true, 0));
    // A writable reopen finds no damaged entries, so the short free chunk is not treated as
    // broken.
    EXPECT_EQ(reopened.DamagedEntryCount(), 0u);
    EXPECT_EQ(ReadResource(reopened, u"fit"), fit);
}

} // namespace kavex::test
