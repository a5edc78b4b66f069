// Archives: named collections of resources that hand out data streams.
//
// IDataArchive is what the resource manager works with; DataArchive holds
// what every kind shares (the manager's context, the root name, the contents
// version); PackArchive adds the one file a packed archive lives in.
#pragma once

#include <memory>

#include "common/String.h"
#include "platform/File.h"
#include "storage/DataStream.h"

namespace kavex {

// Called with a key's text form and the two caller arguments; returning
// false stops an enumeration.
using ArchiveEnumerateFunction = bool (*)(const String& keyText, void* argument1, void* argument2);

class IDataArchive {
public:
    virtual ~IDataArchive() = default;
    virtual _dword TypeCode() const = 0;
    virtual const String& Name() const = 0;
    // A new stream with one reference, or null.
    virtual DataStream* OpenStream(const String& name) = 0;
    virtual bool Write(const String& name, const void* data, _dword length, const StreamChecksum& checksum) = 0;
    virtual bool Delete(const String& name) = 0;
    // Without a function: the number of keys. Otherwise calls it for every
    // key in the order the keys were added and returns -1 as soon as it
    // returns false, else the number of keys.
    virtual int32_t Enumerate(ArchiveEnumerateFunction function, void* argument1, void* argument2) = 0;
};

class DataArchive : public IDataArchive {
public:
    // The name is the root folder its streams are named under: trimmed of
    // `\`, `/` and blanks at both ends, `/` made `\`, and "." counts as empty.
    DataArchive(std::shared_ptr<ResourceContext> context, const String& name);
    const String& Name() const override { return mName; }
    ResourceContext& Context() { return *mContext; }
    _dword Version() const { return mVersion; }

protected:
    std::shared_ptr<ResourceContext> mContext;
    String mName;
    _dword mVersion = 0;
};

class PackArchive : public DataArchive {
public:
    using DataArchive::DataArchive;
    const String& Path() const { return mPath; }
    bool Writable() const { return mWritable; }

protected:
    std::shared_ptr<File> mFile = std::make_shared<File>();
    String mPath;
    bool mWritable = false;
};

} // namespace kavex
