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

// Used until the log installs its reporter (and in programs that never link
// the log): plain ASCII on standard error, other units shown as '?'.
void ReportToStandardError(const char16_t* expression, const char* shownFile, int line) {
    std::string text;
    for (const char16_t* unit = expression != nullptr ? expression : u""; *unit != u'\0'; ++unit) {
        text.push_back(*unit < 0x80 ? static_cast<char>(*unit) : '?');
    }
    std::fprintf(stderr, "Assertion Failed : %s\n%s:%d\n", text.c_str(), shownFile, line);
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

} // namespace kavex
