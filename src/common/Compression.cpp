#include "common/Compression.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/Log.h"

namespace kavex {

namespace {

constexpr _dword _LZMA_PROPS_BYTE_LIMIT = 9 * 5 * 5; // lc < 9, lp < 5, pb < 5
constexpr _dword _LZMA_LCLP_LIMIT = 4;                // what liblzma decodes

void LogCompressError(BlockMethod method, int code) {
    if (method == BlockMethod::Lzma) {
        Failure(u"[FG] Compress(7z) Error Code : %d", code);
    } else {
        Failure(u"[FG] Compress(Zip) Error Code : %d", code);
    }
}

void LogDecompressError(BlockMethod method, int code) {
    if (method == BlockMethod::Lzma) {
        Failure(u"[FG] Decompress(7z) Error Code : %d", code);
    } else {
        Failure(u"[FG] Decompress(Zip) Error Code : %d", code);
    }
}

// The library's code for "the block ends before it should".
int TruncatedCode(BlockMethod method) { return method == BlockMethod::Lzma ? LZMA_BUF_ERROR : Z_BUF_ERROR; }
// The library's code for "the block contradicts itself".
int InconsistentCode(BlockMethod method) { return method == BlockMethod::Lzma ? LZMA_DATA_ERROR : Z_DATA_ERROR; }
int MemoryCode(BlockMethod method) { return method == BlockMethod::Lzma ? LZMA_MEM_ERROR : Z_MEM_ERROR; }

// The method a damaged header would have had; zlib when byte 15 is missing.
BlockMethod MethodOfPartialHeader(const _byte* data, size_t size) {
    return size > _BLOCK_METHOD_BYTE && data[_BLOCK_METHOD_BYTE] == 0 ? BlockMethod::Lzma : BlockMethod::Zlib;
}

// Encoder options of the blocks written here. The dictionary the encoder
// actually uses is cut down to the input's size (a larger one could never
// be reached and only costs memory: 16 MiB of binary-tree match finder is
// close to 200 MiB); the header still states the full dictionary, which
// any decoder may use for this stream.
lzma_options_lzma EncoderOptions(size_t inputSize) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, _BLOCK_LZMA_LEVEL);
    _dword dictionary = LZMA_DICT_SIZE_MIN;
    while (dictionary < inputSize && dictionary < _BLOCK_LZMA_DICTIONARY) dictionary <<= 1;
    options.dict_size = dictionary;
    options.lc = _BLOCK_LZMA_LC;
    options.lp = _BLOCK_LZMA_LP;
    options.pb = _BLOCK_LZMA_PB;
    options.nice_len = _BLOCK_LZMA_FAST_BYTES;
    // LZMA1EXT without LZMA_LZMA1EXT_ALLOW_EOPM writes no end marker; the
    // stated size in the block header ends the stream instead.
    options.ext_flags = 0;
    return options;
}

void WriteLzmaProps(_byte out[_BLOCK_LZMA_PROPS_SIZE]) {
    out[0] = static_cast<_byte>(_BLOCK_LZMA_LC + 9 * (_BLOCK_LZMA_LP + 5 * _BLOCK_LZMA_PB));
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<_byte>(_BLOCK_LZMA_DICTIONARY >> (8 * i));
}

// Decoder options from the stored property bytes; an LZMA error code when
// they are out of range, LZMA_OK otherwise.
lzma_ret DecoderOptions(const BlockHeader& header, lzma_options_lzma& options) {
    options = lzma_options_lzma{};
    const _byte props = header.mLzmaProps[0];
    if (props >= _LZMA_PROPS_BYTE_LIMIT) return LZMA_OPTIONS_ERROR;
    options.pb = props / 45;
    options.lp = (props % 45) / 9;
    options.lc = props % 9;
    if (options.lc + options.lp > _LZMA_LCLP_LIMIT) return LZMA_OPTIONS_ERROR;
    _dword dictionary = 0;
    for (int i = 0; i < 4; ++i) dictionary |= static_cast<_dword>(header.mLzmaProps[1 + i]) << (8 * i);
    // No match can reach further back than the whole output, so a stated
    // dictionary beyond it is never needed and is not allocated.
    dictionary = std::min(dictionary, std::max<_dword>(header.mSize, LZMA_DICT_SIZE_MIN));
    if (dictionary > _BLOCK_LZMA_MAX_DICTIONARY) return LZMA_MEMLIMIT_ERROR;
    options.dict_size = std::max<_dword>(dictionary, LZMA_DICT_SIZE_MIN);
    // The stated size ends the stream. An end marker right after it is
    // tolerated, as other LZMA decoders do; anywhere else it is an error.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, header.mSize);
    return LZMA_OK;
}

