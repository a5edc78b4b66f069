// Number conversions shared by argument reading and Variable conversion.
//
// "Rounded" is the engine's number-to-integer rule: round to nearest, ties to
// even. "Truncated" goes toward zero. Numbers outside the 64-bit range and NaN
// give 0 instead of undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>

namespace kavex {

inline int64_t TruncateSigned(double value) {
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) {
        return 0;
    }
    return static_cast<int64_t>(value);
}

inline uint64_t TruncateUnsigned(double value) {
    if (value >= 9223372036854775808.0 && value < 18446744073709551616.0) {
        return static_cast<uint64_t>(value);
    }
    return static_cast<uint64_t>(TruncateSigned(value));
}

inline int64_t RoundNumber(double value) {
    // nearbyint follows the default rounding mode, which is ties-to-even.
    return TruncateSigned(std::nearbyint(value));
}

} // namespace kavex
