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
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr int _RUNS = 11;
// The port of the site in the default launcher script.
constexpr int _SITE_PORT = 8765;
constexpr int64_t _NS_PER_MS = 1000000;
// No program may take longer than this to show its window.
constexpr int64_t _GIVE_UP_NS = 60000 * _NS_PER_MS;
// How often the report file and the X connection are looked at.
constexpr int _POLL_MS = 2;
constexpr const char* _NETWORK_VARIABLE = "KAVEX_BENCH_NETWORK";

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void SleepMs(int milliseconds) {
    timespec pause{0, long(milliseconds) * _NS_PER_MS};
    nanosleep(&pause, nullptr);
}

bool WriteText(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

// A network namespace of this process's own with its loopback up: when the
// right to make one is missing, a user namespace of its own grants it.
bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
            return false;
        }
    }
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    if (control < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ioctl(control, SIOCSIFFLAGS, &request) == 0;
    close(control);
    return up;
}

using Variables = std::vector<std::pair<std::string, std::string>>;

// This process's environment with `changes` applied.
std::vector<std::string> EnvironmentWith(const Variables& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; });
        if (!changed) result.push_back(text);
    }
    for (const auto& [name, value] : changes) result.push_back(name + "=" + value);
    return result;
}

// Starts a program in `folder` with its output thrown away.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& folder) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

bool Ended(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Asks the program to end, and makes it after five seconds.
void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < 5000; waited += _POLL_MS) {
        if (Ended(pid)) return;
        SleepMs(_POLL_MS);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

bool Answers(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(s);
    return ok;
}

// The demo site of this build on its standard port, for as long as it lives.
class DemoSite {
public:
    ~DemoSite() { Stop(mPid); }
    bool Start(const std::string& folder, std::string& error) {
        if (Answers(_SITE_PORT)) {
            error = "another site answers on 127.0.0.1:" + std::to_string(_SITE_PORT) + "; stop it first";
            return false;
        }
        mPid = Spawn({KAVEX_DEMO_SERVER, "--port", std::to_string(_SITE_PORT), "--data", KAVEX_BINARY_DIR},
                     EnvironmentWith({}), folder);
        for (int waited = 0; waited < 10000; waited += 10) {
            if (Ended(mPid)) {
                mPid = -1;
                break;
            }
            if (Answers(_SITE_PORT)) return true;
            SleepMs(10);
        }
        Stop(mPid);
        mPid = -1;
        error = "kavex-demo-server did not start (is the demo loader built?)";
        return false;
    }

private:
    pid_t mPid = -1;
};

// The top-level windows the X server maps, each with the moment this
// process first heard of it.
class MapWatcher {
public:
    ~MapWatcher() {
        if (mDisplay != nullptr) XCloseDisplay(mDisplay);
    }
    bool Open() {
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr) return false;
        mRoot = DefaultRootWindow(mDisplay);
        XSelectInput(mDisplay, mRoot, SubstructureNotifyMask);
        XSync(mDisplay, False);
        return true;
    }
    // Forgets what was mapped before.
    void Clear() {
        Drain();
        mMapped.clear();
    }
    // Waits up to `milliseconds` for news from the server and takes it in.
    void Wait(int milliseconds) {
        pollfd watch{ConnectionNumber(mDisplay), POLLIN, 0};
        poll(&watch, 1, milliseconds);
        Drain();
    }
    std::optional<int64_t> MappedAt(uint64_t window) const {
        auto it = mMapped.find(window);
        if (it == mMapped.end()) return std::nullopt;
        return it->second;
    }

private:
    void Drain() {
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type == MapNotify && event.xmap.event == mRoot) {
                mMapped.emplace(uint64_t(event.xmap.window), NowNs());
            }
        }
    }
    Display* mDisplay = nullptr;
    Window mRoot = 0;
    std::map<uint64_t, int64_t> mMapped;
};

// The line a program appends when its window is first shown.
struct Report {
    int64_t mShownNs = 0;
    uint64_t mWindow = 0;
};

std::optional<Report> ReadReport(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || in.eof()) return std::nullopt; // no line, or not ended yet
    Report report;
    unsigned long long window = 0;
    long long shown = 0;
    if (std::sscanf(line.c_str(), "%lld %llu", &shown, &window) != 2) return std::nullopt;
    report.mShownNs = shown;
    report.mWindow = window;
    return report;
}

