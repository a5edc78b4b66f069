// Compressed-block pack and unpack throughput against direct zlib and
// liblzma calls on the same data in the same run. The "ratio" counter is the
// block code's speed divided by the direct call's (1.0 = no overhead);
// `make bench` prints its inverse, the time ratio.
//
// Both sides do the whole job a caller needs: the direct calls write into an
// output block of their own made for each call, as the block code must (its
// result outlives the call), and the block code packs the caller's bytes as
// they are, without a copy.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "common/Compression.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Text-like input: words from a small vocabulary with some noise, which
// compresses about as well as scripts and page resources do.
Bytes MakeInput(size_t size) {
    static const char* kWords[] = {"launcher ", "window ", "frame ", "digest ", "block ", "\r\n", "stage ",
                                   "page ",     "render ", "loader ", "0x7f ",  "server "};
    std::mt19937 random(7);
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        if (random() % 16 == 0) {
            data.push_back(static_cast<unsigned char>(random()));
            continue;
        }
        const char* word = kWords[random() % 12];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    data.resize(size);
    return data;
}

// Runs the block operation and the reference once per iteration, after one
// untimed call of each, taking turns at going first, and reports both speeds (over `bytes` of
// uncompressed data) and the ratio.
template <typename Engine, typename Reference>
void Compare(benchmark::State& state, size_t bytes, Engine engine, Reference reference) {
    double engineSeconds = 0;
    double referenceSeconds = 0;
    bool engineFirst = true;
    // One untimed call of each first: the heap grows and the libraries set
    // themselves up once per process, which is nobody's per-call cost.
    engine();
    reference();
    for (auto _ : state) {
        const double start = bench::ThreadCpuSeconds();
        if (engineFirst) engine(); else reference();
        const double middle = bench::ThreadCpuSeconds();
        if (engineFirst) reference(); else engine();
        const double end = bench::ThreadCpuSeconds();
        engineSeconds += engineFirst ? middle - start : end - middle;
        referenceSeconds += engineFirst ? end - middle : middle - start;
        engineFirst = !engineFirst;
    }
    const double mib = static_cast<double>(state.iterations()) * static_cast<double>(bytes) / (1 << 20);
    state.counters["block_MiBps"] = mib / engineSeconds;
    state.counters["direct_MiBps"] = mib / referenceSeconds;
    state.counters["ratio"] = referenceSeconds / engineSeconds;
}

kavex::ByteBuffer Packed(const Bytes& plain, bool lzma) {
    kavex::ByteBuffer buffer;
    buffer.Attach(plain.data(), static_cast<kavex::_dword>(plain.size()), false);
    kavex::CompressBuffer(buffer, lzma);
    return buffer;
}

// An output block for one direct call, not cleared: what a caller of the
// library makes for each result.
std::unique_ptr<unsigned char[]> OutputBlock(size_t size) {
    return std::unique_ptr<unsigned char[]>(new unsigned char[size]);
}

lzma_options_lzma LzmaOptions() {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 9);
    options.dict_size = 1u << 24;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.nice_len = 32;
    return options;
}

void BM_PackZlib(benchmark::State& state) {
    const Bytes plain = MakeInput(static_cast<size_t>(state.range(0)));
    Compare(
        state, plain.size(),
        [&] {
            kavex::ByteBuffer buffer = Packed(plain, false);
            benchmark::DoNotOptimize(buffer.Data());
        },
        [&] {
            uLongf length = compressBound(plain.size());
            auto out = OutputBlock(length);
            compress(out.get(), &length, plain.data(), plain.size());
            benchmark::DoNotOptimize(out.get());
        });
}

void BM_UnpackZlib(benchmark::State& state) {
    const Bytes plain = MakeInput(static_cast<size_t>(state.range(0)));
    const kavex::ByteBuffer block = Packed(plain, false);
    Compare(
        state, plain.size(),
        [&] {
            kavex::ByteBuffer buffer;
            buffer.Attach(block.Data(), block.Size(), false);
            kavex::DecompressBuffer(buffer);
            benchmark::DoNotOptimize(buffer.Data());
        },
        [&] {
            uLongf length = plain.size();
            auto out = OutputBlock(length);
            uncompress(out.get(), &length, block.Data() + kavex::_BLOCK_HEADER_SIZE,
                       block.Size() - kavex::_BLOCK_HEADER_SIZE);
            benchmark::DoNotOptimize(out.get());
        });
}

