// Loader blacklist answers of arbitrary bytes. The digest looked for is taken
// from the answer's first record now and then, so that matches happen; the
// number of matches can never pass the number of whole records the answer
// could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/Log.h"
#include "launcher/loader/LoaderBlacklist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    kavex::_byte digest[kavex::_BLACKLIST_DIGEST_SIZE] = {};
    if (size >= kavex::_BLACKLIST_DIGEST_SIZE && data[size - 1] % 2 == 0) {
        std::memcpy(digest, data, kavex::_BLACKLIST_DIGEST_SIZE);
    }
    kavex::String status(u"unchanged");
    const int32_t matches = kavex::MatchBlacklist(data, kavex::_dword(size), digest, u"banned", status);
    if (matches < 0 || size_t(matches) > size / kavex::_BLACKLIST_DIGEST_SIZE) std::abort();
    if (matches == 0 && !(status == u"unchanged")) std::abort();
    // A message is never longer than the bytes that could carry it.
    if (status.Length() > size / 2 + 16) std::abort();
    return 0;
}
