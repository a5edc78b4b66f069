// 256 MiB from a loopback server: an asynchronous request of the transfer
// engine against curl's command-line tool, timed in the same run. Reports
// the time ratio (goal: at most 1.25) and the peak memory of both; ours
// holds the whole body in memory by design, curl writes to /dev/null.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "transfer/WebClient.h"

extern char** environ;

namespace {

constexpr size_t _BODY = 256u * 1024 * 1024;

// A minimal HTTP server: every connection gets the same generated body and
// is closed. Enough for a throughput measurement, nothing else.
class BodyServer {
public:
    BodyServer() {
        mListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        listen(mListen, 8);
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

private:
    void Run() {
        while (!mStop) {
            int connection = accept(mListen, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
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
        }
    }
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::vector<char> mPiece;
    std::thread mThread;
};

// Peak resident memory of this process in KiB, reset before each run when
// the kernel allows it.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void BM_Download256MiB(benchmark::State& state) {
    BodyServer server;
    double oursSeconds = 0;
    double curlSeconds = 0;
    long oursPeak = 0;
    long curlPeak = 0;
    for (auto _ : state) {
        // Ours.
        {
            ResetPeak();
            kavex::ByteBuffer buffer;
            std::atomic<float> progress{0.0f};
            auto start = std::chrono::steady_clock::now();
            auto worker = kavex::Download(kavex::String::FromUtf8(server.Url()), buffer, 0, nullptr, kavex::String(),
                                          &progress);
            while (progress.load() != 1.0f) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            worker.reset();
            oursSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (buffer.Size() != _BODY) {
                state.SkipWithError("short download");
                return;
            }
            oursPeak = std::max(oursPeak, PeakKiB());
        }
        // curl's command-line tool.
        {
            std::string url = server.Url();
            // The child shares this process's memory until it runs curl, and
            // the kernel carries that high-water mark over; lower it first.
            ResetPeak();
            const char* argv[] = {"curl", "-s", "-o", "/dev/null", url.c_str(), nullptr};
            auto start = std::chrono::steady_clock::now();
            pid_t child = 0;
            if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
                state.SkipWithError("curl not found");
                return;
            }
            int status = 0;
            rusage usage{};
            wait4(child, &status, 0, &usage);
            curlSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            curlPeak = std::max(curlPeak, usage.ru_maxrss);
        }
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursSeconds * 1000 / runs;
    state.counters["curl_ms"] = curlSeconds * 1000 / runs;
    state.counters["ratio"] = curlSeconds > 0 ? oursSeconds / curlSeconds : 0;
    state.counters["ours_peak_MiB"] = static_cast<double>(oursPeak) / 1024;
    state.counters["curl_peak_MiB"] = static_cast<double>(curlPeak) / 1024;
}

} // namespace

BENCHMARK(BM_Download256MiB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
