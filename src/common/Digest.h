// The engine digest (the program's MD5), its text form and the resource key.
//
// The digest runs the MD5 compression function (RFC 1321 initial values and
// rounds) over the input in 64-byte blocks, but pads the tail after the last
// full block by the engine's own rules, which every stored and downloaded
// digest in the system depends on. With r tail bytes (0 <= r < 64):
//
//   r <= 56   one block: the r bytes, 0x80, zeros, and the total length in
//             bits (64-bit little endian) over bytes 56..63. With r == 56
//             the 0x80 byte is overwritten by the length.
//   r > 56    the r bytes, 0x80, zeros; then a block of zeros ending with
//             the length in bits.
//   r == 0    when at least one full block was processed, nothing follows
//   (n > 0)   (standard MD5 would add a padding block).
//
// So the result equals standard MD5 except for inputs whose length is 56
// modulo 64 or a non-zero multiple of 64. The third rule is what lets a
// digest be continued over chunks whose sizes are multiples of 64: every
// chunk but the last adds no padding, and each carries the whole length.
//
// Text form: "%.8x%.8x%.8x%.8x" over D, C, B, A — 32 lower-case hex digits,
// the 16 digest bytes in reverse order. The all-zero record stands for the
// absence of a digest (an unreadable file).
#pragma once

#include <cstddef>

#include "common/String.h"

namespace kavex {

struct Digest {
    _dword mA = 0;
    _dword mB = 0;
    _dword mC = 0;
    _dword mD = 0;

    bool IsZero() const { return (mA | mB | mC | mD) == 0; }
    bool operator==(const Digest& other) const = default;
};

// A total length of -1 means "the n bytes given are the whole input".
constexpr int64_t _DIGEST_TOTAL_IS_N = -1;

// Digest of n bytes; `totalLength` (in bytes) goes into the padding.
Digest ComputeDigest(const void* bytes, size_t n, int64_t totalLength = _DIGEST_TOTAL_IS_N);

// The same, starting from `record` instead of the initial values. Used for
// data read in chunks whose sizes are multiples of 64 except the last, each
// call given the whole length as `totalLength`.
Digest ContinueDigest(const Digest& record, const void* bytes, size_t n,
                      int64_t totalLength = _DIGEST_TOTAL_IS_N);

// "%.8x%.8x%.8x%.8x" over D, C, B, A.
String DigestText(const Digest& digest);

// The inverse of DigestText: 8-digit groups are taken from the right, the
// last group being A; a shorter text fills A first and leaves the missing
// words 0, and only the last 32 digits count. Upper-case digits are
// accepted. A text holding anything but hex digits gives the all-zero
// record, which callers already treat as "no digest".
Digest ParseDigestText(const char16_t* text);
inline Digest ParseDigestText(const String& text) { return ParseDigestText(text.Text()); }

// The 16 digest bytes in order (A's bytes first, each word little endian):
// the conventional MD5 byte string.
void DigestBytes(const Digest& digest, _byte out[16]);

// The key under which the archives file a resource. A path beginning with
// '<' carries its key as digest text after the '<'. Any other path is
// joined and sanitized as a resource name (lower case, '\' separators, '.'
// and '..' resolved) and the key is A = key hash, B = 31-hash, C = lane sum
// of that text, D = 0.
Digest ResourceKey(const String& path);

// "<" followed by the digest text: how keys are written when listed.
String ResourceKeyText(const Digest& key);

} // namespace kavex
