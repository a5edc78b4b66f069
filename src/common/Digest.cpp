/*
 * Computes the engine's MD5-based digest and converts it to and from text and bytes. ComputeDigest
 * seeds the four MD5 state words and hands off to ContinueDigest, which runs CompressBlocks over
 * every full 64-byte block and then pads only a partial or empty tail. DigestText and
 * ParseDigestText are inverses over the D, C, B, A word order, so ResourceKeyText output fed back
 * through ResourceKey's '<' branch gives the same key. ResourceKey either parses such a key or
 * builds one from hashes of the joined path.
 */
#include "common/Digest.h"

#include <bit>
#include <cstring>

#include "common/Path.h"

namespace kavex {

namespace {

// The RFC 1321 initial state words; ComputeDigest starts from them and ContinueDigest starts from
// a caller's record instead.
constexpr _dword _INIT_A = 0x67452301;
constexpr _dword _INIT_B = 0xefcdab89;
constexpr _dword _INIT_C = 0x98badcfe;
constexpr _dword _INIT_D = 0x10325476;

constexpr size_t _BLOCK = 64;
// The 64-bit bit length fills bytes 56..63 of the last padded block, so a tail longer than 56
// bytes cannot share a block with it.
constexpr size_t _LENGTH_OFFSET = 56;

// memcpy avoids an unaligned load; the swap on big-endian hosts keeps the MD5 message words little
// endian everywhere.
inline _dword LoadLE32(const _byte* p) {
    _dword v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// Writes byte by byte so the result is little endian whatever the host order.
inline void StoreLE64(_byte* p, _qword v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<_byte>(v >> (8 * i));
}

// The MD5 round functions, written so that the compiler can schedule the
// independent parts in parallel: F and G avoid a dependency on the word
// being updated, and I needs only one NOT.
#define KX_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define KX_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define KX_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

#define KX_MD5_STEP_F(a, b, c, d, x, t, s)                      \
    a += KX_MD5_F(b, c, d) + (x) + (t);                         \
    a = std::rotl(a, s) + (b);

// G(b, c, d) = (b & d) | (c & ~d); the two halves never overlap, so they can
// be added separately and the addition of (c & ~d) starts before b is known.
#define KX_MD5_STEP_G(a, b, c, d, x, t, s)                      \
    a += (x) + (t) + ((c) & ~(d));                              \
    a += ((b) & (d));                                           \
    a = std::rotl(a, s) + (b);

#define KX_MD5_STEP_H(a, b, c, d, x, t, s)                      \
    a += KX_MD5_H(b, c, d) + (x) + (t);                         \
    a = std::rotl(a, s) + (b);

#define KX_MD5_STEP_I(a, b, c, d, x, t, s)                      \
    a += KX_MD5_I(b, c, d) + (x) + (t);                         \
    a = std::rotl(a, s) + (b);

// The MD5 compression function over `blocks` consecutive 64-byte blocks,
// fully unrolled: the digest is used on whole downloads and archives, and
// the loop form costs a third of the speed.
void CompressBlocks(_dword state[4], const _byte* data, size_t blocks) {
    // The state is kept in locals across all blocks and stored back only once at the end; with
    // `blocks` equal to 0 it comes back unchanged.
    _dword a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += _BLOCK) {
        const _dword x0 = LoadLE32(data + 0), x1 = LoadLE32(data + 4), x2 = LoadLE32(data + 8),
                     x3 = LoadLE32(data + 12), x4 = LoadLE32(data + 16), x5 = LoadLE32(data + 20),
                     x6 = LoadLE32(data + 24), x7 = LoadLE32(data + 28), x8 = LoadLE32(data + 32),
                     x9 = LoadLE32(data + 36), x10 = LoadLE32(data + 40), x11 = LoadLE32(data + 44),
                     x12 = LoadLE32(data + 48), x13 = LoadLE32(data + 52), x14 = LoadLE32(data + 56),
                     x15 = LoadLE32(data + 60);
        // The block's starting state, added back after the 64 steps (the MD5 feed-forward).
        const _dword aa = a, bb = b, cc = c, dd = d;

        KX_MD5_STEP_F(a, b, c, d, x0, 0xd76aa478, 7)
        KX_MD5_STEP_F(d, a, b, c, x1, 0xe8c7b756, 12)
        KX_MD5_STEP_F(c, d, a, b, x2, 0x242070db, 17)
        KX_MD5_STEP_F(b, c, d, a, x3, 0xc1bdceee, 22)
        KX_MD5_STEP_F(a, b, c, d, x4, 0xf57c0faf, 7)
        KX_MD5_STEP_F(d, a, b, c, x5, 0x4787c62a, 12)
        KX_MD5_STEP_F(c, d, a, b, x6, 0xa8304613, 17)
        KX_MD5_STEP_F(b, c, d, a, x7, 0xfd469501, 22)
        KX_MD5_STEP_F(a, b, c, d, x8, 0x698098d8, 7)
        KX_MD5_STEP_F(d, a, b, c, x9, 0x8b44f7af, 12)
        KX_MD5_STEP_F(c, d, a, b, x10, 0xffff5bb1, 17)
        KX_MD5_STEP_F(b, c, d, a, x11, 0x895cd7be, 22)
        KX_MD5_STEP_F(a, b, c, d, x12, 0x6b901122, 7)
        KX_MD5_STEP_F(d, a, b, c, x13, 0xfd987193, 12)
        KX_MD5_STEP_F(c, d, a, b, x14, 0xa679438e, 17)
        KX_MD5_STEP_F(b, c, d, a, x15, 0x49b40821, 22)

        KX_MD5_STEP_G(a, b, c, d, x1, 0xf61e2562, 5)
        KX_MD5_STEP_G(d, a, b, c, x6, 0xc040b340, 9)
        KX_MD5_STEP_G(c, d, a, b, x11, 0x265e5a51, 14)
        KX_MD5_STEP_G(b, c, d, a, x0, 0xe9b6c7aa, 20)
        KX_MD5_STEP_G(a, b, c, d, x5, 0xd62f105d, 5)
        KX_MD5_STEP_G(d, a, b, c, x10, 0x02441453, 9)
        KX_MD5_STEP_G(c, d, a, b, x15, 0xd8a1e681, 14)
        KX_MD5_STEP_G(b, c, d, a, x4, 0xe7d3fbc8, 20)
        KX_MD5_STEP_G(a, b, c, d, x9, 0x21e1cde6, 5)
        KX_MD5_STEP_G(d, a, b, c, x14, 0xc33707d6, 9)
        KX_MD5_STEP_G(c, d, a, b, x3, 0xf4d50d87, 14)
        KX_MD5_STEP_G(b, c, d, a, x8, 0x455a14ed, 20)
        KX_MD5_STEP_G(a, b, c, d, x13, 0xa9e3e905, 5)
        KX_MD5_STEP_G(d, a, b, c, x2, 0xfcefa3f8, 9)
        KX_MD5_STEP_G(c, d, a, b, x7, 0x676f02d9, 14)
        KX_MD5_STEP_G(b, c, d, a, x12, 0x8d2a4c8a, 20)

        KX_MD5_STEP_H(a, b, c, d, x5, 0xfffa3942, 4)
        KX_MD5_STEP_H(d, a, b, c, x8, 0x8771f681, 11)
        KX_MD5_STEP_H(c, d, a, b, x11, 0x6d9d6122, 16)
        KX_MD5_STEP_H(b, c, d, a, x14, 0xfde5380c, 23)
        KX_MD5_STEP_H(a, b, c, d, x1, 0xa4beea44, 4)
        KX_MD5_STEP_H(d, a, b, c, x4, 0x4bdecfa9, 11)
        KX_MD5_STEP_H(c, d, a, b, x7, 0xf6bb4b60, 16)
        KX_MD5_STEP_H(b, c, d, a, x10, 0xbebfbc70, 23)
        KX_MD5_STEP_H(a, b, c, d, x13, 0x289b7ec6, 4)
        KX_MD5_STEP_H(d, a, b, c, x0, 0xeaa127fa, 11)
        KX_MD5_STEP_H(c, d, a, b, x3, 0xd4ef3085, 16)
        KX_MD5_STEP_H(b, c, d, a, x6, 0x04881d05, 23)
        KX_MD5_STEP_H(a, b, c, d, x9, 0xd9d4d039, 4)
        KX_MD5_STEP_H(d, a, b, c, x12, 0xe6db99e5, 11)
        KX_MD5_STEP_H(c, d, a, b, x15, 0x1fa27cf8, 16)
        KX_MD5_STEP_H(b, c, d, a, x2, 0xc4ac5665, 23)

        KX_MD5_STEP_I(a, b, c, d, x0, 0xf4292244, 6)
        KX_MD5_STEP_I(d, a, b, c, x7, 0x432aff97, 10)
        KX_MD5_STEP_I(c, d, a, b, x14, 0xab9423a7, 15)
        KX_MD5_STEP_I(b, c, d, a, x5, 0xfc93a039, 21)
        KX_MD5_STEP_I(a, b, c, d, x12, 0x655b59c3, 6)
        KX_MD5_STEP_I(d, a, b, c, x3, 0x8f0ccc92, 10)
        KX_MD5_STEP_I(c, d, a, b, x10, 0xffeff47d, 15)
        KX_MD5_STEP_I(b, c, d, a, x1, 0x85845dd1, 21)
        KX_MD5_STEP_I(a, b, c, d, x8, 0x6fa87e4f, 6)
        KX_MD5_STEP_I(d, a, b, c, x15, 0xfe2ce6e0, 10)
        KX_MD5_STEP_I(c, d, a, b, x6, 0xa3014314, 15)
        KX_MD5_STEP_I(b, c, d, a, x13, 0x4e0811a1, 21)
        KX_MD5_STEP_I(a, b, c, d, x4, 0xf7537e82, 6)
        KX_MD5_STEP_I(d, a, b, c, x11, 0xbd3af235, 10)
        KX_MD5_STEP_I(c, d, a, b, x2, 0x2ad7d2bb, 15)
        KX_MD5_STEP_I(b, c, d, a, x9, 0xeb86d391, 21)

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef KX_MD5_STEP_I
#undef KX_MD5_STEP_H
#undef KX_MD5_STEP_G
#undef KX_MD5_STEP_F
#undef KX_MD5_I
#undef KX_MD5_H
#undef KX_MD5_F

// Returns -1 for anything but 0-9, a-f and A-F, so one call both validates a digit and gives its
// value.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

// Folds n bytes into `record`. Example: n = 130 gives two full blocks, then a tail of 2 bytes,
// 0x80 at byte 2 and 1040 bits at byte 56. With n = 128, the tail is empty and no padding block
// follows.
Digest ContinueDigest(const Digest& record, const void* bytes, size_t n, int64_t totalLength) {
    const _byte* data = static_cast<const _byte*>(bytes);
    // A negative total, the default -1, means the n bytes given are the whole input.
    if (totalLength < 0) totalLength = static_cast<int64_t>(n);
    _dword state[4] = {record.mA, record.mB, record.mC, record.mD};

    // Full blocks go straight through CompressBlocks with no copy; only the tail is staged in a
    // local block.
    const size_t full = n / _BLOCK;
    const size_t rest = n % _BLOCK;
    CompressBlocks(state, data, full);

    // A non-empty input that ends on a block boundary gets no padding block:
    // this is what keeps chunked digests equal to the one-piece digest.
    if (rest != 0 || n == 0) {
        // Zero-filled so that everything between the 0x80 byte and the length field reads as
        // zeros.
        _byte block[_BLOCK] = {};
        if (rest != 0) std::memcpy(block, data + full * _BLOCK, rest);
        block[rest] = 0x80;
        // A tail of 57 to 63 bytes puts 0x80 inside the length field. That block is compressed as
        // it stands, and a second, all-zero block then carries the length.
        if (rest > _LENGTH_OFFSET) {
            CompressBlocks(state, block, 1);
            std::memset(block, 0, sizeof(block));
        }
        // With exactly 56 tail bytes this overwrites the 0x80 byte; stored
        // digests depend on that.
        StoreLE64(block + _LENGTH_OFFSET, static_cast<_qword>(totalLength) * 8);
        CompressBlocks(state, block, 1);
    }
    return Digest{state[0], state[1], state[2], state[3]};
}

// Starts from the MD5 initial values; a chunked caller passes the result of this call to
// ContinueDigest for later chunks.
Digest ComputeDigest(const void* bytes, size_t n, int64_t totalLength) {
    return ContinueDigest(Digest{_INIT_A, _INIT_B, _INIT_C, _INIT_D}, bytes, n, totalLength);
}

String DigestText(const Digest& digest) {
    // Lower-case digits only; ParseDigestText also accepts upper case.
    static const char16_t _HEX[] = u"0123456789abcdef";
    char16_t text[33];
    // D comes first in the text, and each word is written high nibble first. For example, mD = 0x1
    // begins the text with "00000001".
    const _dword words[4] = {digest.mD, digest.mC, digest.mB, digest.mA};
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 8; ++i) text[w * 8 + i] = _HEX[(words[w] >> (28 - 4 * i)) & 0xF];
    }
    // The terminator is set for completeness; String receives an explicit length of 32.
    text[32] = 0;
    return String(text, 32);
}

Digest ParseDigestText(const char16_t* text) {
    const _dword length = TextLength(text);
    // Every unit is checked before any word is built, so one bad digit gives the all-zero record
    // and no partial result.
    for (_dword i = 0; i < length; ++i) {
        if (HexValue(text[i]) < 0) return Digest{};
    }
    // Words from the right: A takes the last eight digits, B the eight before
    // them, and so on; a short text leaves the leftmost words partial or 0.
    _dword words[4] = {0, 0, 0, 0};
    _dword end = length;
    // Example: "123456789" gives A = 0x23456789 and B = 0x1, with C and D left 0. An empty text
    // leaves all four words 0. Digits left of the last 32 are never read.
    for (int w = 0; w < 4 && end > 0; ++w) {
        const _dword start = end > 8 ? end - 8 : 0;
        _dword value = 0;
        for (_dword i = start; i < end; ++i) value = (value << 4) | static_cast<_dword>(HexValue(text[i]));
        words[w] = value;
        end = start;
    }
    return Digest{words[0], words[1], words[2], words[3]};
}

void DigestBytes(const Digest& digest, _byte out[16]) {
    const _dword words[4] = {digest.mA, digest.mB, digest.mC, digest.mD};
    // A's four bytes come first, each word least-significant byte first. For example, mA =
    // 0x04030201 gives out[0..3] = 01 02 03 04.
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 4; ++i) out[w * 4 + i] = static_cast<_byte>(words[w] >> (8 * i));
    }
}

Digest ResourceKey(const String& path) {
    // The text after '<' is parsed as a key; text that is not all hex gives the all-zero key.
    if (path.FirstUnitIs(u'<')) return ParseDigestText(path.Text() + 1);
    const String name = PathJoin(String(), path);
    // D stays 0 for keys built from a name; only the three name hashes vary.
    return Digest{name.KeyHash(), name.Hash31(), name.LaneSum(), 0};
}

// The '<' prefix matches the branch in ResourceKey, so listed keys can be passed back in as paths.
String ResourceKeyText(const Digest& key) { return String(u"<") + DigestText(key); }

} // namespace kavex
