/*
 * Streams an open file directly: each read or write goes to the file at the same offset.
 */
#include "storage/DiskStream.h"

namespace kavex {

// The size is taken before the file is moved into mFile.
DiskStream::DiskStream(std::shared_ptr<ResourceContext> context, const String& name, File&& file)
    : DataStream(std::move(context), name, _dword(file.Size()), StreamChecksum()), mFile(std::move(file)) {}

bool DiskStream::ReadAt(void* buffer, _dword count, _dword offset) {
    return mFile.ReadAt(offset, buffer, count);
}

bool DiskStream::WriteAt(const void* buffer, _dword count, _dword offset) {
    return mFile.WriteAt(offset, buffer, count);
}

} // namespace kavex
