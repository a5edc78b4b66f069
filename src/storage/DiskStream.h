// DiskStream: a whole file on disk handed out as a stream.
#pragma once

#include "platform/File.h"
#include "storage/DataStream.h"

namespace kavex {

class DiskStream : public DataStream {
public:
    // Takes over the open file; its size at this moment is the stream's
    // length (files of 4 GiB or more are refused by the opener). The
    // checksum of a disk stream is all zeros.
    DiskStream(std::shared_ptr<ResourceContext> context, const String& name, File&& file);

protected:
    bool ReadAt(void* buffer, _dword count, _dword offset) override;
    bool WriteAt(const void* buffer, _dword count, _dword offset) override;

private:
    File mFile;
};

} // namespace kavex
