// Compressed blocks of arbitrary bytes through both decoders: the buffer form
// and the stream form fed in chunks of input-chosen sizes. The two must agree
// on whether a block decodes and on what it decodes to, and neither may
// crash, hang or allocate more than the payload could produce. The input is
// tried as it stands and behind a block marker, so that mutations reach the
// header fields and the payload rather than dying at the marker check.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Compression.h"
#include "common/Log.h"

namespace {

struct ChunkedInput {
    const uint8_t* data;
    size_t size;
    size_t offset;
    uint32_t step; // the size of every read, at least 1
};

bool ReadChunk(void* context, void* out, kavex::_dword size, kavex::_dword* got) {
    auto* input = static_cast<ChunkedInput*>(context);
    size_t take = input->size - input->offset;
    if (take > size) take = size;
    if (take > input->step) take = input->step;
    if (take > 0) std::memcpy(out, input->data + input->offset, take);
    input->offset += take;
    *got = kavex::_dword(take);
    return true;
}

bool WriteChunk(void* context, const void* data, kavex::_dword size) {
    auto* output = static_cast<std::vector<uint8_t>*>(context);
    // The stream form promises to stop at the stated size; a decoder that runs
    // on past 64 MiB has lost track of it.
    if (output->size() + size > (64u << 20)) std::abort();
    const auto* bytes = static_cast<const uint8_t*>(data);
    output->insert(output->end(), bytes, bytes + size);
    return true;
}

void Check(const uint8_t* data, size_t size, uint32_t step) {
    kavex::ByteBuffer buffer;
    if (!buffer.Attach(data, kavex::_dword(size), true)) return;
    const bool bufferOk = kavex::DecompressBuffer(buffer);

    if (!kavex::HasBlockMarker(data, size)) {
        // Without the marker the buffer is not a block and stays as it was.
        if (!bufferOk || buffer.Size() != size || (size > 0 && std::memcmp(buffer.Data(), data, size) != 0)) {
            std::abort();
        }
        return;
    }
    if (!bufferOk) {
        // A refused block leaves the buffer unchanged.
        if (buffer.Size() != size || std::memcmp(buffer.Data(), data, size) != 0) std::abort();
    }

    // The stream form cannot know how long its input is, so it believes the
    // stated size and sets up an LZMA dictionary of up to that size (at most
    // the stated dictionary) before it reads any payload. Both forms refuse a
    // dictionary past _BLOCK_LZMA_MAX_DICTIONARY rather than allocate it.
    bool dictionaryTooLarge = false;
    kavex::BlockHeader header;
    if (kavex::ReadBlockHeader(data, size, header) && header.mMethod == kavex::BlockMethod::Lzma) {
        const uint32_t dictionary = uint32_t(header.mLzmaProps[1]) | uint32_t(header.mLzmaProps[2]) << 8 |
                                    uint32_t(header.mLzmaProps[3]) << 16 | uint32_t(header.mLzmaProps[4]) << 24;
        dictionaryTooLarge = std::min(dictionary, header.mSize) > kavex::_BLOCK_LZMA_MAX_DICTIONARY;
        if (dictionaryTooLarge && bufferOk) std::abort();
    }

    ChunkedInput input{data, size, 0, step};
    std::vector<uint8_t> streamed;
    const bool streamOk = kavex::DecompressStream(ReadChunk, &input, WriteChunk, &streamed);
    if (dictionaryTooLarge && (streamOk || !streamed.empty())) std::abort();
    if (bufferOk && streamOk) {
        if (streamed.size() != buffer.Size()) std::abort();
        if (!streamed.empty() && std::memcmp(streamed.data(), buffer.Data(), streamed.size()) != 0) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kavex::SetLogEnabled(false), true);
    (void)quiet;
    const uint32_t step = size > 0 ? 1u + (uint32_t(data[size - 1]) * 257u) % 70000u : 1u;
    Check(data, size, step);

    std::vector<uint8_t> marked(kavex::_BLOCK_MARKER, kavex::_BLOCK_MARKER + kavex::_BLOCK_MARKER_SIZE);
    marked.insert(marked.end(), data, data + size);
    Check(marked.data(), marked.size(), step);

    // Small inputs also go through the zlib writer and must come back whole.
    // (The LZMA writer at level 9 wants hundreds of MiB per call, too much for
    // every fuzz iteration; its blocks are reached through the seeds.)
    if (size <= 4096 && !kavex::HasBlockMarker(data, size)) {
        kavex::ByteBuffer packed;
        if (packed.Attach(data, kavex::_dword(size), true) && kavex::CompressBuffer(packed, false)) {
            if (!kavex::DecompressBuffer(packed) || packed.Size() != size ||
                (size > 0 && std::memcmp(packed.Data(), data, size) != 0)) {
                std::abort();
            }
        }
    }
    return 0;
}
