// The loader blacklist: the operator's list of loader files that must not
// run, fetched after a loader has been loaded.
//
// The answer is a sequence of records, read from the start while at least
// 16 bytes remain (integers little endian):
//
//   offset  size    field
//   0       16      MD5 digest of a banned loader file (the engine digest's
//                   16 bytes, DigestBytes order)
//   16      4       N, the length of the message in UTF-16 units; read only
//                   when 4 bytes remain (otherwise N is 0)
//   20      2 * N   the message, N UTF-16LE units; read only when N > 0 and
//                   2 * N bytes remain
//
// A record without a message bans the loader with the default text. A count
// larger than what remains ends the list: the units after it cannot be told
// apart from the next record, and the record still bans its digest (with the
// default text, since its own cannot be read). An answer shorter than 16
// bytes holds no record.
#pragma once

#include "common/Memory.h"
#include "common/String.h"

namespace kavex {

inline constexpr _dword _BLACKLIST_DIGEST_SIZE = 16;
inline constexpr _dword _BLACKLIST_COUNT_SIZE = 4;

// Reads every record of the answer and compares its digest with `digest`.
// For each match `statusText` becomes the record's message, or `defaultText`
// when it has none. Returns the number of matching records.
int32_t MatchBlacklist(const _byte* data, _dword size, const _byte digest[_BLACKLIST_DIGEST_SIZE],
                       const String& defaultText, String& statusText);

} // namespace kavex
