/*
 * Maps each read and write of one resource onto the archive's shared file, shifted by the
 * resource's data offset; a stream with no file fails every access.
 */
#include "storage/PackStream.h"

namespace kavex {

PackStream::PackStream(std::shared_ptr<ResourceContext> context, const String& name, _dword length, const StreamChecksum& checksum,
                       std::shared_ptr<File> file, _dword dataOffset, bool enciphered)
    : DataStream(std::move(context), name, length, checksum), mFile(std::move(file)), mDataOffset(dataOffset),
      mEnciphered(enciphered) {}

bool PackStream::ReadAt(void* buffer, _dword count, _dword offset) {
    // Widened before adding, so offset 0xFFFFFFF0 plus 0x20 lands past 4 GiB instead of wrapping.
    return mFile && mFile->ReadAt(_qword(mDataOffset) + offset, buffer, count);
}

bool PackStream::WriteAt(const void* buffer, _dword count, _dword offset) {
    return mFile && mFile->WriteAt(_qword(mDataOffset) + offset, buffer, count);
}

} // namespace kavex
