// Start-up: from starting `kavex` to the first showing of its launcher
// window, against reference-window (reference_window.c), the least a GTK
// program does to show one window. Each figure is the median of _RUNS runs
// per program, the two taking turns, after one untimed run of each.
//
//   headless  KAVEX_BACKEND=headless. Both programs say when their window is
//             first shown (KAVEX_REPORT_FIRST_SHOWN=file: kavex once the
//             launcher window is visible and painted, the reference at its
//             window's first draw); the figure is that moment less the moment
//             this process started the program, on the monotonic clock they
//             share.
//   desktop   KAVEX_BACKEND=gtk on the X server. The moment is when the X
//             server maps the window the program reported, which this process
//             sees on the root window; for both programs alike.
//
// kavex runs as a player starts it again: with a home of its own (HOME and
// the XDG folders in a temporary folder, installed by the untimed first run)
// against the demo site its default script names, 127.0.0.1:8765, served by
// this build's kavex-demo-server (which offers this very program, so no
// upgrade starts). Without a display the benchmark runs itself in a network
// of its own, where no other site can hold that port, on a private X server
// (tests/desktop/run-under-xvfb.sh); the result's label says which network
// it had.
#include "desktop_bench.h"

namespace {

using namespace bench;

constexpr int _RUNS = 11;

// Starts the program, waits for its window's first showing and ends it.
// Milliseconds from the start, or nothing (with `error`) when it failed.
std::optional<double> TimeFirstShowing(const Program& program, const std::string& folder,
                                       const std::string& reportPath, MapWatcher* watcher, std::string& error) {
    std::filesystem::remove(reportPath);
    if (watcher != nullptr) watcher->Clear();
    Variables variables = program.mVariables;
    variables.emplace_back("KAVEX_REPORT_FIRST_SHOWN", reportPath);
    const std::vector<std::string> environment = EnvironmentWith(variables);
    const int64_t start = NowNs();
    const pid_t pid = Spawn(program.mArguments, environment, folder);
    if (pid < 0) {
        error = "cannot start " + program.mName;
        return std::nullopt;
    }
    std::optional<int64_t> shown;
    const std::optional<Report> report = AwaitReport(reportPath, pid, start, watcher);
    const uint64_t window = report ? std::strtoull(report->mWhat.c_str(), nullptr, 10) : 0;
    while (report && !shown) {
        shown = watcher == nullptr ? report->mTimeNs : watcher->MappedAt(window);
        if (shown) break;
        watcher->Wait(_POLL_MS);
        if (NowNs() - start > _GIVE_UP_NS || Ended(pid)) break;
    }
    if (!shown) {
        error = program.mName + (report ? ": the X server never mapped the window it reported" : ": no window was shown");
        Stop(pid);
        return std::nullopt;
    }
    Stop(pid);
    return double(*shown - start) / _NS_PER_MS;
}

void RunStartup(benchmark::State& state, const char* backend, bool desktop) {
    Scratch scratch;
    if (scratch.mPath.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::filesystem::path work = scratch.mPath / "work";
    std::filesystem::create_directories(work);
    const std::string report = (scratch.mPath / "shown").string();

    std::string error;
    DemoSite site;
    if (!site.Start(scratch.mPath.string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    MapWatcher watcher;
    if (!watcher.Open()) {
        state.SkipWithError("no X display (DISPLAY, or xvfb-run for a private one)");
        return;
    }

    const Variables homeVariables = MakeHome(scratch.mPath);
    Program ours{"kavex", {KAVEX_PROGRAM, "/noshortcut"}, homeVariables};
    ours.mVariables.emplace_back("KAVEX_BACKEND", backend);
    const Program reference{"reference-window", {KAVEX_REFERENCE_WINDOW}, homeVariables};
    MapWatcher* watching = desktop ? &watcher : nullptr;

    const auto time = [&](bool isOurs, int) {
        return TimeFirstShowing(isOurs ? ours : reference, work.string(), report, watching, error);
    };
    if (!TimeInTurns(state, _RUNS, time, error)) return;
    state.SetLabel(std::string("median of ") + std::to_string(_RUNS) + " runs, ours: " + backend + ", site on " +
                   NetworkName());
}

// Lower is better: the ratio is ours over the reference.
void BM_StartupHeadless(benchmark::State& state) { RunStartup(state, "headless", false); }
void BM_StartupDesktop(benchmark::State& state) { RunStartup(state, "gtk", true); }

} // namespace

BENCHMARK(BM_StartupHeadless)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupDesktop)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunDesktopBenchmarks(argc, argv); }
