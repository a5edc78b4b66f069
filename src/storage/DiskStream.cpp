#include "storage/DiskStream.h"

namespace kavex {

DiskStream::DiskStream(std::shared_ptr<ResourceContext> context, const String& name, File&& file)
    : DataStream(std::move(context), name, _dword(file.Size()), StreamChecksum()), mFile(std::move(file)) {}

bool DiskStream::ReadAt(void* buffer, _dword count, _dword offset) {
    return mFile.Seek(offset) && mFile.Read(buffer, count);
}

bool DiskStream::WriteAt(const void* buffer, _dword count, _dword offset) {
    return mFile.Seek(offset) && mFile.Write(buffer, count);
}

} // namespace kavex
