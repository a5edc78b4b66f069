// Window regions read from RGNDATA bytes, well formed and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "launcher/windows/RegionData.h"

namespace kavex::test {
namespace {

using ui::RECT;

// Writes a 32-byte header (header size, type, count, list size and four unused bound values), then
// four values per rectangle, each as 32 bits with the least significant byte first.
std::vector<uint8_t> RegionBytes(uint32_t headerSize, uint32_t type, uint32_t count, uint32_t listSize,
                                 const std::vector<RECT>& rects) {
    std::vector<uint8_t> bytes;
    auto put = [&bytes](int32_t value) {
        const uint32_t v = uint32_t(value);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(v >> shift));
    };
    put(int32_t(headerSize));
    put(int32_t(type));
    put(int32_t(count));
    put(int32_t(listSize));
    for (int i = 0; i < 4; ++i) put(0); // bounds: not used
    for (const RECT& r : rects) {
        put(r.left);
        put(r.top);
        put(r.right);
        put(r.bottom);
    }
    return bytes;
}

TEST(RegionDataTest, ReadsTheRectanglesOfAWellFormedRegion) {
    const std::vector<RECT> rects{{0, 2, 100, 3}, {1, 3, 99, 80}, {-5, 80, 20, 90}};
    // 48 is 3 rectangles of 16 bytes each; a list size of 0 is also accepted.
    for (uint32_t listSize : {48u, 0u}) {
        auto bytes = RegionBytes(32, 1, 3, listSize, rects);
        std::vector<RECT> parsed;
        ASSERT_TRUE(parseRegionData(bytes.data(), bytes.size(), parsed)) << listSize;
        EXPECT_EQ(rects, parsed);
    }
    // Trailing bytes after the list are harmless; empty rectangles are skipped.
    auto bytes = RegionBytes(32, 1, 2, 32, {{0, 0, 0, 10}, {0, 0, 10, 10}});
    bytes.resize(bytes.size() + 7);
    std::vector<RECT> parsed;
    ASSERT_TRUE(parseRegionData(bytes.data(), bytes.size(), parsed));
    EXPECT_EQ((std::vector<RECT>{{0, 0, 10, 10}}), parsed);
}

TEST(RegionDataTest, RefusesBytesWhoseCountsDisagreeWithTheirSize) {
    const std::vector<RECT> two{{0, 0, 10, 10}, {0, 10, 20, 20}};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"count beyond the bytes", RegionBytes(32, 1, 3, 0, two)},
        {"count that wraps 32 bits", RegionBytes(32, 1, 0x10000001u, 0, two)},
        {"list size not matching the count", RegionBytes(32, 1, 2, 16, two)},
        {"list size larger than the bytes", RegionBytes(32, 1, 2, 4096, two)},
        {"wrong header size", RegionBytes(16, 1, 2, 32, two)},
        {"wrong type", RegionBytes(32, 2, 2, 32, two)},
        {"no rectangles", RegionBytes(32, 1, 0, 0, {})},
        {"only empty rectangles", RegionBytes(32, 1, 1, 16, {{5, 5, 5, 9}})},
        {"cut header", std::vector<uint8_t>(31, 0)},
        {"nothing", {}},
    };
    for (Case& c : cases) {
        if (std::string(c.what) == "cut header") std::memcpy(c.bytes.data(), "\x20\0\0\0\x01\0\0\0", 8);
        // Starts non-empty to show that a refusal also clears the output.
        std::vector<RECT> parsed{{1, 1, 2, 2}};
        EXPECT_FALSE(parseRegionData(c.bytes.data(), c.bytes.size(), parsed)) << c.what;
        EXPECT_TRUE(parsed.empty()) << c.what;
    }
    std::vector<RECT> parsed;
    // A null pointer is refused even with a size of 64.
    EXPECT_FALSE(parseRegionData(nullptr, 64, parsed));
}

} // namespace
} // namespace kavex::test
