#include "ReportLog.h"

#include <cstdio>

namespace kavex::demo {

void ReportLog::Add(const std::string& line) {
    // A request target could carry line ends only when it was sent broken;
    // they would split one report into two lines of the log.
    std::string clean;
    for (char c : line) clean += (c == '\r' || c == '\n') ? ' ' : c;
    std::lock_guard<std::mutex> guard(mLock);
    std::printf("report %s\n", clean.c_str());
    std::fflush(stdout);
    mLines.push_back(std::move(clean));
    while (mLines.size() > _KEPT) mLines.pop_front();
}

std::string ReportLog::Text() const {
    std::lock_guard<std::mutex> guard(mLock);
    std::string text;
    for (const std::string& line : mLines) text += line + "\n";
    return text;
}

} // namespace kavex::demo
