#include "common/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace kavex {

namespace {

// Constant-initialised, so a check that fails while other files are still
// being initialised finds a valid (null) pointer and uses the fallback.
constinit std::atomic<AssertReporter> gReporter{nullptr};
constinit std::atomic<FailureReporter> gFailureReporter{nullptr};

std::string AsciiOf(const char16_t* text) {
    std::string ascii;
    for (const char16_t* unit = text != nullptr ? text : u""; *unit != u'\0'; ++unit) {
        ascii.push_back(*unit < 0x80 ? static_cast<char>(*unit) : '?');
    }
    return ascii;
}

// Used until the log installs its reporter (and in programs that never link
// the log): plain ASCII on standard error, other units shown as '?'.
void ReportToStandardError(const char16_t* expression, const char* shownFile, int line) {
    std::fprintf(stderr, "Assertion Failed : %s\n%s:%d\n", AsciiOf(expression).c_str(), shownFile, line);
}

} // namespace

void SetAssertReporter(AssertReporter reporter) {
    gReporter.store(reporter, std::memory_order_release);
}

const char* AssertShownFile(const char* file) {
    const char* shown = file != nullptr ? file : "";
    for (const char* marker : {"/src/", "/tests/", "/tools/", "/include/"}) {
        if (const char* found = std::strstr(shown, marker)) {
            return found + 1;
        }
    }
    return shown;
}

void AssertReport(const char16_t* expression, const char* file, int line) {
    AssertReporter reporter = gReporter.load(std::memory_order_acquire);
    (reporter != nullptr ? reporter : &ReportToStandardError)(expression, AssertShownFile(file), line);
}

void SetFailureReporter(FailureReporter reporter) {
    gFailureReporter.store(reporter, std::memory_order_release);
}

void ReportFailure(const char16_t* text) {
    if (FailureReporter reporter = gFailureReporter.load(std::memory_order_acquire)) {
        reporter(text);
        return;
    }
    std::fprintf(stderr, "%s\n", AsciiOf(text).c_str());
}

} // namespace kavex
