/*
 * Scans a fetched blacklist answer record by record and counts the records whose digest equals the
 * given one, keeping the message of a matching record as the status text.
 */
#include "launcher/loader/LoaderBlacklist.h"

#include <cstring>

namespace kavex {

int32_t MatchBlacklist(const _byte* data, _dword size, const _byte digest[_BLACKLIST_DIGEST_SIZE],
                       const String& defaultText, String& statusText) {
    int32_t matches = 0;
    _dword offset = 0;
    // The unsigned subtractions hold because offset never passes size: each step advances only by
    // a length it first checked remains.
    while (data != nullptr && size - offset >= _BLACKLIST_DIGEST_SIZE) {
        const _byte* record = data + offset;
        offset += _BLACKLIST_DIGEST_SIZE;
        _dword count = 0;
        if (size - offset >= _BLACKLIST_COUNT_SIZE) {
            const _byte* field = data + offset;
            count = _dword(field[0]) | (_dword(field[1]) << 8) | (_dword(field[2]) << 16) | (_dword(field[3]) << 24);
            offset += _BLACKLIST_COUNT_SIZE;
        }
        // Compared in 64 bits, so that a count near 2^32 cannot wrap.
        bool textFits = uint64_t(count) * 2 <= uint64_t(size - offset);
        String text;
        if (count > 0 && textFits) {
            for (_dword i = 0; i < count; ++i) {
                const _byte* unit = data + offset + 2 * i;
                text.AppendUnit(char16_t(unit[0] | (unit[1] << 8)));
            }
            // For example, a 16-byte digest, a count of 2 and four message bytes make a 26-byte
            // record, so the next record starts at offset 26.
            offset += 2 * count;
        }
        if (std::memcmp(record, digest, _BLACKLIST_DIGEST_SIZE) == 0) {
            ++matches;
            // When several records match, the text of the last one stands.
            statusText = text.IsEmpty() ? defaultText : text;
        }
        if (!textFits) break;
    }
    return matches;
}

} // namespace kavex
