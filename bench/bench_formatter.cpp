// StringFormatter against the C library's snprintf formatting the same log
// line (narrow text), measured in the same run. The counter
// "ratio_vs_snprintf" is formatter time / snprintf time per line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "common/StringFormatter.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_FormatLogLine(benchmark::State& state)
{
    char16_t wide[8192];
    char narrow[8192];
    Clock::duration ours{}, reference{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        kavex::StringFormatter::FormatBuffer(wide, 8192, u"[WS] Download %ls failed: %d (%3.2f%%) at %.8x",
                                             u"http://host/file.bin", -404, 57.25, 0xBEEFu);
        const auto t1 = Clock::now();
        std::snprintf(narrow, sizeof narrow, "[WS] Download %s failed: %d (%3.2f%%) at %.8x", "http://host/file.bin",
                      -404, 57.25, 0xBEEFu);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(wide);
        benchmark::DoNotOptimize(narrow);
        ours += t1 - t0;
        reference += t2 - t1;
    }
    state.counters["ratio_vs_snprintf"] = double(ours.count()) / double(reference.count() ? reference.count() : 1);
}
BENCHMARK(BM_FormatLogLine);

} // namespace

BENCHMARK_MAIN();