struct Program {
    std::string mName;
    std::vector<std::string> mArguments;
    Variables mVariables;
};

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
    std::optional<Report> report;
    while (!shown) {
        if (watcher != nullptr) {
            watcher->Wait(_POLL_MS);
        } else {
            SleepMs(_POLL_MS);
        }
        if (!report) report = ReadReport(reportPath);
        if (report && watcher == nullptr) shown = report->mShownNs;
        if (report && watcher != nullptr) shown = watcher->MappedAt(report->mWindow);
        if (shown) break;
        if (NowNs() - start > _GIVE_UP_NS || Ended(pid)) {
            error = program.mName + (report ? ": the X server never mapped the window it reported"
                                            : ": no window was shown");
            Stop(pid);
            return std::nullopt;
        }
    }
    Stop(pid);
    return double(*shown - start) / _NS_PER_MS;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A temporary folder removed with this object.
struct Scratch {
    std::filesystem::path mPath;
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kavex-startup-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
    }
};

void RunStartup(benchmark::State& state, const char* backend, bool desktop) {
    Scratch scratch;
    if (scratch.mPath.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::filesystem::path home = scratch.mPath / "home";
    const std::filesystem::path work = scratch.mPath / "work";
    for (const char* sub : {".config", ".local/share", ".cache"}) std::filesystem::create_directories(home / sub);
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

    const Variables homeVariables = {{"HOME", home.string()},
                                     {"XDG_CONFIG_HOME", (home / ".config").string()},
                                     {"XDG_DATA_HOME", (home / ".local/share").string()},
                                     {"XDG_CACHE_HOME", (home / ".cache").string()}};
    Program ours{"kavex", {KAVEX_PROGRAM, "/noshortcut"}, homeVariables};
    ours.mVariables.emplace_back("KAVEX_BACKEND", backend);
    const Program reference{"reference-window", {KAVEX_REFERENCE_WINDOW}, homeVariables};
    MapWatcher* watching = desktop ? &watcher : nullptr;

    std::vector<double> oursMs;
    std::vector<double> referenceMs;
    // The untimed first runs install the program into its home and bring
    // both programs' files into the page cache.
    for (auto _ : state) {
        for (int run = 0; run <= _RUNS; ++run) {
            const std::optional<double> a = TimeFirstShowing(ours, work.string(), report, watching, error);
            const std::optional<double> b = a ? TimeFirstShowing(reference, work.string(), report, watching, error)
                                              : std::nullopt;
            if (!a || !b) {
                state.SkipWithError(error.c_str());
                return;
            }
            if (run == 0) continue;
            oursMs.push_back(*a);
            referenceMs.push_back(*b);
        }
    }
    const double oursMedian = Median(oursMs);
    const double referenceMedian = Median(referenceMs);
    state.counters["ours_ms"] = oursMedian;
    state.counters["reference_ms"] = referenceMedian;
    state.counters["ratio"] = referenceMedian > 0 ? oursMedian / referenceMedian : 0;
    const char* network = std::getenv(_NETWORK_VARIABLE);
    state.SetLabel(std::string("median of ") + std::to_string(_RUNS) + " runs, ours: " + backend + ", site on " +
                   (network != nullptr ? network : "the machine's") + " loopback");
}

// Lower is better: the ratio is ours over the reference.
void BM_StartupHeadless(benchmark::State& state) { RunStartup(state, "headless", false); }
void BM_StartupDesktop(benchmark::State& state) { RunStartup(state, "gtk", true); }

} // namespace

BENCHMARK(BM_StartupHeadless)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupDesktop)->Iterations(1)->Unit(benchmark::kMillisecond);

// Without a display the benchmark runs itself again in a network of its own
// on a private X server with its own D-Bus session.
int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if ((display == nullptr || *display == '\0') && std::getenv("KAVEX_DESKTOP_INNER") == nullptr) {
        setenv(_NETWORK_VARIABLE, EnterPrivateNetwork() ? "a private" : "the machine's", 1);
        std::vector<std::string> arguments = {"/bin/sh", KAVEX_XVFB_WRAPPER,
                                              std::filesystem::read_symlink("/proc/self/exe").string()};
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
        std::vector<char*> args;
        for (std::string& a : arguments) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::perror("bench_startup: cannot run under " KAVEX_XVFB_WRAPPER);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
