/*
 * Unit tests for the raw heap calls, the reference-counted shared blocks and ByteBuffer. The
 * fixture sends both log channels into one Capture. Tests can then assert which failures are
 * reported and which stay silent. The death test runs in a child process whose address space is
 * capped, so a large request really fails. Shared-block tests read the 8-byte header that sits
 * just before the returned pointer, and ByteBuffer tests follow ownership and the read cursor
 * through Allocate, Attach, Append, Resize and a move.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/Memory.h"

namespace kavex {
namespace {

// Collects every line a log sink writes; the context pointer registered with the sink is the
// Capture itself, which Write casts back, and the trailing bool is ignored.
struct Capture {
    std::vector<std::u16string> lines;
    static void Write(const char16_t* text, void* context, bool) {
        static_cast<Capture*>(context)->lines.emplace_back(text);
    }
};

// Routes both channels into one capture and restores the log state afterwards.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSinks(LogSink{&Capture::Write, &mLog}, LogSink{&Capture::Write, &mLog});
        // Keeps timestamps out of the captured lines so they hold only the message text.
        SetLogTimeStamps(false);
    }
    void TearDown() override {
        // Default sinks detach the capture before mLog is destroyed with the fixture; otherwise
        // the sinks would keep pointing at a dead object.
        SetLogSinks(LogSink(), LogSink());
        SetLogTimeStamps(true);
    }
    Capture mLog;
};

TEST_F(MemoryTest, HeapRefusesBadSizesSilently) {
    // Zero and oversized requests give null without any log line, unlike the exhausted heap in the
    // death test, which reports.
    EXPECT_EQ(HeapAllocate(0), nullptr);
    EXPECT_EQ(HeapAllocate(0x7FFFFFFF), nullptr);
    EXPECT_EQ(HeapAllocate(size_t(-1)), nullptr);
    EXPECT_TRUE(mLog.lines.empty());
    void* block = HeapAllocate(16);
    ASSERT_NE(block, nullptr);
    // Writes every one of the 16 bytes, so a block shorter than requested would be written past
    // its end.
    std::memset(block, 0xAB, 16);
    HeapFree(block);
    HeapFree(nullptr);
}

#if !defined(__SANITIZE_ADDRESS__)
// Runs in the death-test child, which caps its address space so the heap
// really fails; the reports go to the debugger output (standard error).
void AllocateBeyondTheAddressSpace() {
    // 256u << 20 is 268435456 bytes (256 MiB), far below the 0x70000000 request (about 1.75 GiB),
    // so the size passes the heap's own limit and the system allocation itself fails.
    rlimit limit {256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
    // Exit code 0 means null came back; EXPECT_EXIT checks this code and the standard error text
    // together.
    std::exit(HeapAllocate(0x70000000) == nullptr ? 0 : 1);
}

TEST(MemoryDeathTest, ExhaustedHeapReportsOutOfMemoryAndGivesNull) {
    // The out-of-memory report and the assertion report are separate writes, so the pattern lets
    // any text, newlines included, lie between them.
    EXPECT_EXIT(AllocateBeyondTheAddressSpace(), ::testing::ExitedWithCode(0),
                "\\[KL\\] Out of memory(.|\n)*Assertion Failed : pointer != _null");
}
#endif

TEST_F(MemoryTest, SharedBlockCountsAndFrees) {
    const char initial[] = "shared";
    // sizeof(initial) is 7 and includes the terminator, so the copied bytes form a C string for
    // EXPECT_STREQ.
    void* block = SharedBlockCreate(sizeof(initial), initial);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(static_cast<const char*>(block), "shared");
    // The header is the two words just before the user pointer: word 0 is the marker, word 1 the
    // reference count, which starts at 1.
    const auto* header = reinterpret_cast<const _dword*>(static_cast<const _byte*>(block) - 8);
    EXPECT_EQ(header[0], 0x4642544Eu);
    EXPECT_EQ(header[1], 1u);

    // Count trace: 1 after create, 2 after AddRef, 1 after the first Release (false, block kept),
    // 0 after the second (true, block freed).
    SharedBlockAddRef(block);
    EXPECT_EQ(SharedBlockCount(block), 2u);
    EXPECT_FALSE(SharedBlockRelease(block));
    EXPECT_EQ(SharedBlockCount(block), 1u);
    EXPECT_TRUE(SharedBlockRelease(block)); // freed here
    // Release reports true when nothing is left to free, which a null pointer also satisfies.
    EXPECT_TRUE(SharedBlockRelease(nullptr));
    EXPECT_TRUE(mLog.lines.empty());

    EXPECT_EQ(SharedBlockCreate(0), nullptr);
    EXPECT_EQ(SharedBlockCreate(0x7FFFFFFF), nullptr);
}

// Fake reproduces the header layout: two words, then the payload at offset 8, so passing
// fake.bytes makes marker and count look like a real header.
TEST_F(MemoryTest, DamagedSharedBlockIsReportedAndLeftAlone) {
    struct Fake {
        _dword marker;
        _dword count;
        char bytes[8];
    };
    struct Case {
        _dword marker;
        _dword count;
        const char16_t* assertion;
    } cases[] = {
        {0x12345678, 1, u"( (_dword*) realbuffer )[0] == 0x4642544E"},
        {0x4642544E, 0, u"( (_dword*) realbuffer )[1] >= 1"},
    };
    // One case has a wrong marker and one a zero count; each must trip its own assertion.
    for (const Case& c : cases) {
        mLog.lines.clear();
        Fake fake {c.marker, c.count, {}};
        // A damaged header makes Release return false, so the caller does not treat the block as
        // gone; neither call writes to the header.
        EXPECT_FALSE(SharedBlockRelease(fake.bytes));
        SharedBlockAddRef(fake.bytes);
        EXPECT_EQ(fake.marker, c.marker);
        EXPECT_EQ(fake.count, c.count);
        ASSERT_EQ(mLog.lines.size(), 2u); // one report from each call
        // Only the first report, from Release, is checked for the assertion text.
        EXPECT_NE(mLog.lines[0].find(std::u16string(u"Assertion Failed : ") + c.assertion), std::u16string::npos);
    }
}

// Copies exactly Size() bytes from Data(), so embedded zeros, such as Resize's padding, stay in
// the result.
std::string Bytes(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

TEST_F(MemoryTest, ByteBufferAllocateAttachAndRead) {
    ByteBuffer buffer;
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Remaining(), 0u);
    // A fresh buffer owns the block and its cursor is at 0, so all 4 bytes remain.
    ASSERT_TRUE(buffer.Allocate(4));
    EXPECT_TRUE(buffer.Owns());
    EXPECT_EQ(buffer.Remaining(), 4u);

    char text[] = "borrowed";
    // Attach with false borrows the caller's bytes, and Data is the same pointer; with true the
    // bytes are copied into an owned block, so Data differs.
    ASSERT_TRUE(buffer.Attach(text, 8, false));
    EXPECT_FALSE(buffer.Owns());
    EXPECT_EQ(buffer.Data(), reinterpret_cast<_byte*>(text));
    ASSERT_TRUE(buffer.Attach(text, 8, true));
    EXPECT_TRUE(buffer.Owns());
    EXPECT_NE(buffer.Data(), reinterpret_cast<_byte*>(text));
    EXPECT_EQ(Bytes(buffer), "borrowed");

    char part[4];
    // Read copies and advances the cursor; a request for 6 bytes with 5 left fails whole and
    // leaves the cursor at 3.
    EXPECT_TRUE(buffer.Read(part, 3));
    EXPECT_EQ(std::string(part, 3), "bor");
    EXPECT_EQ(buffer.CursorOffset(), 3u);
    EXPECT_FALSE(buffer.Read(part, 6)); // only 5 remain
    EXPECT_EQ(buffer.CursorOffset(), 3u);

    // The cursor may stand at the size, 8, but not beyond it; the refused SetCursor(9) keeps 8.
    EXPECT_TRUE(buffer.SetCursor(8));
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_FALSE(buffer.SetCursor(9));
    EXPECT_EQ(buffer.CursorOffset(), 8u);

    EXPECT_FALSE(buffer.Attach(nullptr, 3, true)); // refused, contents kept
    EXPECT_EQ(Bytes(buffer), "borrowed");

    buffer.SetName(String(u"config.lua"));
    // Clear empties the data but keeps the name.
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Name(), String(u"config.lua"));
}

TEST_F(MemoryTest, ByteBufferAppendAndResizeKeepTheCursor) {
    char text[] = "abcdef";
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.Attach(text, 6, false));
    ASSERT_TRUE(buffer.SetCursor(4));

    // Appending to borrowed bytes copies them into an owned block.
    ASSERT_TRUE(buffer.Append("gh", 2));
    EXPECT_TRUE(buffer.Owns());
    EXPECT_EQ(Bytes(buffer), "abcdefgh");
    // The borrowed array is left as it was, so the append works on the owned copy.
    EXPECT_EQ(std::string(text), "abcdef");
    EXPECT_EQ(buffer.CursorOffset(), 4u);

    // Growing to 10 pads with two zero bytes and keeps the cursor at 4; shrinking to 3 pulls the
    // cursor back to the new size, so Remaining is 0.
    ASSERT_TRUE(buffer.Resize(10));
    EXPECT_EQ(Bytes(buffer), std::string("abcdefgh\0\0", 10));
    EXPECT_EQ(buffer.CursorOffset(), 4u);
    ASSERT_TRUE(buffer.Resize(3));
    EXPECT_EQ(Bytes(buffer), "abc");
    EXPECT_EQ(buffer.CursorOffset(), 3u);
    EXPECT_EQ(buffer.Remaining(), 0u);

    // A size beyond the heap's limit is refused and changes nothing.
    EXPECT_FALSE(buffer.Append("x", 0x7FFFFFFE));
    EXPECT_EQ(Bytes(buffer), "abc");

    // The moved-from buffer is left empty with a null data pointer.
    ByteBuffer moved(std::move(buffer));
    EXPECT_EQ(Bytes(moved), "abc");
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
}

} // namespace
} // namespace kavex
