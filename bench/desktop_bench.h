// What the desktop benchmarks share: starting and ending programs with an
// environment and a home of their own, the demo site on its standard port,
// the X server's news of mapped windows, the lines programs append to report
// a moment, the CPU time and memory of a program with the processes it
// started, and running the benchmark itself on a private X server in a
// network of its own when no display is given.
//
// The build defines KAVEX_DEMO_SERVER, KAVEX_BINARY_DIR and
// KAVEX_XVFB_WRAPPER for every benchmark that includes this.
#pragma once

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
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
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

// The port of the site in the default launcher script.
constexpr int _SITE_PORT = 8765;
constexpr int64_t _NS_PER_MS = 1000000;
// No program may take longer than this to show its window or load its page.
constexpr int64_t _GIVE_UP_NS = 60000 * _NS_PER_MS;
// How often the report file and the X connection are looked at.
constexpr int _POLL_MS = 2;
constexpr const char* _NETWORK_VARIABLE = "KAVEX_BENCH_NETWORK";

inline int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Sleeps the whole time: a signal (a child ending) only interrupts it.
inline void SleepMs(int milliseconds) {
    timespec pause{milliseconds / 1000, long(milliseconds % 1000) * _NS_PER_MS};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

inline bool WriteText(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

// A network namespace of this process's own with its loopback up: when the
// right to make one is missing, a user namespace of its own grants it.
inline bool EnterPrivateNetwork() {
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
inline std::vector<std::string> EnvironmentWith(const Variables& changes) {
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
inline pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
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

inline bool Ended(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Asks the program to end, and makes it after five seconds.
inline void Stop(pid_t pid) {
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

inline bool Answers(int port) {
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
    // `options` are added to the site's command line (--auto-login).
    bool Start(const std::string& folder, std::string& error, const std::vector<std::string>& options = {}) {
        if (Answers(_SITE_PORT)) {
            error = "another site answers on 127.0.0.1:" + std::to_string(_SITE_PORT) + "; stop it first";
            return false;
        }
        std::vector<std::string> arguments = {KAVEX_DEMO_SERVER, "--port", std::to_string(_SITE_PORT), "--data",
                                              KAVEX_BINARY_DIR};
        arguments.insert(arguments.end(), options.begin(), options.end());
        mPid = Spawn(arguments, EnvironmentWith({}), folder);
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

// The first line a program appends to report a moment: the monotonic time
// in nanoseconds and what it is about (a window's X id, a page's address).
struct Report {
    int64_t mTimeNs = 0;
    std::string mWhat;
};

inline std::optional<Report> ReadReport(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || in.eof()) return std::nullopt; // no line, or not ended yet
    std::istringstream fields(line);
    Report report;
    long long time = 0;
    if (!(fields >> time)) return std::nullopt;
    report.mTimeNs = time;
    std::getline(fields >> std::ws, report.mWhat);
    return report;
}

struct Program {
    std::string mName;
    std::vector<std::string> mArguments;
    Variables mVariables;
};

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A temporary folder removed with this object.
struct Scratch {
    std::filesystem::path mPath;
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kavex-bench-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
    }
};

// A home of its own for each program: HOME and the XDG folders inside
// `scratch`, created. The variables that point there.
inline Variables MakeHome(const std::filesystem::path& scratch) {
    const std::filesystem::path home = scratch / "home";
    for (const char* sub : {".config", ".local/share", ".cache"}) std::filesystem::create_directories(home / sub);
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_DATA_HOME", (home / ".local/share").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()}};
}

// The fields of /proc/<pid>/stat after the command name: field 3 (the
// state) first; empty when the process is gone.
inline std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    std::vector<std::string> fields;
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return fields;
    std::istringstream split(text.substr(close + 2));
    for (std::string field; split >> field;) fields.push_back(field);
    return fields;
}

// The processes `root` started, and theirs, with `root` itself: the
// program together with its web engine's processes.
inline std::vector<pid_t> ProcessTree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = pid_t(std::atoi(entry->d_name));
            if (pid <= 0) continue;
            const std::vector<std::string> fields = StatFields(pid);
            if (fields.size() > 1) parents[pid] = pid_t(std::atoi(fields[1].c_str()));
        }
        closedir(proc);
    }
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) tree.push_back(pid);
        }
    }
    return tree;
}

// User and system CPU seconds the process tree of `root` has used so far
// (of the processes alive now).
inline double TreeCpuSeconds(pid_t root) {
    const double ticks = double(sysconf(_SC_CLK_TCK));
    double seconds = 0;
    for (pid_t pid : ProcessTree(root)) {
        // utime and stime are fields 14 and 15.
        const std::vector<std::string> fields = StatFields(pid);
        if (fields.size() > 12) seconds += double(std::stoull(fields[11]) + std::stoull(fields[12])) / ticks;
    }
    return seconds;
}

// The resident memory of the process tree of `root` in MB (10^6 bytes):
// the sum of each process's VmRSS, as a process list shows it.
inline double TreeRssMegabytes(pid_t root) {
    double kilobytes = 0;
    for (pid_t pid : ProcessTree(root)) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                kilobytes += std::atof(line.c_str() + 6);
                break;
            }
        }
    }
    return kilobytes * 1024.0 / 1e6;
}

// Waits until the report file holds its line, the program ends or the time
// runs out; with `watcher`, the X server's news is taken in meanwhile.
inline std::optional<Report> AwaitReport(const std::string& path, pid_t pid, int64_t start, MapWatcher* watcher) {
    for (;;) {
        if (watcher != nullptr) {
            watcher->Wait(_POLL_MS);
        } else {
            SleepMs(_POLL_MS);
        }
        if (std::optional<Report> report = ReadReport(path)) return report;
        if (NowNs() - start > _GIVE_UP_NS || Ended(pid)) return std::nullopt;
    }
}

// Times both programs `runs` times, taking turns, after one untimed run of
// each (which installs the program into its home and brings both programs'
// files into the page cache), and reports the medians as the counters
// ours_ms and reference_ms and their ratio (lower is better).
// `time(ours, run)` gives the milliseconds of one run (run 0 is the untimed
// one), or nothing with `error` set; false when a run failed.
inline bool TimeInTurns(benchmark::State& state, int runs,
                        const std::function<std::optional<double>(bool ours, int run)>& time, std::string& error) {
    std::vector<double> oursMs;
    std::vector<double> referenceMs;
    for (auto _ : state) {
        for (int run = 0; run <= runs; ++run) {
            const std::optional<double> a = time(true, run);
            const std::optional<double> b = a ? time(false, run) : std::nullopt;
            if (!a || !b) {
                state.SkipWithError(error.c_str());
                return false;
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
    return true;
}

// Which network the site was on, for the results' labels.
inline std::string NetworkName() {
    const char* network = std::getenv(_NETWORK_VARIABLE);
    return std::string(network != nullptr ? network : "the machine's") + " loopback";
}

// Without a display the benchmark runs itself again in a network of its own
// on a private X server with its own D-Bus session; then it runs the
// benchmarks.
inline int RunDesktopBenchmarks(int argc, char** argv) {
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
        std::perror("cannot run under " KAVEX_XVFB_WRAPPER);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
