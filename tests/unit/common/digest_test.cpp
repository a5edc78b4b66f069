#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/Digest.h"
#include "common/Path.h"

namespace kavex {
namespace {

// An independent MD5 written from the textbook description: constants from
// the sine formula, the round functions and shifts from tables, one step per
// loop turn. The padding is built byte by byte, either the standard way or by
// the engine's rules, so the engine's unrolled code is checked against a
// derivation that shares nothing with it.
class ReferenceMd5 {
public:
    ReferenceMd5() {
        for (int i = 0; i < 64; ++i) mK[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    }

    // The message after padding, standard (RFC 1321) or engine style.
    static std::vector<uint8_t> Pad(const std::vector<uint8_t>& message, bool engineRules) {
        std::vector<uint8_t> padded(message);
        const uint64_t bits = static_cast<uint64_t>(message.size()) * 8;
        const size_t rest = message.size() % 64;
        auto appendLength = [&](std::vector<uint8_t>& v) {
            for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        };
        if (!engineRules) {
            padded.push_back(0x80);
            while (padded.size() % 64 != 56) padded.push_back(0);
            appendLength(padded);
            return padded;
        }
        if (rest == 0 && !message.empty()) return padded; // no padding block at all
        padded.push_back(0x80);
        if (rest <= 56) {
            // The length goes over bytes 56..63 of this block, even when that
            // means overwriting the 0x80 byte.
            padded.resize(message.size() - rest + 56);
            appendLength(padded);
        } else {
            while (padded.size() % 64 != 56) padded.push_back(0);
            appendLength(padded);
        }
        return padded;
    }

    // The 16 digest bytes of an already padded message.
    std::vector<uint8_t> Run(const std::vector<uint8_t>& padded) const {
        static const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
        for (size_t block = 0; block < padded.size(); block += 64) {
            uint32_t m[16];
            for (int i = 0; i < 16; ++i) {
                const uint8_t* p = &padded[block + 4 * i];
                m[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            }
            uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
            for (int i = 0; i < 64; ++i) {
                uint32_t f;
                int g;
                if (i < 16) {
                    f = (b & c) | (~b & d);
                    g = i;
                } else if (i < 32) {
                    f = (d & b) | (~d & c);
                    g = (5 * i + 1) % 16;
                } else if (i < 48) {
                    f = b ^ c ^ d;
                    g = (3 * i + 5) % 16;
                } else {
                    f = c ^ (b | ~d);
                    g = (7 * i) % 16;
                }
                const uint32_t sum = a + f + mK[i] + m[g];
                const int s = kShift[i / 16][i % 4];
                a = d;
                d = c;
                c = b;
                b = b + ((sum << s) | (sum >> (32 - s)));
            }
            h[0] += a;
            h[1] += b;
            h[2] += c;
            h[3] += d;
        }
        std::vector<uint8_t> out;
        for (uint32_t word : h) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
        }
        return out;
    }

    std::vector<uint8_t> Standard(const std::vector<uint8_t>& message) const { return Run(Pad(message, false)); }
    std::vector<uint8_t> Engine(const std::vector<uint8_t>& message) const { return Run(Pad(message, true)); }

private:
    uint32_t mK[64];
};

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> EngineBytes(const Digest& digest) {
    std::vector<uint8_t> out(16);
    DigestBytes(digest, out.data());
    return out;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(n);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    return data;
}

TEST(DigestReference, MatchesTheRfc1321Vectors) {
    // Guards the reference itself before anything is compared against it.
    const ReferenceMd5 md5;
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(Hex(md5.Standard(Bytes(message))), expected) << message;
}

TEST(Digest, TextOfAbc) {
    const Digest digest = ComputeDigest("abc", 3);
    EXPECT_EQ(DigestText(digest).ToUtf8(), "727fe1287d3f96d6b04fd23c98500190");
    // The conventional byte order is the text form reversed.
    EXPECT_EQ(Hex(EngineBytes(digest)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, PaddingRulesAgainstReference) {
    const ReferenceMd5 md5;
    struct Case {
        size_t length;
        bool equalsStandard;
    };
    // 56 loses its 0x80 byte; non-zero multiples of 64 get no padding block;
    // every other length gives standard MD5.
    const Case cases[] = {{0, true},    {1, true},    {55, true},   {56, false},   {57, true},
                          {63, true},   {64, false},  {65, true},   {119, true},   {120, false},
                          {121, true},  {128, false}, {1000, true}, {4096, false}, {65536 + 56, false}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> message = Pattern(c.length, static_cast<uint32_t>(c.length));
        const std::vector<uint8_t> engine = EngineBytes(ComputeDigest(message.data(), message.size()));
        EXPECT_EQ(Hex(engine), Hex(md5.Engine(message))) << "length " << c.length;
        if (c.equalsStandard) {
            EXPECT_EQ(Hex(engine), Hex(md5.Standard(message))) << "length " << c.length;
        } else {
            EXPECT_NE(Hex(engine), Hex(md5.Standard(message))) << "length " << c.length;
        }
    }
}

TEST(Digest, ChunkedContinuationEqualsWholeDigest) {
    const size_t total = 3 * 4096 + 56;
    const std::vector<uint8_t> data = Pattern(total, 7);
    const Digest whole = ComputeDigest(data.data(), data.size());
    for (size_t chunk : {64u, 640u, 4096u, 8192u}) {
        Digest digest = ComputeDigest(data.data(), chunk, total);
        size_t done = chunk;
        while (done < total) {
            const size_t n = std::min(chunk, total - done);
            digest = ContinueDigest(digest, data.data() + done, n, static_cast<int64_t>(total));
            done += n;
        }
        EXPECT_EQ(digest, whole) << "chunk " << chunk;
    }
}

TEST(Digest, TotalLengthGoesIntoThePadding) {
    // The same bytes with another stated total give another digest, and -1
    // means the byte count.
    const std::vector<uint8_t> data = Pattern(100, 3);
    EXPECT_EQ(ComputeDigest(data.data(), 100), ComputeDigest(data.data(), 100, 100));
    EXPECT_NE(ComputeDigest(data.data(), 100), ComputeDigest(data.data(), 100, 164));
}

TEST(DigestText, RoundTripsAndParsesFromTheRight) {
    const Digest digest = ComputeDigest("round trip", 10);
    const String text = DigestText(digest);
    EXPECT_EQ(text.Length(), 32u);
    EXPECT_EQ(ParseDigestText(text), digest);
    EXPECT_EQ(DigestText(ParseDigestText(text)), text);

    struct Case {
        const char16_t* text;
        Digest expected;
    };
    const Case cases[] = {
        {u"00000004000000030000000200000001", {1, 2, 3, 4}},
        {u"DDDDDDDDCCCCCCCCBBBBBBBBAAAAAAAA", {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD}},
        // A shorter text fills A first; the missing words stay 0.
        {u"1", {1, 0, 0, 0}},
        {u"123456789", {0x23456789, 1, 0, 0}},
        {u"", {0, 0, 0, 0}},
        // Only the last 32 digits count.
        {u"f00000004000000030000000200000001", {1, 2, 3, 4}},
        // Anything but hex digits makes the text unusable.
        {u"0000000400000003000000020000000g", {0, 0, 0, 0}},
        {u" 0000000400000003000000020000001", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDigestText(c.text), c.expected) << String(c.text).ToUtf8();
    EXPECT_TRUE(ParseDigestText(u"xyz").IsZero());
}

TEST(ResourceKey, FromNamesAndFromKeyText) {
    const String name = u"Data/Models/../Hero.PNG";
    const Digest key = ResourceKey(name);
    const String joined = PathJoin(String(), name);
    EXPECT_EQ(joined, String(u"data\\hero.png"));
    EXPECT_EQ(key, (Digest{joined.KeyHash(), joined.Hash31(), joined.LaneSum(), 0}));

    // Spellings that name the same resource give the same key.
    for (const char16_t* same : {u"data\\hero.png", u"DATA/HERO.png", u"data/./hero.png", u"data\\x\\..\\hero.png"}) {
        EXPECT_EQ(ResourceKey(same), key) << String(same).ToUtf8();
    }
    EXPECT_NE(ResourceKey(u"data\\hero2.png"), key);

    // A key listed in its text form comes back as the same key.
    const String text = ResourceKeyText(key);
    EXPECT_TRUE(text.StartsWith(u"<"));
    EXPECT_EQ(text.Length(), 33u);
    EXPECT_EQ(ResourceKey(text), key);
}

} // namespace
} // namespace kavex
