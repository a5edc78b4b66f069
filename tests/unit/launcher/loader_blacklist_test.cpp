// The blacklist record format, read from real bytes: matches with and
// without a message, short answers and counts that pass the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/loader/LoaderBlacklist.h"

namespace kavex {
namespace {

// Sixteen-byte digests: kBanned is the one handed to MatchBlacklist as banned, and kOther never
// matches it.
const std::vector<_byte> kBanned(16, 0xAB);
const std::vector<_byte> kOther(16, 0x11);

// Builds one record: the digest, a four-byte count, then the text as UTF-16 units. The count
// defaults to the text length; an explicit count lets a case claim more units than follow. For
// example, u"ab" with count 50 is 24 bytes that claim 50 units.
std::vector<_byte> Record(const std::vector<_byte>& digest, const std::u16string& text, int64_t count = -1) {
    std::vector<_byte> bytes = digest;
    uint32_t n = count < 0 ? uint32_t(text.size()) : uint32_t(count);
    // Writes the count lowest byte first: a count of 3 becomes 03 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(_byte(n >> shift));
    for (char16_t unit : text) {
        bytes.push_back(_byte(unit & 0xFF));
        bytes.push_back(_byte(unit >> 8));
    }
    return bytes;
}

// Concatenates records into one answer, in the given order.
std::vector<_byte> Join(std::initializer_list<std::vector<_byte>> parts) {
    std::vector<_byte> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(LoaderBlacklist, RecordsAreMatchedByDigest) {
    struct Case {
        const char* name;
        std::vector<_byte> answer;
        int32_t matches;
        const char16_t* text;
    };
    // fifteen is one byte short of a digest; cutCount has the full digest but only two of the four
    // count bytes.
    std::vector<_byte> fifteen(kBanned.begin(), kBanned.begin() + 15);
    std::vector<_byte> digestOnly = kBanned;
    std::vector<_byte> cutCount(kBanned);
    cutCount.push_back(3);
    cutCount.push_back(0);
    const Case cases[] = {
        {"message", Record(kBanned, u"Banned build"), 1, u"Banned build"},
        {"no message", Record(kBanned, u""), 1, u"default"},
        {"other digest", Record(kOther, u"Other"), 0, u""},
        {"second record", Join({Record(kOther, u"Other"), Record(kBanned, u"Second")}), 1, u"Second"},
        {"both match, last wins", Join({Record(kBanned, u"One"), Record(kBanned, u"Two")}), 2, u"Two"},
        {"15 bytes", fifteen, 0, u""},
        {"digest without count", digestOnly, 1, u"default"},
        {"count cut short", cutCount, 1, u"default"},
        {"count beyond the size", Record(kBanned, u"ab", 50), 1, u"default"},
        {"huge count", Record(kBanned, u"ab", 0xFFFFFFFFu), 1, u"default"},
        // The damaged record ends the list: the banned digest hidden in its
        // unread text is not taken as a record.
        {"count beyond, then a record", Join({Record(kOther, u"", 40), Record(kBanned, u"Hidden")}), 0, u""},
        {"empty", {}, 0, u""},
    };
    for (const Case& c : cases) {
        String status;
        // Per the cases, a banned record whose text is empty, missing or unreadable reports the
        // fallback "default".
        int32_t matches = MatchBlacklist(c.answer.data(), _dword(c.answer.size()), kBanned.data(), u"default", status);
        EXPECT_EQ(matches, c.matches) << c.name;
        EXPECT_TRUE(status.Equals(c.text)) << c.name << ": " << status.ToUtf8();
    }
}

} // namespace
} // namespace kavex
