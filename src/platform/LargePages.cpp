/*
 * Asks the kernel to back the whole 2 MiB pages inside a large block with large pages, where the
 * system offers that hint.
 */
#include "platform/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace kavex {

namespace {
constexpr size_t _LARGE_PAGE = 2 * 1024 * 1024;
constexpr size_t _LARGE_PAGE_FROM = 4 * _LARGE_PAGE;
} // namespace

void AdviseLargePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (block == nullptr || bytes < _LARGE_PAGE_FROM) return;
    // Begin rounds up and end rounds down: a 9 MiB block at 1 MiB advises 2 to 10 MiB.
    uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + _LARGE_PAGE - 1) & ~uintptr_t(_LARGE_PAGE - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~uintptr_t(_LARGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace kavex
