// The login page and what the program costs while the player does nothing,
// on the desktop (KAVEX_BACKEND=gtk), against reference-webkit
// (reference_webkit.c): one GTK window with one WebKitWebView loading the
// same page, what a player would otherwise run to reach the game.
//
//   BM_LoginPage       from starting the program to the login page's load
//                      finished (its onload ran), as each program reports it
//                      (KAVEX_REPORT_PAGE_LOADED=file); the median of _RUNS
//                      runs per program, the two taking turns, after one
//                      untimed run of each. The reference loads the address
//                      the program's untimed run reported.
//   BM_IdleAtLoginPage both programs at the loaded login page, started
//                      together: the CPU time their process trees (the
//                      program and its web engine's processes) use over
//                      _IDLE_SECONDS, from _SETTLE_MS after both pages loaded,
//                      and the trees' resident memory at the end; the median
//                      of _IDLE_RUNS runs.
//   BM_IdleInGame      the program alone, in the game: the demo site signs in
//                      and picks a server by itself (--auto-login), the demo
//                      game renders in the main window; under a window
//                      manager (xfwm4), first with another window in front
//                      (the main window in the background), then with the
//                      main window minimised. Each figure is the process
//                      tree's CPU time over _IDLE_SECONDS in percent of one
//                      core. There is no reference: the figure stands alone.
//
// Every ratio is ours over the reference: lower is better. Each program runs
// with a home of its own against the demo site of the default script,
// 127.0.0.1:8765, served by this build's kavex-demo-server; without a display
// the benchmark runs itself in a network of its own on a private X server
// (tests/desktop/run-under-xvfb.sh).
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "desktop_bench.h"

namespace {

using namespace bench;

constexpr int _RUNS = 11;
constexpr int _IDLE_RUNS = 3;
constexpr int _IDLE_SECONDS = 30;
// After the page loaded, the page's and engine's own after-load work ends.
constexpr int _SETTLE_MS = 2000;
// The demo game road: sign-in, server list, game page, loader download.
constexpr int64_t _GAME_GIVE_UP_NS = 90000 * _NS_PER_MS;
constexpr const char* _DEFAULT_LOGIN_PAGE = "http://127.0.0.1:8765/login.html";

Program Ours(const Variables& home) {
    Program ours{"kavex", {KAVEX_PROGRAM, "/noshortcut"}, home};
    ours.mVariables.emplace_back("KAVEX_BACKEND", "gtk");
    return ours;
}

Program Reference(const Variables& home, const std::string& page) {
    return Program{"reference-webkit", {KAVEX_REFERENCE_WEBKIT, page}, home};
}

// A started program that reports when its page has loaded.
struct Started {
    pid_t mPid = -1;
    int64_t mStartNs = 0;
    std::string mReport;
};

Started StartWithReport(const Program& program, const std::string& folder, const std::string& report,
                        const char* variable) {
    std::filesystem::remove(report);
    Variables variables = program.mVariables;
    variables.emplace_back(variable, report);
    Started started;
    started.mReport = report;
    started.mStartNs = NowNs();
    started.mPid = Spawn(program.mArguments, EnvironmentWith(variables), folder);
    return started;
}

// Starts the program, waits for its page to load and ends it. Milliseconds
// from the start, or nothing (with `error`).
std::optional<double> TimePageLoad(const Program& program, const std::string& folder, const std::string& report,
                                   std::string* page, std::string& error) {
    const Started started = StartWithReport(program, folder, report, "KAVEX_REPORT_PAGE_LOADED");
    const std::optional<Report> loaded = AwaitReport(report, started.mPid, started.mStartNs, nullptr);
    Stop(started.mPid);
    if (!loaded) {
        error = program.mName + ": the login page never finished loading";
        return std::nullopt;
    }
    if (page != nullptr) *page = loaded->mWhat;
    return double(loaded->mTimeNs - started.mStartNs) / _NS_PER_MS;
}

// Everything a benchmark run needs: a scratch folder, two homes, the site.
struct Bench {
    Scratch mScratch;
    std::string mWork;
    Variables mOursHome;
    Variables mReferenceHome;
    DemoSite mSite;

