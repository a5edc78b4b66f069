// Data streams: a named, fixed-length block of bytes that can be read and
// written at any offset, the form in which archives hand out resources.
//
// Every read and write takes the resource manager's lock, so one archive
// file is never read by two threads at once. Streams are reference counted;
// the count is a plain integer that only the resource manager changes.
#pragma once

#include <memory>

#include "common/Memory.h"
#include "common/String.h"
#include "storage/ArchiveFormat.h"
#include "storage/ResourceContext.h"

namespace kavex {

// The 16 checksum bytes an archive entry carries for its data.
struct StreamChecksum {
    _byte mBytes[_CHECKSUM_SIZE] = {};
    bool operator==(const StreamChecksum& other) const = default;
};

class IDataStream {
public:
    virtual void SetName(const String& name) = 0;
    virtual const String& Name() const = 0;
    // The bytes in memory, for streams that have them; none for file streams.
    virtual const _byte* MemoryBlock() const = 0;
    virtual _dword Length() const = 0;
    virtual const StreamChecksum& Checksum() const = 0;
    // Reads or writes exactly `count` bytes at `offset`; false when the range
    // leaves the stream or the file operation fails.
    virtual bool Read(void* buffer, _dword count, _dword offset) = 0;
    virtual bool Write(const void* buffer, _dword count, _dword offset) = 0;
    // True when the stream begins with a complete compressed-block header.
    virtual bool IsCompressed() = 0;
    // Sizes the buffer to the length and reads everything; with `decompress`
    // a compressed block is replaced by its decoded contents.
    virtual bool ReadAll(ByteBuffer& buffer, bool decompress) = 0;
    // With `compress` the buffer first becomes a zlib compressed block (one
    // that already is stays as it is); then the whole buffer is written at
    // offset 0. The stream's length does not change, so a longer buffer fails.
    virtual bool WriteAll(ByteBuffer& buffer, bool compress) = 0;
    virtual ~IDataStream() = default;
};

class ReferencedObject {
public:
    _dword ReferenceCount() const { return mReferenceCount; }
    void AddReference() { ++mReferenceCount; }
    // Returns the count after the decrement.
    _dword DropReference() { return mReferenceCount > 0 ? --mReferenceCount : 0; }

protected:
    _dword mReferenceCount = 1;
};

class DataStream : public IDataStream, public ReferencedObject {
public:
    // Counts the stream as live in `context` until it is destroyed. The
    // context is shared, so a stream kept past its manager stays usable.
    DataStream(std::shared_ptr<ResourceContext> context, const String& name, _dword length, const StreamChecksum& checksum);
    ~DataStream() override;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    void SetName(const String& name) override;
    const String& Name() const override { return mName; }
    const _byte* MemoryBlock() const override { return nullptr; }
    _dword Length() const override { return mLength; }
    const StreamChecksum& Checksum() const override { return mChecksum; }
    bool Read(void* buffer, _dword count, _dword offset) override;
    bool Write(const void* buffer, _dword count, _dword offset) override;
    bool IsCompressed() override;
    bool ReadAll(ByteBuffer& buffer, bool decompress) override;
    bool WriteAll(ByteBuffer& buffer, bool compress) override;

    // Drops one reference and destroys the stream at zero, under the lock.
    // Returns true when the stream was destroyed.
    bool Release();

protected:
    // The file operations behind Read and Write, called under the lock with
    // a range already checked against the length.
    virtual bool ReadAt(void* buffer, _dword count, _dword offset) = 0;
    virtual bool WriteAt(const void* buffer, _dword count, _dword offset) = 0;

    std::shared_ptr<ResourceContext> mContext;

private:
    bool InRange(_dword count, _dword offset) const { return _qword(offset) + count <= mLength; }

    String mName;
    _dword mLength;
    StreamChecksum mChecksum;
};

} // namespace kavex
