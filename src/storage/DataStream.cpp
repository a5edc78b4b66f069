/*
 * Holds the checks every stream shares and leaves the file operations to ReadAt and WriteAt. Read
 * and Write check the range, return early on zero bytes, and only then lock; ReadAll, WriteAll and
 * IsCompressed go through them. Construction and destruction adjust the context's live-stream
 * count under its lock.
 */
#include "storage/DataStream.h"

#include "common/Compression.h"

namespace kavex {

DataStream::DataStream(std::shared_ptr<ResourceContext> context, const String& name, _dword length, const StreamChecksum& checksum)
    : mContext(std::move(context)), mName(name.Lower()), mLength(length), mChecksum(checksum) {
    std::lock_guard<std::recursive_mutex> guard(mContext->mLock);
    ++mContext->mLiveStreams;
}

DataStream::~DataStream() {
    std::lock_guard<std::recursive_mutex> guard(mContext->mLock);
    --mContext->mLiveStreams;
}

void DataStream::SetName(const String& name) { mName = name.Lower(); }

bool DataStream::Read(void* buffer, _dword count, _dword offset) {
    // InRange adds in 64 bits, so offset 0xFFFFFFFF with count 2 fails rather than wrapping to a
    // small end.
    if (!InRange(count, offset)) return false;
    if (count == 0) return true;
    std::lock_guard<std::recursive_mutex> guard(mContext->mLock);
    return ReadAt(buffer, count, offset);
}

bool DataStream::Write(const void* buffer, _dword count, _dword offset) {
    if (!InRange(count, offset)) return false;
    if (count == 0) return true;
    std::lock_guard<std::recursive_mutex> guard(mContext->mLock);
    return WriteAt(buffer, count, offset);
}

bool DataStream::IsCompressed() {
    _byte header[_BLOCK_HEADER_SIZE];
    // A stream shorter than the header fails this read and counts as not compressed.
    if (!Read(header, _BLOCK_HEADER_SIZE, 0)) return false;
    BlockHeader parsed;
    return ReadBlockHeader(header, sizeof(header), parsed);
}

bool DataStream::ReadAll(ByteBuffer& buffer, bool decompress) {
    ByteBuffer bytes;
    // Allocate is skipped for an empty stream; the zero-byte Read then succeeds.
    if (mLength > 0 && !bytes.Allocate(mLength)) return false;
    if (!Read(bytes.Data(), mLength, 0)) return false;
    if (decompress && !DecompressBuffer(bytes)) return false;
    // The caller's buffer keeps its name; its bytes are replaced only on success.
    bytes.SetName(buffer.Name());
    buffer = std::move(bytes);
    return true;
}

bool DataStream::WriteAll(ByteBuffer& buffer, bool compress) {
    if (compress && !CompressBuffer(buffer, false)) return false;
    return Write(buffer.Data(), buffer.Size(), 0);
}

bool DataStream::Release() {
    // The context is held here too, so the lock outlives the stream.
    const std::shared_ptr<ResourceContext> context = mContext;
    std::lock_guard<std::recursive_mutex> guard(context->mLock);
    if (DropReference() != 0) return false;
    delete this;
    return true;
}

} // namespace kavex