    bool Prepare(benchmark::State& state, const std::vector<std::string>& siteOptions = {}) {
        if (mScratch.mPath.empty()) {
            state.SkipWithError("cannot make a temporary folder");
            return false;
        }
        mWork = (mScratch.mPath / "work").string();
        std::filesystem::create_directories(mWork);
        mOursHome = MakeHome(mScratch.mPath / "ours");
        mReferenceHome = MakeHome(mScratch.mPath / "reference");
        std::string error;
        if (!mSite.Start(mScratch.mPath.string(), error, siteOptions)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        return true;
    }
    std::string File(const char* name) const { return (mScratch.mPath / name).string(); }
};

void BM_LoginPage(benchmark::State& state) {
    Bench bench;
    if (!bench.Prepare(state)) return;
    const Program ours = Ours(bench.mOursHome);
    std::string page = _DEFAULT_LOGIN_PAGE;
    std::string error;
    // The untimed first run of the program tells which address its login
    // page has; the reference loads the same.
    const auto time = [&](bool isOurs, int run) {
        if (isOurs) return TimePageLoad(ours, bench.mWork, bench.File("loaded"), run == 0 ? &page : nullptr, error);
        return TimePageLoad(Reference(bench.mReferenceHome, page), bench.mWork, bench.File("loaded"), nullptr, error);
    };
    if (!TimeInTurns(state, _RUNS, time, error)) return;
    state.SetLabel("median of " + std::to_string(_RUNS) + " runs, start to " + page + " loaded, site on " +
                   NetworkName());
}

void BM_IdleAtLoginPage(benchmark::State& state) {
    Bench bench;
    if (!bench.Prepare(state)) return;
    const Program ours = Ours(bench.mOursHome);
    std::string page = _DEFAULT_LOGIN_PAGE;
    std::string error;
    for (auto _ : state) {
        // The untimed first run installs the program and names its page.
        if (!TimePageLoad(ours, bench.mWork, bench.File("loaded"), &page, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const Program reference = Reference(bench.mReferenceHome, page);
    std::vector<double> oursCpu, referenceCpu, oursRss, referenceRss;
    for (int run = 0; run < _IDLE_RUNS; ++run) {
        Started a = StartWithReport(ours, bench.mWork, bench.File("ours-loaded"), "KAVEX_REPORT_PAGE_LOADED");
        Started b = StartWithReport(reference, bench.mWork, bench.File("reference-loaded"), "KAVEX_REPORT_PAGE_LOADED");
        const bool loaded = AwaitReport(a.mReport, a.mPid, a.mStartNs, nullptr) &&
                            AwaitReport(b.mReport, b.mPid, b.mStartNs, nullptr);
        if (!loaded) {
            Stop(a.mPid);
            Stop(b.mPid);
            state.SkipWithError("a program never finished loading the login page");
            return;
        }
        SleepMs(_SETTLE_MS);
        const double a0 = TreeCpuSeconds(a.mPid);
        const double b0 = TreeCpuSeconds(b.mPid);
        SleepMs(_IDLE_SECONDS * 1000);
        oursCpu.push_back(TreeCpuSeconds(a.mPid) - a0);
        referenceCpu.push_back(TreeCpuSeconds(b.mPid) - b0);
        oursRss.push_back(TreeRssMegabytes(a.mPid));
        referenceRss.push_back(TreeRssMegabytes(b.mPid));
        Stop(a.mPid);
        Stop(b.mPid);
    }
    const double cpuA = Median(oursCpu), cpuB = Median(referenceCpu);
    const double rssA = Median(oursRss), rssB = Median(referenceRss);
    state.counters["ours_cpu_s"] = cpuA;
    state.counters["reference_cpu_s"] = cpuB;
    // A reference that used no measurable time at all counts as one tick.
    const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
    state.counters["cpu_ratio"] = cpuA / std::max(cpuB, tick);
    state.counters["ours_rss_MB"] = rssA;
    state.counters["reference_rss_MB"] = rssB;
    state.counters["rss_ratio"] = rssB > 0 ? rssA / rssB : 0;
    state.SetLabel("median of " + std::to_string(_IDLE_RUNS) + " runs, CPU over " + std::to_string(_IDLE_SECONDS) +
                   " s at the loaded page and memory after it, process trees");
}

// The window manager the game benchmark needs to minimise a window: xfwm4
// without its compositor, started on this display and ended with this
// object, unless one already runs.
class WindowManager {
public:
    ~WindowManager() { Stop(mPid); }
    bool Start(Display* display, std::string& error) {
        if (Running(display)) return true;
        mPid = Spawn({"/usr/bin/xfwm4", "--compositor=off", "--sm-client-disable"}, EnvironmentWith({}), "/");
        for (int waited = 0; waited < 10000; waited += 50) {
            if (Running(display)) return true;
            if (Ended(mPid)) break;
            SleepMs(50);
        }
        error = "no window manager: xfwm4 did not start (make deps installs it)";
        return false;
    }

private:
    static bool Running(Display* display) {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool present = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                                &type, &format, &count, &after, &data) == Success &&
                             count == 1;
        if (data != nullptr) XFree(data);
        return present;
    }
    pid_t mPid = -1;
};

// A plain window of this process that takes the focus, putting the
// program's windows in the background.
Window ShowWindowInFront(Display* display) {
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 400, 300, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "In front");
    XMapRaised(display, window);
    XSync(display, False);
    // Asked of the window manager the way a pager asks it, then directly.
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2; // a pager: the request is the player's
    activate.xclient.data.l[1] = CurrentTime;
    for (int waited = 0; waited < 3000; waited += 50) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) break;
        SleepMs(50);
    }
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &activate);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return window;
}

