// An endless body against every kind of request the program makes: the
// server information, the release digest text, the loader blacklist, a
// report's answer (each kept in memory, each with its cap) and a file-bound
// download (capped by the room its file may take, KAVEX_DOWNLOAD_FILE_LIMIT).
// Each must end with a failure while the process's peak resident size stays
// at most 64 MiB above what it was before the request.
//
// Reported per kind: ours_peak_MiB, the growth of the peak resident size, and
// its ratio to the 64 MiB budget (reference_peak_MiB; at most 1 is within
// it); the label tells how the request ended and how many bytes the server
// sent before the client hung up.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "transfer/WebClient.h"

namespace {

using bench::FileFolder;
using bench::ResetPeak;
using bench::StatusKiB;

constexpr double _BUDGET_MIB = 64;

// Answers every connection with a chunked body that never ends, until the
// client hangs up.
class EndlessServer {
public:
    EndlessServer() {
        mListen = bench::ListenOnLoopback(mPort);
        const std::string piece(256 * 1024, 'k');
        char size[32];
        std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
        mChunk = std::string(size) + piece + "\r\n";
        mThread = std::thread([this] { Run(); });
    }
    ~EndlessServer() {
        shutdown(mListen, SHUT_RDWR);
        close(mListen);
        mThread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort) + "/endless"; }
    int Finished() const { return mFinished.load(); }
    double SentMiB() const { return double(mSent.load()) / (1024 * 1024); }

private:
    void Run() {
        for (;;) {
            int connection = accept(mListen, nullptr, nullptr);
            if (connection < 0) return;
            char request[4096];
            ssize_t got = recv(connection, request, sizeof(request), 0);
            (void)got;
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
            bool ok = send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            mSent = 0;
            while (ok) {
                const ssize_t n = send(connection, mChunk.data(), mChunk.size(), MSG_NOSIGNAL);
                ok = n > 0;
                if (ok) mSent += size_t(n);
            }
            close(connection);
            ++mFinished;
        }
    }
    int mListen = -1;
    int mPort = 0;
    std::string mChunk;
    std::atomic<int> mFinished{0};
    std::atomic<size_t> mSent{0};
    std::thread mThread;
};

// Runs one request against the endless body; true when it ended with a
// failure (progress 0, nothing kept).
using Request = std::function<bool(const EndlessServer&)>;

bool MemoryRequest(const EndlessServer& server, kavex::_qword limit) {
    kavex::ByteBuffer buffer;
    std::atomic<float> progress{0.5f};
    // One attempt on this thread, as the digest and report requests make
    // it; the asynchronous kinds run the same attempt on their worker.
    kavex::Download(kavex::String::FromUtf8(server.Url()), buffer, limit, 120000, nullptr, kavex::String(), &progress);
    return progress.load() == 0.0f && buffer.Size() == 0;
}

bool FileRequest(const EndlessServer& server) {
    const std::string staging = FileFolder() + "/bench_bounds_" + std::to_string(getpid()) + ".part";
    const int before = server.Finished();
    std::atomic<float> progress{0.5f};
    bool finished = false;
    auto worker = kavex::DownloadToFile(kavex::String::FromUtf8(server.Url()), kavex::String::FromUtf8(staging),
                                        kavex::DownloadFileLimit(), nullptr, kavex::String(), &progress,
                                        [&](const kavex::String&) { return finished = true; });
    const auto start = std::chrono::steady_clock::now();
    struct stat info {};
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(300) &&
           (server.Finished() == before || stat(staging.c_str(), &info) == 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.reset();
    const bool gone = stat(staging.c_str(), &info) != 0;
    unlink(staging.c_str());
    return gone && !finished && progress.load() == 0.0f;
}

void Run(benchmark::State& state, const Request& request) {
    EndlessServer server;
    bool failed = false;
    double peakMiB = 0;
    for (auto _ : state) {
        const long before = StatusKiB("VmRSS:");
        ResetPeak();
        failed = request(server);
        peakMiB = std::max(peakMiB, double(StatusKiB("VmHWM:") - before) / 1024);
    }
    if (!failed) {
        state.SkipWithError("the endless body did not end with a failure");
        return;
    }
    state.counters["ours_peak_MiB"] = peakMiB;
    state.counters["reference_peak_MiB"] = _BUDGET_MIB;
    state.counters["ratio"] = peakMiB / _BUDGET_MIB;
    char label[128];
    std::snprintf(label, sizeof(label), "ended with a failure after %.1f MiB sent; reference: the 64 MiB budget",
                  server.SentMiB());
    state.SetLabel(label);
}

struct Kind {
    const char* mName;
    Request mRequest;
};

const Kind _KINDS[] = {
    {"BM_EndlessBody/server_info", [](const EndlessServer& s) { return MemoryRequest(s, kavex::_LIMIT_SERVER_INFO); }},
    {"BM_EndlessBody/digest_text", [](const EndlessServer& s) { return MemoryRequest(s, kavex::_LIMIT_DIGEST_TEXT); }},
    {"BM_EndlessBody/blacklist", [](const EndlessServer& s) { return MemoryRequest(s, kavex::_LIMIT_BLACKLIST); }},
    {"BM_EndlessBody/report_answer",
     [](const EndlessServer& s) { return MemoryRequest(s, kavex::_LIMIT_REPORT_ANSWER); }},
    {"BM_EndlessBody/file", [](const EndlessServer& s) { return FileRequest(s); }},
};

const bool _REGISTERED = [] {
    for (const Kind& kind : _KINDS) {
        const Request request = kind.mRequest;
        benchmark::RegisterBenchmark(kind.mName, [request](benchmark::State& state) { Run(state, request); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
