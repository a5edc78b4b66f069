// PackStream: one resource inside a hash archive file.
#pragma once

#include <memory>

#include "platform/File.h"
#include "storage/DataStream.h"

namespace kavex {

class PackStream : public DataStream {
public:
    // The archive's file is shared, so a stream that outlives its archive
    // still reads from an open file instead of a closed one.
    PackStream(std::shared_ptr<ResourceContext> context, const String& name, _dword length, const StreamChecksum& checksum,
               std::shared_ptr<File> file, _dword dataOffset, bool enciphered);

    _dword DataOffset() const { return mDataOffset; }
    bool Enciphered() const { return mEnciphered; }

protected:
    bool ReadAt(void* buffer, _dword count, _dword offset) override;
    bool WriteAt(const void* buffer, _dword count, _dword offset) override;

private:
    std::shared_ptr<File> mFile;
    _dword mDataOffset;
    // Kept from the entry; the data is passed on as stored whatever it says.
    bool mEnciphered;
};

} // namespace kavex
