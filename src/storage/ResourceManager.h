// The resource manager: the one place through which resources are found by
// name. It owns the open archives, searches them in a fixed order, falls
// back to plain files in the current directory, hands out reference-counted
// streams and loads whole resources into buffers. At most one exists; it is
// registered globally while it lives.
#pragma once

#include <vector>

#include "storage/HashArchive.h"

namespace kavex {

class IResourceManager {
public:
    virtual ~IResourceManager() = default;
    virtual HashArchive* OpenHashArchive(const String& archiveName, const String& path, bool writable,
                                         _dword expansionCount) = 0;
    virtual void CloseArchive(IDataArchive*& archive) = 0;
    virtual DataStream* OpenStream(const String& name) = 0;
    virtual void ReleaseStream(DataStream*& stream) = 0;
    virtual bool LoadIntoBuffer(const String& name, ByteBuffer& buffer, bool decompress) = 0;
};

class ResourceManager : public IResourceManager {
public:
    // The registered instance, or null.
    static ResourceManager* Instance();
    // The registered instance, created (and "[KL] ResourceManager Created"
    // logged) when there is none. `created` tells which happened.
    static ResourceManager* GetOrCreate(bool* created = nullptr);

    // Destroys the registered instance, if any.
    static void Destroy();

    // Reports leaked streams, destroys every archive and unregisters.
    ~ResourceManager() override;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    HashArchive* OpenHashArchive(const String& archiveName, const String& path, bool writable,
                                 _dword expansionCount) override;
    void CloseArchive(IDataArchive*& archive) override;
    void CloseArchive(HashArchive*& archive);
    // Named archives newest first, then unnamed ones newest first, then the
    // file of that name (an absolute name is only tried as a file).
    DataStream* OpenStream(const String& name) override;
    void ReleaseStream(DataStream*& stream) override;
    bool LoadIntoBuffer(const String& name, ByteBuffer& buffer, bool decompress) override;

    ResourceContext& Context() { return *mContext; }
    int32_t LiveStreams();
    size_t ArchiveCount() const { return mArchives.size(); }

private:
    ResourceManager() = default;
    DataStream* OpenDiskStream(const String& name);

    std::shared_ptr<ResourceContext> mContext = std::make_shared<ResourceContext>();
    std::vector<IDataArchive*> mArchives;
};

} // namespace kavex
