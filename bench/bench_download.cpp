// 256 MiB from a loopback server into a file: the program's file-bound
// download (streamed into "<file>.part", flushed and renamed into place by
// its worker, as the launcher saves the plug-in installer, the hall program
// and an upgrade) against curl's command-line tool writing the same file,
// timed in the same run. Reports the time ratio (goal: at most 1.0) and the
// peak memory of both (ours: at most 32 MiB above the process's baseline).
//
// Both sides write the file into a memory-backed folder (/dev/shm when it is
// there, otherwise $TMPDIR or /tmp), so neither side gets away with throwing
// the body away. The label of the result names the folder used.
//
// Memory: ours is the growth of this process's peak resident size over the
// request; curl's is the peak resident size of its process (getrusage of the
// child). A file in tmpfs lives in the page cache, which is not part of
// curl's resident size: curl's figure is the tool itself.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "transfer/DownloadSlot.h"
#include "transfer/WebClient.h"

extern char** environ;

namespace {

using bench::FileFolder;
using bench::ResetPeak;
using bench::StatusKiB;

constexpr size_t _BODY = 256u * 1024 * 1024;

// A minimal HTTP server: every connection gets the same generated body and
// is closed. Enough for a throughput measurement, nothing else.
class BodyServer {
public:
    BodyServer() {
        mListen = bench::ListenOnLoopback(mPort);
        mPiece.resize(1 << 20);
        for (size_t i = 0; i < mPiece.size(); ++i) {
            mPiece[i] = static_cast<char>('a' + i % 26);
        }
        mThread = std::thread([this] { Run(); });
    }
    ~BodyServer() {
        mStop = true;
        shutdown(mListen, SHUT_RDWR);
        close(mListen);
        mThread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort) + "/body"; }
    // Processor time the server thread has spent on finished connections.
    double CpuSeconds() const { return mCpuSeconds.load(); }

private:
    void Run() {
        while (!mStop) {
            int connection = accept(mListen, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            const double cpuStart = bench::ThreadCpuSeconds();
            char request[4096];
            ssize_t got = recv(connection, request, sizeof(request), 0);
            (void)got;
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                               std::to_string(_BODY) + "\r\nConnection: close\r\n\r\n";
            bool ok = send(connection, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
            for (size_t sent = 0; ok && sent < _BODY;) {
                size_t piece = std::min(mPiece.size(), _BODY - sent);
                ssize_t n = send(connection, mPiece.data(), piece, MSG_NOSIGNAL);
                ok = n > 0;
                sent += ok ? static_cast<size_t>(n) : 0;
            }
            close(connection);
            mCpuSeconds.store(mCpuSeconds.load() + bench::ThreadCpuSeconds() - cpuStart);
        }
    }
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<double> mCpuSeconds{0};
    std::vector<char> mPiece;
    std::thread mThread;
};

struct Outcome {
    bool ok = false;
    double seconds = 0;
    // User and system time of the client alone, which the other programs on
    // a busy machine disturb far less than the elapsed time.
    double cpuSeconds = 0;
    long peakKiB = 0;
};

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// No attempt may take longer than this; the loopback download needs about a second.
constexpr auto _GIVE_UP = std::chrono::seconds(120);

Outcome RunOurs(const BodyServer& server, const std::string& file) {
    Outcome outcome;
    const std::string url = server.Url();
    const long before = StatusKiB("VmRSS:");
    ResetPeak();
    // The server thread runs in this process; its share is taken out below.
    const double cpuStart = ProcessCpuSeconds() - server.CpuSeconds();
    std::atomic<float> progress{0.0f};
    const auto start = std::chrono::steady_clock::now();
    auto worker = kavex::StartSavedDownload(kavex::String::FromUtf8(url), kavex::String::FromUtf8(file), false,
                                            &progress);
    while (worker && progress.load() != 1.0f && std::chrono::steady_clock::now() - start < _GIVE_UP) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.reset();
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.cpuSeconds = ProcessCpuSeconds() - server.CpuSeconds() - cpuStart;
    outcome.peakKiB = StatusKiB("VmHWM:") - before;
    struct stat info {};
    outcome.ok = progress.load() == 1.0f && stat(file.c_str(), &info) == 0 && static_cast<size_t>(info.st_size) == _BODY;
    unlink(file.c_str());
    return outcome;
}

Outcome RunCurl(const std::string& url, const std::string& file) {
    Outcome outcome;
    // posix_spawn shares this process's memory with the child until it runs
    // curl, and the kernel carries that peak over into the child's figure;
    // lower it first so that the child's peak is curl's own.
    ResetPeak();
    const char* argv[] = {"curl", "-s", "-o", file.c_str(), url.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return outcome;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    outcome.peakKiB = usage.ru_maxrss;
    struct stat info {};
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && stat(file.c_str(), &info) == 0 &&
                 static_cast<size_t>(info.st_size) == _BODY;
    unlink(file.c_str());
    return outcome;
}

void BM_Download256MiB(benchmark::State& state) {
    BodyServer server;
    const std::string url = server.Url();
    const std::string folder = FileFolder();
    const std::string file = folder + "/bench_download_" + std::to_string(getpid()) + ".bin";
    const std::string oursFile = folder + "/bench_download_ours_" + std::to_string(getpid()) + ".bin";
    // One untimed run of each side first: the first 256 MiB a process takes
    // after start costs the machine more than later ones, whoever takes it.
    if (!RunOurs(server, oursFile).ok || !RunCurl(url, file).ok) {
        state.SkipWithError("warm-up download failed (is curl installed?)");
        return;
    }
    double oursSeconds = 0;
    double curlSeconds = 0;
    double oursCpu = 0;
    double curlCpu = 0;
    long oursPeak = 0;
    long curlPeak = 0;
    for (auto _ : state) {
        const Outcome ours = RunOurs(server, oursFile);
        const Outcome curl = RunCurl(url, file);
        if (!ours.ok || !curl.ok) {
            state.SkipWithError(!ours.ok ? "short download (ours)" : "short download (curl)");
            return;
        }
        oursSeconds += ours.seconds;
        curlSeconds += curl.seconds;
        oursCpu += ours.cpuSeconds;
        curlCpu += curl.cpuSeconds;
        oursPeak = std::max(oursPeak, ours.peakKiB);
        curlPeak = std::max(curlPeak, curl.peakKiB);
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursSeconds * 1000 / runs;
    state.counters["curl_ms"] = curlSeconds * 1000 / runs;
    state.counters["ratio"] = curlSeconds > 0 ? oursSeconds / curlSeconds : 0;
    state.counters["ours_cpu_ms"] = oursCpu * 1000 / runs;
    state.counters["curl_cpu_ms"] = curlCpu * 1000 / runs;
    state.counters["cpu_ratio"] = curlCpu > 0 ? oursCpu / curlCpu : 0;
    state.counters["ours_peak_MiB"] = static_cast<double>(oursPeak) / 1024;
    state.counters["curl_peak_MiB"] = static_cast<double>(curlPeak) / 1024;
    state.SetLabel("both write a file in " + folder + "; ours: peak above this process's baseline, curl: its whole process");
}

} // namespace

BENCHMARK(BM_Download256MiB)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
