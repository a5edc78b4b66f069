// Hash archive speed against plain files holding the same bytes, measured in
// the same run: writing 10,000 resources of 4 KiB into a new archive, opening
// an archive of 100,000 entries, reading every resource, and merging a pack of
// 10,000 resources into an archive of 10,000. The "ratio" counter is the
// plain-file time divided by the archive time (above 1.0: the archive is
// faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "common/Log.h"
#include "storage/HashArchive.h"
#include "storage/PackMerge.h"

namespace {

namespace fs = std::filesystem;
using kavex::String;

// Each archive resource is 4096 bytes; the large archive below holds 100,000 entries of only 16
// bytes, so its cost is mostly in its tables.
constexpr int _RESOURCES = 10000;
constexpr size_t _RESOURCE_SIZE = 4096;
constexpr int _LARGE_ENTRIES = 100000;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The static lambda runs on the first call only: it turns logging off and makes a fresh
// per-process folder, wiping any leftover of the same name, so every benchmark shares one folder
// that main deletes at the end.
fs::path Root() {
    static const fs::path root = [] {
        kavex::SetLogEnabled(false);
        fs::path p = fs::temp_directory_path() / ("bench_archive_" + std::to_string(getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }();
    return root;
}

String P(const fs::path& p) { return String::FromUtf8(p.string()); }

std::string Name(const char* prefix, int i) { return std::string(prefix) + "/r" + std::to_string(i) + ".bin"; }

// Every byte is i * 31 cut to 8 bits (i = 9 gives 279 - 256 = 23), the same bytes WriteArchive
// stores for resource i.
std::vector<unsigned char> Payload(int i) { return std::vector<unsigned char>(_RESOURCE_SIZE, (unsigned char)(i * 31)); }

// CreateFile is given the entry count up front; Open's true argument is the writing mode here, and
// each resource goes in as "<prefix>/r<i>.bin".
void WriteArchive(const fs::path& path, const char* prefix, int count, size_t size) {
    kavex::HashArchive::CreateFile(P(path), count);
    kavex::HashArchive archive;
    archive.Open(P(path), true, 0);
    std::vector<unsigned char> bytes(size);
    for (int i = 0; i < count; ++i) {
        // Refilling one vector keeps a single allocation for all resources while matching
        // Payload(i) byte for byte.
        bytes.assign(size, (unsigned char)(i * 31));
        archive.Write(String::FromUtf8(Name(prefix, i)), bytes.data(), kavex::_dword(size), kavex::StreamChecksum());
    }
}

// Plain files drop the prefix and are named "r<i>.bin" in the folder itself.
void WritePlain(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const auto bytes = Payload(i);
        FILE* f = std::fopen((folder / ("r" + std::to_string(i) + ".bin")).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Both totals cover the same iterations, so the ratio needs no division by them: 3 s plain against
// 1.5 s archive gives 2.0.
void Report(benchmark::State& state, double archiveSeconds, double plainSeconds) {
    state.counters["archive_ms"] = 1000 * archiveSeconds / double(state.iterations());
    state.counters["plain_ms"] = 1000 * plainSeconds / double(state.iterations());
    state.counters["ratio"] = plainSeconds / archiveSeconds;
}

void BM_WriteNewArchive(benchmark::State& state) {
    double archiveSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        // Removing last iteration's outputs first makes each round write from nothing; the removal
        // stays outside the timed span.
        const fs::path kod = Root() / "write.kod", plain = Root() / "write-plain";
        fs::remove(kod);
        fs::remove_all(plain);
        // The archive side always runs first, the plain side right after in the same round.
        auto start = std::chrono::steady_clock::now();
        WriteArchive(kod, "w", _RESOURCES, _RESOURCE_SIZE);
        auto middle = std::chrono::steady_clock::now();
        WritePlain(plain, _RESOURCES);
        auto end = std::chrono::steady_clock::now();
        archiveSeconds += Seconds(middle - start);
        plainSeconds += Seconds(end - middle);
    }
    Report(state, archiveSeconds, plainSeconds);
}

void BM_OpenLargeArchive(benchmark::State& state) {
    const fs::path kod = Root() / "large.kod";
    // Built on first use only, so later iterations and repeated calls reuse the same file.
    if (!fs::exists(kod)) WriteArchive(kod, "l", _LARGE_ENTRIES, 16);
    double archiveSeconds = 0, plainSeconds = 0;
    // The buffer is sized to the whole archive once, outside the timing, so the plain side costs
    // only the open and one read.
    std::vector<char> copy(fs::file_size(kod));
    // Opening computes over bytes the page cache holds, so both sides are
    // timed in the thread's CPU time: the load of a shared machine moves
    // neither, the page faults of the archive's fresh tables still count.
    for (auto _ : state) {
        kavex::HashArchive archive;
        const double start = bench::ThreadCpuSeconds();
        archive.Open(P(kod), false, 0);
        // Passing the result to DoNotOptimize keeps the enumeration from being dropped as unused.
        benchmark::DoNotOptimize(archive.Enumerate(nullptr, nullptr, nullptr));
        const double middle = bench::ThreadCpuSeconds();
        // The reference reads the same bytes as one plain file.
        FILE* f = std::fopen(kod.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(copy.data(), 1, copy.size(), f));
        std::fclose(f);
        const double end = bench::ThreadCpuSeconds();
        archiveSeconds += middle - start;
        plainSeconds += end - middle;
    }
    Report(state, archiveSeconds, plainSeconds);
}

void BM_ReadEveryResource(benchmark::State& state) {
    const fs::path kod = Root() / "read.kod", plain = Root() / "read-plain";
    // The archive's existence stands for both copies, since they are always written together.
    if (!fs::exists(kod)) {
        WriteArchive(kod, "r", _RESOURCES, _RESOURCE_SIZE);
        WritePlain(plain, _RESOURCES);
    }
    double archiveSeconds = 0, plainSeconds = 0;
    std::vector<unsigned char> buffer(_RESOURCE_SIZE);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Opening sits inside the timed span, so the archive side pays its open on every round
        // while each plain file pays its own fopen.
        kavex::HashArchive archive;
        archive.Open(P(kod), false, 0);
        for (int i = 0; i < _RESOURCES; ++i) {
            kavex::DataStream* stream = archive.OpenStream(String::FromUtf8(Name("r", i)));
            kavex::ByteBuffer bytes;
            // A name with no stream is skipped; each opened stream is read whole into a fresh
            // buffer and released before the next.
            if (stream) {
                stream->ReadAll(bytes, false);
                stream->Release();
            }
        }
        auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < _RESOURCES; ++i) {
            FILE* f = std::fopen((plain / ("r" + std::to_string(i) + ".bin")).c_str(), "rb");
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
            std::fclose(f);
        }
        auto end = std::chrono::steady_clock::now();
        archiveSeconds += Seconds(middle - start);
        plainSeconds += Seconds(end - middle);
    }
    Report(state, archiveSeconds, plainSeconds);
}

void BM_MergePack(benchmark::State& state) {
    const fs::path pack = Root() / "pack.kod", base = Root() / "base.kod", plainPack = Root() / "pack-plain";
    if (!fs::exists(pack)) {
        WriteArchive(pack, "p", _RESOURCES, _RESOURCE_SIZE);
        // The base uses prefix "b" and the pack "p", so no names overlap: the merge adds 10,000
        // new entries to 10,000 existing ones.
        WriteArchive(base, "b", _RESOURCES, _RESOURCE_SIZE);
        WritePlain(plainPack, _RESOURCES);
    }
    double archiveSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const fs::path target = Root() / "target.kod", plainTarget = Root() / "target-plain";
        // The target is rebuilt from the base and the plain folder emptied, untimed, so every
        // merge starts from the same state.
        fs::copy_file(base, target, fs::copy_options::overwrite_existing);
        fs::remove_all(plainTarget);
        fs::create_directories(plainTarget);
        auto start = std::chrono::steady_clock::now();
        kavex::MergePack(P(pack), P(target));
        auto middle = std::chrono::steady_clock::now();
        // The reference copies each pack file into an empty folder, the plain counterpart of
        // adding entries.
        for (const auto& entry : fs::directory_iterator(plainPack))
            fs::copy_file(entry.path(), plainTarget / entry.path().filename());
        auto end = std::chrono::steady_clock::now();
        archiveSeconds += Seconds(middle - start);
        plainSeconds += Seconds(end - middle);
    }
    Report(state, archiveSeconds, plainSeconds);
}

// Iteration counts are fixed: three rounds for each heavy job, one hundred for the cheaper open.
BENCHMARK(BM_WriteNewArchive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenLargeArchive)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ReadEveryResource)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MergePack)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Calling Root here also creates the folder when no benchmark ran, then deletes it with
    // everything the benchmarks wrote.
    std::filesystem::remove_all(Root());
    return 0;
}