// Percent of one core the process tree of `pid` uses over the idle time.
double IdleCorePercent(pid_t pid) {
    const double before = TreeCpuSeconds(pid);
    SleepMs(_IDLE_SECONDS * 1000);
    return (TreeCpuSeconds(pid) - before) * 100.0 / _IDLE_SECONDS;
}

void BM_IdleInGame(benchmark::State& state) {
    Bench bench;
    if (!bench.Prepare(state, {"--auto-login"})) return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    std::string error;
    double background = 0, minimised = 0;
    {
        WindowManager manager;
        if (!manager.Start(display, error)) {
            XCloseDisplay(display);
            state.SkipWithError(error.c_str());
            return;
        }
        for (auto _ : state) {
            const Started game =
                StartWithReport(Ours(bench.mOursHome), bench.mWork, bench.File("game"), "KAVEX_REPORT_GAME_RENDERING");
            std::optional<Report> rendering;
            while (!rendering && NowNs() - game.mStartNs < _GAME_GIVE_UP_NS && !Ended(game.mPid)) {
                SleepMs(50);
                rendering = ReadReport(game.mReport);
            }
            if (!rendering) {
                Stop(game.mPid);
                error = "the demo game never rendered";
                break;
            }
            SleepMs(_SETTLE_MS);
            const Window front = ShowWindowInFront(display);
            SleepMs(_SETTLE_MS);
            background = IdleCorePercent(game.mPid);
            XDestroyWindow(display, front);
            XIconifyWindow(display, Window(std::strtoull(rendering->mWhat.c_str(), nullptr, 10)),
                           DefaultScreen(display));
            XSync(display, False);
            SleepMs(_SETTLE_MS);
            minimised = IdleCorePercent(game.mPid);
            Stop(game.mPid);
        }
    }
    XCloseDisplay(display);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["ours_background_pct"] = background;
    state.counters["ours_minimised_pct"] = minimised;
    state.SetLabel("CPU over " + std::to_string(_IDLE_SECONDS) +
                   " s in percent of one core, process tree, the demo game's main window in the background, then "
                   "minimised (xfwm4)");
}

} // namespace

BENCHMARK(BM_LoginPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleAtLoginPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleInGame)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunDesktopBenchmarks(argc, argv); }