struct LzmaStream {
    lzma_stream mStream = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&mStream); }
};

struct ZlibStream {
    z_stream mStream{};
    bool mOpen = false;
    ~ZlibStream() {
        if (mOpen) inflateEnd(&mStream);
    }
};

} // namespace

bool HasBlockMarker(const void* data, size_t size) {
    return data != nullptr && size >= _BLOCK_MARKER_SIZE && std::memcmp(data, _BLOCK_MARKER, _BLOCK_MARKER_SIZE) == 0;
}

bool ReadBlockHeader(const void* data, size_t size, BlockHeader& header) {
    if (size < _BLOCK_HEADER_SIZE || !HasBlockMarker(data, size)) return false;
    const _byte* bytes = static_cast<const _byte*>(data);
    header.mMethod = bytes[_BLOCK_METHOD_BYTE] == 0 ? BlockMethod::Lzma : BlockMethod::Zlib;
    std::memcpy(header.mLzmaProps, bytes + _BLOCK_METHOD_OFFSET, _BLOCK_LZMA_PROPS_SIZE);
    header.mSize = 0;
    for (int i = 0; i < 4; ++i) header.mSize |= static_cast<_dword>(bytes[_BLOCK_SIZE_OFFSET + i]) << (8 * i);
    return true;
}

void WriteBlockHeader(const BlockHeader& header, _byte out[_BLOCK_HEADER_SIZE]) {
    std::memcpy(out, _BLOCK_MARKER, _BLOCK_MARKER_SIZE);
    if (header.mMethod == BlockMethod::Lzma) {
        std::memset(out + _BLOCK_METHOD_OFFSET, 0, 8);
        std::memcpy(out + _BLOCK_METHOD_OFFSET, header.mLzmaProps, _BLOCK_LZMA_PROPS_SIZE);
    } else {
        std::memcpy(out + _BLOCK_METHOD_OFFSET, _BLOCK_ZLIB_TAG, sizeof(_BLOCK_ZLIB_TAG));
    }
    for (int i = 0; i < 4; ++i) out[_BLOCK_SIZE_OFFSET + i] = static_cast<_byte>(header.mSize >> (8 * i));
}

_qword BlockSizeLimit(BlockMethod method, _qword payloadSize) {
    const _qword ratio = method == BlockMethod::Lzma ? _BLOCK_LZMA_MAX_RATIO : _BLOCK_ZLIB_MAX_RATIO;
    return payloadSize * ratio + _BLOCK_RATIO_SLACK;
}

bool CompressBuffer(ByteBuffer& buffer, bool useLzma) {
    const BlockMethod method = useLzma ? BlockMethod::Lzma : BlockMethod::Zlib;
    if (HasBlockMarker(buffer.Data(), buffer.Size())) return true;

    const _qword inputSize = buffer.Size();
    const _qword room = inputSize + inputSize / 3 + 128;
    if (_BLOCK_HEADER_SIZE + room > _HEAP_MAX_BLOCK) {
        LogCompressError(method, MemoryCode(method));
        return false;
    }
    ByteBuffer output;
    if (!output.Allocate(static_cast<_dword>(_BLOCK_HEADER_SIZE + room))) {
        LogCompressError(method, MemoryCode(method));
        return false;
    }

    BlockHeader header;
    header.mMethod = method;
    header.mSize = buffer.Size();
    size_t written = 0;
    if (useLzma) {
        WriteLzmaProps(header.mLzmaProps);
        lzma_options_lzma options = EncoderOptions(buffer.Size());
        const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        const lzma_ret result = lzma_raw_buffer_encode(filters, nullptr, buffer.Data(), buffer.Size(),
                                                       output.Data() + _BLOCK_HEADER_SIZE, &written, room);
        if (result != LZMA_OK) {
            LogCompressError(method, result);
            return false;
        }
    } else {
        uLongf length = static_cast<uLongf>(room);
        // zlib wants a valid source pointer even for an empty input.
        static const Bytef _EMPTY = 0;
        const Bytef* source = buffer.Size() != 0 ? buffer.Data() : &_EMPTY;
        const int result = compress(output.Data() + _BLOCK_HEADER_SIZE, &length, source, buffer.Size());
        if (result != Z_OK) {
            LogCompressError(method, result);
            return false;
        }
        written = length;
    }
    WriteBlockHeader(header, output.Data());
    if (!output.Resize(static_cast<_dword>(_BLOCK_HEADER_SIZE + written))) {
        LogCompressError(method, MemoryCode(method));
        return false;
    }
    output.SetName(buffer.Name());
    buffer = std::move(output);
    return true;
}

