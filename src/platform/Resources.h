// The program's embedded resources: the default script, skin pictures and
// binary files, found by name without regard to ASCII case.
//
// Two sources serve them (format in platform/ResourceFormat.h): the blob the
// build links into the executable from the folder resources/, and an
// override pack that kavex-tool appends to a built program so an operator
// can re-skin it without compiling. The override pack is searched first; a
// damaged pack is ignored as a whole and the built-in resources still serve.
#pragma once

#include <vector>

#include "common/Memory.h"
#include "common/String.h"
#include "platform/ResourceFormat.h"

namespace kavex {

class ResourceSet {
public:
    ResourceSet() = default;
    ResourceSet(const ResourceSet&) = delete;
    ResourceSet& operator=(const ResourceSet&) = delete;
    // Moving keeps the entries valid: they point into the moved storage.
    ResourceSet(ResourceSet&&) noexcept = default;
    ResourceSet& operator=(ResourceSet&&) noexcept = default;

    // `builtin` is a blob the caller keeps alive (null or damaged: none);
    // the override pack is read from the end of `programPath` (empty: none).
    void Open(const _byte* builtin, _qword builtinSize, const String& programPath);

    // Copies the resource's bytes into `buffer` (its name is left as it was).
    // An empty name, a missing resource and an empty one fail.
    bool Load(const String& name, ByteBuffer& buffer) const;
    bool Contains(const String& name) const;

    struct Item {
        String mName;
        _dword mSize;
        bool mOverride; // from the override pack
    };
    // The override pack's resources, then the built-in ones.
    std::vector<Item> List() const;
    bool HasOverridePack() const { return mPackOpen; }

private:
    const resource_format::BlobEntry* Find(const String& name) const;

    bool mPackOpen = false;
    std::vector<_byte> mPack;
    std::vector<resource_format::BlobEntry> mPackEntries;
    std::vector<resource_format::BlobEntry> mBuiltinEntries;
};

// The running program's resources: the linked blob and the pack appended to
// /proc/self/exe, read once on first use.
const ResourceSet& ProgramResources();

// Load resource (name, buffer) of the running program.
bool LoadResource(const String& name, ByteBuffer& buffer);

// The built-in blob linked into this program; empty when it was linked
// without resources.
bool GetLinkedBlob(const _byte** blob, _qword* size);

// Reads the blob a program file carries in its ".kavex_resources" section.
bool ReadBuiltinBlob(const String& programPath, std::vector<_byte>& blob);
// Reads the override pack appended to a program file (before a signature, if
// any). False when there is none or it is damaged.
bool ReadOverridePack(const String& programPath, std::vector<_byte>& blob);
// Packs every file below `folder` (hidden names skipped) into a blob.
bool PackFolder(const String& folder, std::vector<_byte>& blob);
// Writes the program file again, atomically, with `blob` as its override
// pack: an existing pack is replaced and an existing signature is dropped,
// since it no longer covers the file. `hadSignature` tells which.
bool ReplaceOverridePack(const String& programPath, const std::vector<_byte>& blob, bool* hadSignature = nullptr);

} // namespace kavex
