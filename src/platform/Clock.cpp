/*
 * Serves the tick and the counter from one swappable source, by default CLOCK_MONOTONIC read in
 * nanoseconds, while the local time reads CLOCK_REALTIME directly and cannot be replaced. Each
 * Tick, Counter and Frequency call loads the current source anew.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>
#include <sys/time.h>

namespace kavex {

namespace {

_qword MonotonicNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<_qword>(now.tv_sec) * 1000000000ull + static_cast<_qword>(now.tv_nsec);
}

class SystemClock : public IClockSource {
public:
    // Nanoseconds are divided down to milliseconds and then truncated to 32 bits, which is what
    // makes the tick wrap.
    _dword Tick() override { return static_cast<_dword>(MonotonicNanoseconds() / 1000000ull); }
    _qword Counter() override { return MonotonicNanoseconds(); }
    _qword Frequency() override { return 1000000000ull; }
};

SystemClock gSystemClock;
// Atomic so that a source installed on one thread is seen whole by the acquire loads on other
// threads.
std::atomic<IClockSource*> gSource{&gSystemClock};

} // namespace

namespace Clock {

_dword Tick() { return gSource.load(std::memory_order_acquire)->Tick(); }

_qword Counter() { return gSource.load(std::memory_order_acquire)->Counter(); }

_qword Frequency() { return gSource.load(std::memory_order_acquire)->Frequency(); }

double ElapsedMilliseconds(_qword start, _qword end) {
    _qword frequency = Frequency();
    if (frequency == 0) return 0.0;
    // Signed, so that an end before the start gives a negative span rather than a huge one.
    double ticks = static_cast<double>(static_cast<int64_t>(end - start));
    // With start 5 and end 3, the unsigned difference wraps to 2^64 - 2 and the signed cast reads
    // -2; at 1e9 counts per second the result is -0.000002.
    return ticks * 1000.0 / static_cast<double>(frequency);
}

LocalTime Now() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts {};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &parts);
    LocalTime result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    result.dayOfWeek = parts.tm_wday;
    return result;
}

IClockSource* SetSource(IClockSource* source) {
    IClockSource* previous = gSource.exchange(source ? source : &gSystemClock, std::memory_order_acq_rel);
    return previous;
}

IClockSource& SystemSource() { return gSystemClock; }

} // namespace Clock
} // namespace kavex
