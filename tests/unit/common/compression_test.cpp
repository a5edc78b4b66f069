/*
 * Tests block compression: a buffer is packed with zlib or LZMA into a block that starts with a
 * fixed-size header, then unpacked again, either whole in a ByteBuffer or as a stream through read
 * and write callbacks. Helpers make repeatable plain data and pack it. SetStatedSize overwrites
 * the header's size field in place to build damaged blocks. The fixture sends both log channels
 * into vectors from SetUp until TearDown, so each test can search the trace for the error line of
 * the method. Source and Sink drive the stream form in uneven pieces and can fail on request.
 */
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/Compression.h"
#include "common/Log.h"

namespace kavex {
namespace {

using Bytes = std::vector<uint8_t>;

// The fixed seed gives the same bytes on every run, so a failing size can be reproduced; each byte
// keeps the low 8 bits of one 32-bit draw.
Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data(n);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    return data;
}

// Text-like data that compresses well but not trivially.
Bytes Text(size_t n) {
    static const char* kWords[] = {"launcher ", "window ", "frame ", "digest ", "block ", "\r\n", "stage ", "page "};
    // The seed never changes, so shorter outputs are prefixes of longer ones: Text(100) equals the
    // first 100 bytes of Text(2000).
    std::mt19937 random(42);
    Bytes data;
    while (data.size() < n) {
        // The modulus must match the eight entries of kWords, or the index runs past the array.
        const char* word = kWords[random() % 8];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    // The last word may overrun n; cutting it off makes the length exactly n.
    data.resize(n);
    return data;
}

Bytes Contents(const ByteBuffer& buffer) { return Bytes(buffer.Data(), buffer.Data() + buffer.Size()); }

// A failing ASSERT_TRUE here returns only from Fill, not from the calling test, which then goes on
// with whatever the buffer holds.
void Fill(ByteBuffer& buffer, const Bytes& bytes) { ASSERT_TRUE(buffer.Attach(bytes.data(), bytes.size(), true)); }

// This helper uses EXPECT_TRUE because gtest's ASSERT macros can only be used in functions that
// return void; the result of Attach is not checked.
Bytes Packed(const Bytes& plain, bool lzma) {
    ByteBuffer buffer;
    buffer.Attach(plain.data(), plain.size(), true);
    EXPECT_TRUE(CompressBuffer(buffer, lzma));
    return Contents(buffer);
}

// Writes the size little-endian into four bytes: 50001 (0xC351) becomes 51 C3 00 00, starting at
// _BLOCK_SIZE_OFFSET.
void SetStatedSize(Bytes& block, uint32_t size) {
    for (int i = 0; i < 4; ++i) block[_BLOCK_SIZE_OFFSET + i] = static_cast<uint8_t>(size >> (8 * i));
}

// Collects both log channels so tests can see the error lines.
class CompressionTest : public ::testing::Test {
protected:
    // Each sink carries a pointer to its own vector as context, and Collect gets that pointer back
    // to know where to append.
    void SetUp() override { SetLogSinks(LogSink{&Collect, &mTrace}, LogSink{&Collect, &mError}); }
    // Empty sinks are set back, so no later log line is written into the vectors of a fixture that
    // has been destroyed.
    void TearDown() override { SetLogSinks(LogSink(), LogSink()); }

    static void Collect(const char16_t* text, void* context, bool) {
        static_cast<std::vector<std::string>*>(context)->push_back(String(text).ToUtf8());
    }
    // This is a substring match, so a test can look for an error prefix without knowing the
    // numeric code that follows it.
    bool Logged(const std::string& line) const {
        return std::any_of(mTrace.begin(), mTrace.end(),
                           [&](const std::string& l) { return l.find(line) != std::string::npos; });
    }

    std::vector<std::string> mTrace;
    std::vector<std::string> mError;
};

TEST_F(CompressionTest, BufferRoundTrips) {
    // The inputs are: empty, one byte, text that compresses well, random bytes that hardly
    // compress, 1 MiB of zeros, and a larger text.
    const Bytes inputs[] = {Bytes(), Bytes{'x'}, Text(5000), Random(100000, 1), Bytes(1 << 20, 0), Text(300000)};
    for (bool lzma : {false, true}) {
        for (const Bytes& plain : inputs) {
            ByteBuffer buffer;
            Fill(buffer, plain);
            buffer.SetName(u"pack.bin");
            ASSERT_TRUE(CompressBuffer(buffer, lzma)) << plain.size();
            ASSERT_GE(buffer.Size(), _BLOCK_HEADER_SIZE);
            EXPECT_EQ(buffer.Name(), String(u"pack.bin"));

            BlockHeader header;
            ASSERT_TRUE(ReadBlockHeader(buffer.Data(), buffer.Size(), header));
            EXPECT_EQ(header.mSize, plain.size());
            EXPECT_EQ(header.mMethod, lzma ? BlockMethod::Lzma : BlockMethod::Zlib);
            // Bytes 8 to 15 of the block are compared as a whole, once per method.
            const Bytes methodField(buffer.Data() + 8, buffer.Data() + 16);
            if (lzma) {
                // lc 3, lp 0, pb 2 and a 16 MiB dictionary, then three zero bytes.
                EXPECT_EQ(methodField, (Bytes{0x5D, 0x00, 0x00, 0x00, 0x01, 0, 0, 0}));
            } else {
                EXPECT_EQ(methodField, (Bytes{0xD4, 0xD4, 0xC2, 0xC3, 0xE1, 0xCE, 0xCB, 0xC2}));
            }
            if (plain.size() > 1000) {
                // An overhead bound for larger inputs: a 3000-byte input must give a block smaller
                // than 3000 + 1000 + 128 = 4128 bytes.
                EXPECT_LT(buffer.Size(), plain.size() + plain.size() / 3 + 128);
            }

            ASSERT_TRUE(DecompressBuffer(buffer)) << plain.size();
            EXPECT_EQ(Contents(buffer), plain);
            EXPECT_EQ(buffer.Name(), String(u"pack.bin"));
        }
    }
    // No round trip may write any trace line.
    EXPECT_TRUE(mTrace.empty());
}

TEST_F(CompressionTest, MarkerDecidesWhatIsABlock) {
    // An already compressed buffer is not compressed again.
    const Bytes block = Packed(Text(2000), false);
    ByteBuffer buffer;
    Fill(buffer, block);
    // LZMA is asked for, yet the zlib block is left as it is and the call still reports success.
    EXPECT_TRUE(CompressBuffer(buffer, true));
    EXPECT_EQ(Contents(buffer), block);

    // Plain data passes through decompression untouched.
    const Bytes plain = Text(100);
    // Attach replaces what the buffer held before, so the same buffer can be used again.
    Fill(buffer, plain);
    EXPECT_TRUE(DecompressBuffer(buffer));
    EXPECT_EQ(Contents(buffer), plain);

    // Byte 15 alone picks the method: LZMA only for 0.
    Bytes lzma = Packed(Text(2000), true);
    EXPECT_EQ(lzma[_BLOCK_METHOD_BYTE], 0);
    BlockHeader header;
    // Any nonzero value reads as zlib, even though the payload is still LZMA; reading the header
    // never looks at the payload.
    lzma[_BLOCK_METHOD_BYTE] = 1;
    ASSERT_TRUE(ReadBlockHeader(lzma.data(), lzma.size(), header));
    EXPECT_EQ(header.mMethod, BlockMethod::Zlib);
}

// Every damaged block fails with the error line of its method and leaves the
// buffer exactly as it was.
TEST_F(CompressionTest, DamagedBlocksFailAndKeepTheBuffer) {
    // With 50000 plain bytes, the stated sizes 50001 and 49999 are exactly one off.
    const Bytes plain = Text(50000);
    const Bytes zlib = Packed(plain, false);
    const Bytes lzma = Packed(plain, true);
    struct Case {
        const char* name;
        bool lzma;
        void (*damage)(Bytes&);
    };
    const Case cases[] = {
        {"header cut short", false, [](Bytes& b) { b.resize(12); }},
        {"header cut short", true, [](Bytes& b) { b.resize(19); }},
        {"stated size one too big", false, [](Bytes& b) { SetStatedSize(b, 50001); }},
        {"stated size one too big", true, [](Bytes& b) { SetStatedSize(b, 50001); }},
        {"stated size one too small", false, [](Bytes& b) { SetStatedSize(b, 49999); }},
        {"stated size one too small", true, [](Bytes& b) { SetStatedSize(b, 49999); }},
        {"stated size huge", false, [](Bytes& b) { SetStatedSize(b, 0xFFFFFFFF); }},
        {"stated size huge", true, [](Bytes& b) { SetStatedSize(b, 0x7FFFFFF0); }},
        {"stated size zero", false, [](Bytes& b) { SetStatedSize(b, 0); }},
        {"stated size but no payload", false, [](Bytes& b) { b.resize(_BLOCK_HEADER_SIZE); }},
        {"stream truncated", false, [](Bytes& b) { b.resize(b.size() / 2); }},
        {"stream truncated", true, [](Bytes& b) { b.resize(b.size() / 2); }},
        {"payload overwritten", false, [](Bytes& b) { std::fill(b.begin() + 40, b.begin() + 200, 0xAA); }},
        {"payload overwritten", true, [](Bytes& b) { std::fill(b.begin() + 40, b.begin() + 200, 0xAA); }},
        {"property byte out of range", true, [](Bytes& b) { b[_BLOCK_METHOD_OFFSET] = 225; }},
        {"lc + lp above 4", true, [](Bytes& b) { b[_BLOCK_METHOD_OFFSET] = 4 + 9 * 1; }},
    };
    for (const Case& c : cases) {
        // Each case copies the intact block, so no damage carries over into the next case.
        Bytes damaged = c.lzma ? lzma : zlib;
        c.damage(damaged);
        ByteBuffer buffer;
        Fill(buffer, damaged);
        // The trace is cleared so that Logged sees only the lines of this case.
        mTrace.clear();
        EXPECT_FALSE(DecompressBuffer(buffer)) << c.name << (c.lzma ? " (lzma)" : " (zlib)");
        // A failed decompression must leave every byte of the input in place.
        EXPECT_EQ(Contents(buffer), damaged) << c.name;
        EXPECT_TRUE(Logged(c.lzma ? "[FG] Decompress(7z) Error Code : " : "[FG] Decompress(Zip) Error Code : "))
            << c.name << (c.lzma ? " (lzma)" : " (zlib)");
    }
}

TEST_F(CompressionTest, StatedSizeBoundFollowsThePayload) {
    // The most compressible input there is still fits the bound, so the
    // bound never refuses a block this code wrote.
    const Bytes zeros(32u << 20, 0);
    for (bool lzma : {false, true}) {
        ByteBuffer buffer;
        Fill(buffer, zeros);
        ASSERT_TRUE(CompressBuffer(buffer, lzma));
        const _qword payload = buffer.Size() - _BLOCK_HEADER_SIZE;
        // BlockSizeLimit gives the largest stated size allowed for a payload of this length; a
        // block this code wrote must never go past it.
        EXPECT_LE(zeros.size(), BlockSizeLimit(lzma ? BlockMethod::Lzma : BlockMethod::Zlib, payload));
        ASSERT_TRUE(DecompressBuffer(buffer));
        EXPECT_EQ(buffer.Size(), zeros.size());
    }
}

// Stream form: reads in uneven pieces from a byte vector and records writes.
struct Source {
    Bytes data;
    size_t position = 0;
    size_t piece = 7000;
    bool failAtEnd = false;
    // Each read hands over at most the smallest of the request, the piece size and what is left;
    // at the end it returns true with zero bytes, unless failAtEnd is set.
    static bool Read(void* context, void* out, _dword size, _dword* got) {
        auto* self = static_cast<Source*>(context);
        const size_t n = std::min({static_cast<size_t>(size), self->piece, self->data.size() - self->position});
        // failAtEnd turns the end of the data into a read failure, the way a broken source would
        // behave.
        if (n == 0 && self->failAtEnd) return false;
        std::memcpy(out, self->data.data() + self->position, n);
        self->position += n;
        *got = static_cast<_dword>(n);
        return true;
    }
};

struct Sink {
    Bytes data;
    size_t largestWrite = 0;
    size_t failAfter = SIZE_MAX;
    static bool Write(void* context, const void* bytes, _dword size) {
        auto* self = static_cast<Sink*>(context);
        // A write that would go past failAfter is refused as a whole, so the data never grows
        // beyond failAfter bytes.
        if (self->data.size() + size > self->failAfter) return false;
        const auto* p = static_cast<const uint8_t*>(bytes);
        self->data.insert(self->data.end(), p, p + size);
        // Tracks the largest single write, which the chunked test compares with
        // _BLOCK_STREAM_CHUNK.
        self->largestWrite = std::max<size_t>(self->largestWrite, size);
        return true;
    }
};

// A block of nothing may stop right after its header: the buffer and the
// stream form both give the empty result, with no error line.
TEST_F(CompressionTest, HeaderOnlyBlockIsEmpty) {
    for (bool lzma : {false, true}) {
        SCOPED_TRACE(lzma ? "lzma" : "zlib");
        Bytes block = Packed(Bytes(), lzma);
        // Everything after the header is cut off; the stated size is 0 because the plain input was
        // empty.
        block.resize(_BLOCK_HEADER_SIZE);
        ByteBuffer buffer;
        Fill(buffer, block);
        EXPECT_TRUE(DecompressBuffer(buffer));
        EXPECT_EQ(buffer.Size(), 0u);
        // A piece size of 1 makes the stream form read even the header one byte at a time.
        for (size_t piece : {size_t(1), size_t(7000)}) {
            Source source{block};
            source.piece = piece;
            Sink sink;
            EXPECT_TRUE(DecompressStream(Source::Read, &source, Sink::Write, &sink));
            EXPECT_TRUE(sink.data.empty());
        }
    }
    EXPECT_TRUE(mTrace.empty());
}

TEST_F(CompressionTest, StreamRoundTripsInChunks) {
    const Bytes inputs[] = {Bytes(), Text(10), Text(1 << 20), Random(200000, 5)};
    for (bool lzma : {false, true}) {
        for (const Bytes& plain : inputs) {
            // Three piece sizes: 1 MiB, 7000, and 1 byte.
            for (size_t piece : {size_t(1) << 20, size_t(7000), size_t(1)}) {
                if (piece == 1 && plain.size() > 100000) continue; // byte-wise reads of large data prove nothing more
                Source source{Packed(plain, lzma)};
                source.piece = piece;
                Sink sink;
                ASSERT_TRUE(DecompressStream(Source::Read, &source, Sink::Write, &sink))
                    << plain.size() << " piece " << piece << (lzma ? " lzma" : " zlib");
                EXPECT_EQ(sink.data, plain);
                // The decoder must pass its output on in writes no larger than
                // _BLOCK_STREAM_CHUNK, whatever the size of the reads.
                EXPECT_LE(sink.largestWrite, _BLOCK_STREAM_CHUNK);
            }
        }
    }
    EXPECT_TRUE(mTrace.empty());
}

TEST_F(CompressionTest, StreamFailures) {
    const Bytes plain = Text(300000);
    for (bool lzma : {false, true}) {
        const Bytes block = Packed(plain, lzma);
        const char* line = lzma ? "[FG] Decompress(7z) Error Code : " : "[FG] Decompress(Zip) Error Code : ";
        {
            SCOPED_TRACE("truncated");
            // Keeps two thirds of the block, so the stream ends partway through the payload.
            Source source{Bytes(block.begin(), block.begin() + block.size() * 2 / 3)};
            Sink sink;
            mTrace.clear();
            EXPECT_FALSE(DecompressStream(Source::Read, &source, Sink::Write, &sink));
            EXPECT_TRUE(Logged(line));
        }
        {
            SCOPED_TRACE("stated size wrong");
            Bytes damaged = block;
            // The stated size is one below the real output size.
            SetStatedSize(damaged, static_cast<uint32_t>(plain.size() - 1));
            Source source{damaged};
            Sink sink;
            mTrace.clear();
            EXPECT_FALSE(DecompressStream(Source::Read, &source, Sink::Write, &sink));
            EXPECT_TRUE(Logged(line));
        }
        {
            SCOPED_TRACE("header only partly there");
            // Only 10 bytes arrive, so the header is never complete; no log line is checked in
            // this case.
            Source source{Bytes(block.begin(), block.begin() + 10)};
            Sink sink;
            EXPECT_FALSE(DecompressStream(Source::Read, &source, Sink::Write, &sink));
        }
        {
            SCOPED_TRACE("read error");
            Source source{Bytes(block.begin(), block.begin() + block.size() / 2)};
            source.failAtEnd = true;
            Sink sink;
            EXPECT_FALSE(DecompressStream(Source::Read, &source, Sink::Write, &sink));
        }
        {
            SCOPED_TRACE("write error");
            Source source{block};
            Sink sink;
            // 300000 plain bytes are to be written, and the sink refuses any write that would take
            // it past 100000.
            sink.failAfter = 100000;
            EXPECT_FALSE(DecompressStream(Source::Read, &source, Sink::Write, &sink));
            EXPECT_LE(sink.data.size(), 100000u);
        }
    }
    {
        SCOPED_TRACE("not a block");
        // Plain text has no block header; the stream form rejects it, while DecompressBuffer
        // passes plain data through unchanged.
        Source source{Text(1000)};
        Sink sink;
        EXPECT_FALSE(DecompressStream(Source::Read, &source, Sink::Write, &sink));
        EXPECT_TRUE(sink.data.empty());
    }
}

// The decoder sets up the dictionary the header states, cut to the stated
// output size; beyond _BLOCK_LZMA_MAX_DICTIONARY the block is refused with
// LZMA_MEMLIMIT_ERROR before anything is allocated or written, in both forms.
TEST_F(CompressionTest, LzmaDictionaryIsCapped) {
    // Random data keeps the payload large, so the buffer form's stated-size
    // bound lets stated sizes above the cap through to the dictionary check.
    const Bytes plain = Random(200000, 9);
    const Bytes block = Packed(plain, true);
    // The bound for this payload length decides below which cases also run through the buffer
    // form.
    const _qword bufferLimit = BlockSizeLimit(BlockMethod::Lzma, block.size() - _BLOCK_HEADER_SIZE);
    // Twice the cap leaves room for the stated sizes of cap + 4096 to get past the buffer bound.
    ASSERT_GT(bufferLimit, 2 * _qword(_BLOCK_LZMA_MAX_DICTIONARY));
    // The refusal line ends with liblzma's memory-limit code.
    const std::string refused = "[FG] Decompress(7z) Error Code : " + std::to_string(LZMA_MEMLIMIT_ERROR);
    struct Case {
        const char* name;
        uint32_t dictionary;
        uint32_t statedSize; // 0: keep the real size
        bool decodes;        // else fails; with `refused` when the dictionary is too large
        bool tooLarge;
    };
    const Case cases[] = {
        {"4 GiB stated, output small", 0xFFFFFFFF, 0, true, false},
        {"4 GiB stated and claimed output", 0xFFFFFFFF, 0xFFFFFFF0, false, true},
        {"one byte above the cap", _BLOCK_LZMA_MAX_DICTIONARY + 1, _BLOCK_LZMA_MAX_DICTIONARY + 4096, false, true},
        {"exactly the cap", _BLOCK_LZMA_MAX_DICTIONARY, _BLOCK_LZMA_MAX_DICTIONARY + 4096, false, false},
        {"claimed output above the cap, dictionary small", 1u << 16, _BLOCK_LZMA_MAX_DICTIONARY + 4096, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = block;
        for (int i = 0; i < 4; ++i) {
            // The dictionary size is written little-endian into the four bytes that follow the
            // properties byte.
            damaged[_BLOCK_METHOD_OFFSET + 1 + i] = static_cast<uint8_t>(c.dictionary >> (8 * i));
        }
        if (c.statedSize != 0) SetStatedSize(damaged, c.statedSize);
        // The buffer form refuses stated sizes past its bound before it looks
        // at the dictionary.
        if (c.statedSize <= bufferLimit) {
            ByteBuffer buffer;
            Fill(buffer, damaged);
            mTrace.clear();
            EXPECT_EQ(DecompressBuffer(buffer), c.decodes);
            EXPECT_EQ(Contents(buffer), c.decodes ? plain : damaged);
            // The "exactly the cap" case fails too, but not with the memory-limit code, because
            // its dictionary is still allowed.
            EXPECT_EQ(Logged(refused), c.tooLarge);
        }

        Source source{damaged};
        Sink sink;
        mTrace.clear();
        EXPECT_EQ(DecompressStream(Source::Read, &source, Sink::Write, &sink), c.decodes);
        EXPECT_EQ(Logged(refused), c.tooLarge);
        if (c.decodes) {
            EXPECT_EQ(sink.data, plain);
        }
        // A refused block must fail before the sink gets any byte at all.
        if (c.tooLarge) {
            EXPECT_TRUE(sink.data.empty());
        }
    }
}

} // namespace
} // namespace kavex
