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
    // Below 2^52 adding and taking away 2^52 leaves the integer the default
    // rounding mode (ties to even) gives, with no call into the C library;
    // arguments are converted on every native call. Larger numbers are
    // integers already; NaN fails the test and gives 0.
    constexpr double _TWO_TO_52 = 4503599627370496.0;
    if (std::fabs(value) < _TWO_TO_52) {
        double rounded = (std::fabs(value) + _TWO_TO_52) - _TWO_TO_52;
        return static_cast<int64_t>(std::copysign(rounded, value));
    }
    return TruncateSigned(value);
}

} // namespace kavex
