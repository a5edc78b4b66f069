// The reports the program sends (statistics, ticks, channel): each one is
// printed as it arrives and the latest are kept for /s/log.
#pragma once

#include <deque>
#include <mutex>
#include <string>

namespace kavex::demo {

class ReportLog {
public:
    static constexpr size_t _KEPT = 200;

    // `line` is the request target as received ("/s?g=...").
    void Add(const std::string& line);
    // The kept reports, oldest first, one a line.
    std::string Text() const;

private:
    mutable std::mutex mLock;
    std::deque<std::string> mLines;
};

} // namespace kavex::demo
