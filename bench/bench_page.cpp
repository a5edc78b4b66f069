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
//   BM_IdleAtLoginPage each program on its own at the loaded login page,
//                      the two taking turns, _IDLE_RUNS runs each: the
//                      program's top-most window (the one a click on its
//                      page lands in) is given the input focus, as a
//                      player's launcher or browser has it, then after
//                      _SETTLE_MS the CPU time its process tree (the program
//                      and its web engine's processes) uses over
//                      _IDLE_SECONDS, and the tree's resident memory at the
//                      end; the medians of the runs. With the focus the
//                      page's focused field shows a blinking caret in both.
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

// Which top-level window a process made: GTK names it on each of them.
std::optional<pid_t> WindowPid(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1) {
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
}

// The top-level window of `pid` that lies above its others and is shown,
// searched under each child of the root window in stacking order (a window
// manager puts a frame around each); 0 when it has none.
Window TopMostWindowOf(Display* display, pid_t pid) {
    Window found = 0;
    std::function<bool(Window)> ownedBy = [&](Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
        if (WindowPid(display, window) == pid) {
            found = window;
            return true;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        bool owned = false;
        if (XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !owned; ++i) owned = ownedBy(children[i]);
            if (children != nullptr) XFree(children);
        }
        return owned;
    };
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window top = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // Bottom to top: the last one found lies above the others.
        for (unsigned int i = 0; i < count; ++i) {
            found = 0;
            if (ownedBy(children[i])) top = found;
        }
        if (children != nullptr) XFree(children);
    }
    return top;
}

// Gives `window` the input focus: asked of a window manager the way a pager
// asks it, and set directly, which is all there is without one.
void Activate(Display* display, Window window) {
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2; // a pager: the request is the player's
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &activate);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

// Whether `window` has the input focus.
bool HasFocus(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window;
}

// What one program costs at its loaded login page, its window focused.
struct Idle {
    double mCpuSeconds = 0;
    double mRssMegabytes = 0;
};

std::optional<Idle> MeasureIdle(Display* display, const Program& program, const Bench& bench, std::string& error) {
    const Started started = StartWithReport(program, bench.mWork, bench.File("loaded"), "KAVEX_REPORT_PAGE_LOADED");
    if (!AwaitReport(started.mReport, started.mPid, started.mStartNs, nullptr)) {
        Stop(started.mPid);
        error = program.mName + ": the login page never finished loading";
        return std::nullopt;
    }
    const Window window = TopMostWindowOf(display, started.mPid);
    if (window != 0) Activate(display, window);
    SleepMs(_SETTLE_MS);
    if (window == 0 || !HasFocus(display, window)) {
        Stop(started.mPid);
        error = program.mName + ": its window did not take the input focus";
        return std::nullopt;
    }
    Idle idle;
    const double before = TreeCpuSeconds(started.mPid);
    SleepMs(_IDLE_SECONDS * 1000);
    idle.mCpuSeconds = TreeCpuSeconds(started.mPid) - before;
    idle.mRssMegabytes = TreeRssMegabytes(started.mPid);
    const bool focused = HasFocus(display, window);
    Stop(started.mPid);
    if (!focused) {
        error = program.mName + ": its window lost the input focus while idle";
        return std::nullopt;
    }
    return idle;
}

void BM_IdleAtLoginPage(benchmark::State& state) {
    Bench bench;
    if (!bench.Prepare(state)) return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    const Program ours = Ours(bench.mOursHome);
    std::string page = _DEFAULT_LOGIN_PAGE;
    std::string error;
    std::vector<double> oursCpu, referenceCpu, oursRss, referenceRss;
    for (auto _ : state) {
        // The untimed first run installs the program and names its page.
        if (!TimePageLoad(ours, bench.mWork, bench.File("loaded"), &page, error)) break;
        const Program reference = Reference(bench.mReferenceHome, page);
        for (int run = 0; run < _IDLE_RUNS && error.empty(); ++run) {
            const std::optional<Idle> a = MeasureIdle(display, ours, bench, error);
            const std::optional<Idle> b = a ? MeasureIdle(display, reference, bench, error) : std::nullopt;
            if (!a || !b) break;
            oursCpu.push_back(a->mCpuSeconds);
            referenceCpu.push_back(b->mCpuSeconds);
            oursRss.push_back(a->mRssMegabytes);
            referenceRss.push_back(b->mRssMegabytes);
        }
    }
    XCloseDisplay(display);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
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
    state.SetLabel("median of " + std::to_string(_IDLE_RUNS) + " runs each, one program at a time, its window " +
                   "given the input focus (both focused, the caret blinking): CPU over " +
                   std::to_string(_IDLE_SECONDS) + " s at the loaded page and memory after it, process trees");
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
    for (int waited = 0; waited < 3000; waited += 50) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) break;
        SleepMs(50);
    }
    Activate(display, window);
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
