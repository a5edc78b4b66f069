#include "storage/DiskStream.h"

namespace kavex {

DiskStream::DiskStream(ResourceContext& context, const String& name, File&& file)
    : DataStream(context, name, _dword(file.Size()), StreamChecksum()), mFile(std::move(file)) {}

bool DiskStream::ReadAt(void* buffer, _dword count, _dword offset) {
    return mFile.Seek(offset) && mFile.Read(buffer, count);
}

bool DiskStream::WriteAt(const void* buffer, _dword count, _dword offset) {
    return mFile.Seek(offset) && mFile.Write(buffer, count);
}

} // namespace kavex