void BM_PackLzma(benchmark::State& state) {
    const Bytes plain = MakeInput(static_cast<size_t>(state.range(0)));
    Compare(
        state, plain.size(),
        [&] {
            kavex::ByteBuffer buffer = Packed(plain, true);
            benchmark::DoNotOptimize(buffer.Data());
        },
        [&] {
            lzma_options_lzma options = LzmaOptions();
            const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
            const size_t room = plain.size() + plain.size() / 3 + 128;
            auto out = OutputBlock(room);
            size_t written = 0;
            lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), out.get(), &written, room);
            benchmark::DoNotOptimize(out.get());
        });
}

void BM_UnpackLzma(benchmark::State& state) {
    const Bytes plain = MakeInput(static_cast<size_t>(state.range(0)));
    const kavex::ByteBuffer block = Packed(plain, true);
    Compare(
        state, plain.size(),
        [&] {
            kavex::ByteBuffer buffer;
            buffer.Attach(block.Data(), block.Size(), false);
            kavex::DecompressBuffer(buffer);
            benchmark::DoNotOptimize(buffer.Data());
        },
        [&] {
            lzma_options_lzma options = LzmaOptions();
            lzma_set_ext_size(options, plain.size());
            const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
            auto out = OutputBlock(plain.size());
            size_t consumed = 0;
            size_t written = 0;
            lzma_raw_buffer_decode(filters, nullptr, block.Data() + kavex::_BLOCK_HEADER_SIZE, &consumed,
                                   block.Size() - kavex::_BLOCK_HEADER_SIZE, out.get(), &written, plain.size());
            benchmark::DoNotOptimize(out.get());
        });
}

// The stream form in 64 KiB chunks against one direct buffer call: what the
// bounded memory of the file forms costs.
struct MemoryReader {
    const unsigned char* data;
    size_t size;
    size_t position = 0;
    static bool Read(void* context, void* out, kavex::_dword size, kavex::_dword* got) {
        auto* self = static_cast<MemoryReader*>(context);
        const size_t n = std::min<size_t>(size, self->size - self->position);
        std::memcpy(out, self->data + self->position, n);
        self->position += n;
        *got = static_cast<kavex::_dword>(n);
        return true;
    }
};

bool Discard(void* context, const void* data, kavex::_dword size) {
    benchmark::DoNotOptimize(data);
    *static_cast<size_t*>(context) += size;
    return true;
}

void BM_UnpackStream(benchmark::State& state) {
    const bool lzma = state.range(1) != 0;
    const Bytes plain = MakeInput(static_cast<size_t>(state.range(0)));
    const kavex::ByteBuffer block = Packed(plain, lzma);
    Bytes out(plain.size());
    Compare(
        state, plain.size(),
        [&] {
            MemoryReader reader{block.Data(), block.Size()};
            size_t total = 0;
            kavex::DecompressStream(MemoryReader::Read, &reader, Discard, &total);
        },
        [&] {
            kavex::ByteBuffer buffer;
            buffer.Attach(block.Data(), block.Size(), false);
            kavex::DecompressBuffer(buffer);
            benchmark::DoNotOptimize(buffer.Data());
        });
    state.SetLabel(lzma ? "lzma, against the buffer form" : "zlib, against the buffer form");
}

// Whole runs of a few hundred milliseconds each: a fixed, even number of
// iterations lets each side go first equally often.
BENCHMARK(BM_PackZlib)->Arg(16 << 20)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackZlib)->Arg(16 << 20)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackLzma)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackLzma)->Arg(16 << 20)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackStream)->Args({16 << 20, 0})->Args({16 << 20, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
