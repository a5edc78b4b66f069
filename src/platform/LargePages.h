// Large-page advice for big memory blocks.
//
// Fresh memory is mapped in 4 KiB pages, and on first touch each page costs a
// fault: for a body of hundreds of MiB that is tens of thousands of faults,
// far more time than the copy itself (several seconds per 256 MiB on a
// virtual machine). Blocks of 8 MiB or more ask for 2 MiB pages instead.
#pragma once

#include <cstddef>

namespace kavex {

// Advises the kernel to back the whole 2 MiB pages inside a block of at least
// 8 MiB with large pages. Only advice: where the kernel has them switched off
// or cannot find one, the block keeps small pages, so nothing is reported.
void AdviseLargePages(void* block, size_t bytes);

} // namespace kavex
