// The engine's clocks: a millisecond tick, a high-resolution counter and the
// local time.
//
// The tick and the counter come from a replaceable source so that code that
// measures time (animations, time-outs, retry loops) can be tested with a
// clock the test moves by hand (see ManualClock). The default source is
// CLOCK_MONOTONIC, which never jumps when the wall clock is set.
#pragma once

#include "common/Types.h"

namespace kavex {

class IClockSource {
public:
    virtual ~IClockSource() = default;
    // Milliseconds since an arbitrary start, wrapping at 32 bits.
    virtual _dword Tick() = 0;
    // A high-resolution count and its rate per second.
    virtual _qword Counter() = 0;
    virtual _qword Frequency() = 0;
};

struct LocalTime {
    int year = 0;    // e.g. 2024
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 60
    int milliseconds = 0;
    int dayOfWeek = 0; // 0 = Sunday
};

namespace Clock {

// The millisecond tick (wraps about every 49.7 days: compare ticks by
// subtraction in 32-bit unsigned arithmetic).
_dword Tick();
// The high-resolution counter and its frequency (counts per second).
_qword Counter();
_qword Frequency();
// (end - start) × 1000 / frequency; 0 when the frequency is 0.
double ElapsedMilliseconds(_qword start, _qword end);
// The local wall-clock time.
LocalTime Now();

// Installs a source for Tick, Counter and Frequency and returns the one it
// replaces; null restores the system clock. The source must outlive its use.
IClockSource* SetSource(IClockSource* source);
// The system clock source.
IClockSource& SystemSource();

} // namespace Clock
} // namespace kavex
