// StringFormatter against the C library's snprintf formatting the same log
// line (narrow text), measured in the same run. The counter
// "ratio_vs_snprintf" is formatter time / snprintf time per line: lower is
// better.
//
// Both sides are timed in batches on the thread's CPU clock, taking turns: a
// line takes a few hundred nanoseconds, so timing single lines on the wall
// clock would charge whichever side a busy machine happened to interrupt.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>

#include "BenchSupport.h"
#include "common/StringFormatter.h"

namespace {

constexpr int _BATCH = 256;

void BM_FormatLogLine(benchmark::State& state)
{
    char16_t wide[8192];
    char narrow[8192];
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const double t0 = bench::ThreadCpuSeconds();
        for (int i = 0; i < _BATCH; ++i) {
            kavex::StringFormatter::FormatBuffer(wide, 8192, u"[WS] Download %ls failed: %d (%3.2f%%) at %.8x",
                                                 u"http://host/file.bin", -404 - i, 57.25, 0xBEEFu);
            benchmark::DoNotOptimize(wide);
        }
        const double t1 = bench::ThreadCpuSeconds();
        for (int i = 0; i < _BATCH; ++i) {
            std::snprintf(narrow, sizeof narrow, "[WS] Download %s failed: %d (%3.2f%%) at %.8x",
                          "http://host/file.bin", -404 - i, 57.25, 0xBEEFu);
            benchmark::DoNotOptimize(narrow);
        }
        const double t2 = bench::ThreadCpuSeconds();
        ours += t1 - t0;
        reference += t2 - t1;
    }
    state.SetItemsProcessed(state.iterations() * _BATCH);
    state.counters["ratio_vs_snprintf"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_FormatLogLine);

} // namespace

BENCHMARK_MAIN();