bool DecompressBuffer(ByteBuffer& buffer) {
    const _byte* data = buffer.Data();
    const size_t size = buffer.Size();
    if (!HasBlockMarker(data, size)) return true;

    BlockHeader header;
    if (!ReadBlockHeader(data, size, header)) {
        // The marker is there but the header is cut short: a damaged block,
        // not an empty one.
        const BlockMethod method = MethodOfPartialHeader(data, size);
        LogDecompressError(method, TruncatedCode(method));
        return false;
    }
    const BlockMethod method = header.mMethod;
    const _byte* payload = data + _BLOCK_HEADER_SIZE;
    const size_t payloadSize = size - _BLOCK_HEADER_SIZE;
    if (payloadSize == 0) {
        if (header.mSize != 0) {
            LogDecompressError(method, TruncatedCode(method));
            return false;
        }
        ByteBuffer empty;
        empty.SetName(buffer.Name());
        buffer = std::move(empty);
        return true;
    }
    if (header.mSize > BlockSizeLimit(method, payloadSize)) {
        LogDecompressError(method, InconsistentCode(method));
        return false;
    }

    // The LZMA properties are checked before anything is allocated for the
    // output.
    lzma_options_lzma options;
    if (method == BlockMethod::Lzma) {
        const lzma_ret result = DecoderOptions(header, options);
        if (result != LZMA_OK) {
            LogDecompressError(method, result);
            return false;
        }
    }

    ByteBuffer output;
    if (header.mSize != 0 && !output.Allocate(header.mSize)) {
        LogDecompressError(method, MemoryCode(method));
        return false;
    }
    // A stated size of 0 is checked like any other: the payload must decode
    // to nothing. One spare byte lets the decoders say so.
    _byte spare = 0;
    _byte* target = header.mSize != 0 ? output.Data() : &spare;

    size_t produced = 0;
    if (method == BlockMethod::Lzma) {
        const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        size_t consumed = 0;
        const lzma_ret result = lzma_raw_buffer_decode(filters, nullptr, payload, &consumed, payloadSize, target,
                                                       &produced, header.mSize);
        if (result != LZMA_OK) {
            LogDecompressError(method, result);
            return false;
        }
    } else {
        uLongf length = header.mSize != 0 ? header.mSize : 1;
        const int result = uncompress(target, &length, payload, static_cast<uLong>(payloadSize));
        if (result != Z_OK) {
            LogDecompressError(method, result);
            return false;
        }
        produced = length;
    }
    if (produced != header.mSize) {
        LogDecompressError(method, InconsistentCode(method));
        return false;
    }
    output.SetName(buffer.Name());
    buffer = std::move(output);
    return true;
}

