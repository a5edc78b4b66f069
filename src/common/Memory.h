// The engine heap, reference-counted shared blocks and ByteBuffer.
#pragma once

#include "common/String.h"

namespace kavex {

// Engine heap: n of 0 or above 0x7FFFFFFE gives null without a report; an
// allocation failure writes "[KL] Out of memory" (failure pattern) and the
// assertion "pointer != _null", then returns null. Free ignores null.
void* HeapAllocate(size_t bytes);
void HeapFree(void* block);

} // namespace kavex
