// Engine digest throughput on 64 MiB against OpenSSL's MD5 over the same
// bytes in the same run. The "ratio" counter is the engine's speed divided by
// OpenSSL's (1.0 = as fast; the engine must stay at 0.9 or above).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <random>
#include <vector>

#include "common/Digest.h"

namespace {

constexpr size_t _INPUT = 64u << 20;

const std::vector<unsigned char>& Input() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(_INPUT);
        std::mt19937_64 random(1);
        for (size_t i = 0; i < bytes.size(); i += 8) {
            const uint64_t value = random();
            for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
        }
        return bytes;
    }();
    return data;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_DigestVsOpenSslMd5(benchmark::State& state) {
    const std::vector<unsigned char>& data = Input();
    double engineSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        // Alternating the two in every iteration keeps frequency changes and
        // neighbours' load from favouring either side.
        auto start = std::chrono::steady_clock::now();
        kavex::Digest digest = kavex::ComputeDigest(data.data(), data.size());
        benchmark::DoNotOptimize(digest);
        auto middle = std::chrono::steady_clock::now();
        unsigned char md5[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), md5, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(md5);
        auto end = std::chrono::steady_clock::now();
        engineSeconds += Seconds(middle - start);
        referenceSeconds += Seconds(end - middle);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["engine_MiBps"] = iterations * (_INPUT >> 20) / engineSeconds;
    state.counters["openssl_MiBps"] = iterations * (_INPUT >> 20) / referenceSeconds;
    state.counters["ratio"] = referenceSeconds / engineSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(_INPUT) * 2);
}
BENCHMARK(BM_DigestVsOpenSslMd5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