namespace {

// Reads until `size` bytes arrived or the input ended; false on a read error.
bool ReadFull(BlockReadFunction readFunction, void* context, _byte* out, _dword size, _dword& total) {
    total = 0;
    while (total < size) {
        _dword got = 0;
        if (!readFunction(context, out + total, size - total, &got)) return false;
        if (got == 0) break;
        total += std::min(got, size - total);
    }
    return true;
}

struct StreamIo {
    BlockReadFunction mRead;
    void* mReadContext;
    BlockWriteFunction mWrite;
    void* mWriteContext;
    std::unique_ptr<_byte[]> mIn{new _byte[_BLOCK_STREAM_CHUNK]};
    std::unique_ptr<_byte[]> mOut{new _byte[_BLOCK_STREAM_CHUNK]};
    _dword mPending = 0; // bytes already read into mIn
};

bool InflateStream(StreamIo& io, const BlockHeader& header) {
    ZlibStream z;
    int result = inflateInit(&z.mStream);
    if (result != Z_OK) {
        LogDecompressError(BlockMethod::Zlib, result);
        return false;
    }
    z.mOpen = true;
    z.mStream.next_in = io.mIn.get();
    z.mStream.avail_in = io.mPending;
    _qword total = 0;
    bool inputEnded = false;
    for (;;) {
        if (z.mStream.avail_in == 0 && !inputEnded) {
            _dword got = 0;
            if (!io.mRead(io.mReadContext, io.mIn.get(), _BLOCK_STREAM_CHUNK, &got)) return false;
            got = std::min(got, _BLOCK_STREAM_CHUNK);
            inputEnded = got == 0;
            z.mStream.next_in = io.mIn.get();
            z.mStream.avail_in = got;
        }
        z.mStream.next_out = io.mOut.get();
        z.mStream.avail_out = _BLOCK_STREAM_CHUNK;
        result = inflate(&z.mStream, Z_NO_FLUSH);
        const _dword produced = _BLOCK_STREAM_CHUNK - z.mStream.avail_out;
        total += produced;
        if (total > header.mSize) {
            LogDecompressError(BlockMethod::Zlib, Z_DATA_ERROR);
            return false;
        }
        if (produced != 0 && !io.mWrite(io.mWriteContext, io.mOut.get(), produced)) return false;
        if (result == Z_STREAM_END) break;
        if (result == Z_BUF_ERROR && !inputEnded) continue; // needs more input
        if (result != Z_OK) {
            LogDecompressError(BlockMethod::Zlib, result);
            return false;
        }
    }
    if (total != header.mSize) {
        LogDecompressError(BlockMethod::Zlib, Z_DATA_ERROR);
        return false;
    }
    return true;
}

bool LzmaDecodeStream(StreamIo& io, const BlockHeader& header) {
    lzma_options_lzma options;
    lzma_ret result = DecoderOptions(header, options);
    LzmaStream s;
    if (result == LZMA_OK) {
        const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        result = lzma_raw_decoder(&s.mStream, filters);
    }
    if (result != LZMA_OK) {
        LogDecompressError(BlockMethod::Lzma, result);
        return false;
    }
    // The decoder knows the stated size and reports the end exactly there;
    // once the input is gone it is told to finish, and reports a stream
    // that stops early as an error instead of waiting for more.
    lzma_action action = LZMA_RUN;
    s.mStream.next_in = io.mIn.get();
    s.mStream.avail_in = io.mPending;
    for (;;) {
        if (s.mStream.avail_in == 0 && action == LZMA_RUN) {
            _dword got = 0;
            if (!io.mRead(io.mReadContext, io.mIn.get(), _BLOCK_STREAM_CHUNK, &got)) return false;
            got = std::min(got, _BLOCK_STREAM_CHUNK);
            if (got == 0) action = LZMA_FINISH;
            s.mStream.next_in = io.mIn.get();
            s.mStream.avail_in = got;
        }
        s.mStream.next_out = io.mOut.get();
        s.mStream.avail_out = _BLOCK_STREAM_CHUNK;
        result = lzma_code(&s.mStream, action);
        const _dword produced = _BLOCK_STREAM_CHUNK - static_cast<_dword>(s.mStream.avail_out);
        if (produced != 0 && !io.mWrite(io.mWriteContext, io.mOut.get(), produced)) return false;
        if (result == LZMA_STREAM_END) break;
        if (result != LZMA_OK) {
            LogDecompressError(BlockMethod::Lzma, result);
            return false;
        }
    }
    if (s.mStream.total_out != header.mSize) {
        LogDecompressError(BlockMethod::Lzma, LZMA_DATA_ERROR);
        return false;
    }
    return true;
}

} // namespace

bool DecompressStream(BlockReadFunction readFunction, void* readContext, BlockWriteFunction writeFunction,
                      void* writeContext) {
    KX_ASSERT_TEXT(readFunction != nullptr, u"readfunc != _null");
    KX_ASSERT_TEXT(readContext != nullptr, u"readdata != _null");
    KX_ASSERT_TEXT(writeFunction != nullptr, u"writefunc != _null");
    KX_ASSERT_TEXT(writeContext != nullptr, u"writedata != _null");
    if (readFunction == nullptr || writeFunction == nullptr) return false;

    _byte raw[_BLOCK_HEADER_SIZE];
    _dword got = 0;
    if (!ReadFull(readFunction, readContext, raw, _BLOCK_HEADER_SIZE, got)) return false;
    BlockHeader header;
    if (!ReadBlockHeader(raw, got, header)) {
        const BlockMethod method = MethodOfPartialHeader(raw, got);
        LogDecompressError(method, HasBlockMarker(raw, got) ? TruncatedCode(method) : InconsistentCode(method));
        return false;
    }

    StreamIo io{readFunction, readContext, writeFunction, writeContext};
    if (header.mSize == 0) {
        // A block of nothing may end right after its header, as the buffer
        // form accepts; when a payload follows, it must decode to nothing.
        if (!readFunction(readContext, io.mIn.get(), _BLOCK_STREAM_CHUNK, &io.mPending)) return false;
        io.mPending = std::min(io.mPending, _BLOCK_STREAM_CHUNK);
        if (io.mPending == 0) return true;
    }
    return header.mMethod == BlockMethod::Lzma ? LzmaDecodeStream(io, header) : InflateStream(io, header);
}

} // namespace kavex
