// Basic integer names of the engine and the literal helpers used everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavex {

using _byte  = uint8_t;
using _word  = uint16_t;
using _dword = uint32_t;
using _qword = uint64_t;

// A count of -1 means "up to the terminator" throughout the engine.
constexpr int32_t _COUNT_TO_END = -1;

} // namespace kavex
