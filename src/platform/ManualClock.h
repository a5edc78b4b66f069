// A clock source that moves only when told to, for tests of timing code.
// Install it with Clock::SetSource; ScopedClock does that for one scope.
#pragma once

#include <atomic>

#include "platform/Clock.h"

namespace kavex {

class ManualClock : public IClockSource {
public:
    // The counter runs at 1 MHz so that fractions of a millisecond show.
    static constexpr _qword _FREQUENCY = 1000000;

    explicit ManualClock(_dword startTick = 0) : mMicroseconds(_qword(startTick) * 1000) {}

    _dword Tick() override { return static_cast<_dword>(mMicroseconds.load() / 1000); }
    _qword Counter() override { return mMicroseconds.load(); }
    _qword Frequency() override { return _FREQUENCY; }

    void AdvanceMilliseconds(_dword milliseconds) { mMicroseconds += _qword(milliseconds) * 1000; }
    void AdvanceMicroseconds(_qword microseconds) { mMicroseconds += microseconds; }

private:
    std::atomic<_qword> mMicroseconds;
};

// Installs a source for the life of the object and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(IClockSource& source) : mPrevious(Clock::SetSource(&source)) {}
    ~ScopedClock() { Clock::SetSource(mPrevious); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    IClockSource* mPrevious;
};

} // namespace kavex
