#include "storage/PackMerge.h"

#include <vector>

#include "common/Log.h"
#include "platform/FileSystem.h"
#include "storage/ResourceManager.h"

namespace kavex {

namespace {

bool CollectKey(const String& keyText, void* argument1, void*) {
    static_cast<std::vector<String>*>(argument1)->push_back(keyText);
    return true;
}

// Copies every resource of `source` into `target`; false at the first one
// that cannot be read or written.
bool CopyResources(ResourceManager& manager, HashArchive& source, HashArchive& target,
                   const std::vector<String>& keys) {
    for (const String& key : keys) {
        DataStream* stream = source.OpenStream(key);
        if (!stream) return false;
        ByteBuffer bytes;
        const bool copied = stream->ReadAll(bytes, true) &&
                            target.Write(key, bytes.Data(), bytes.Size(), stream->Checksum());
        manager.ReleaseStream(stream);
        if (!copied) {
            Failure(u"[RM] Merging resource failed : %ls", key.Text());
            return false;
        }
    }
    return true;
}

} // namespace

bool MergePack(const String& packPath, const String& targetPath) {
    bool created = false;
    ResourceManager* manager = ResourceManager::GetOrCreate(&created);
    auto finish = [&](bool result) {
        if (created) ResourceManager::Destroy();
        return result;
    };
    HashArchive* source = manager->OpenHashArchive(String(), packPath, false, 0);
    if (!source) return finish(false);
    // A pack with damaged records would lose those resources on the way: it
    // is refused whole, before anything is changed.
    if (source->DamagedEntryCount() != 0) {
        Failure(u"[RM] Pack holds %d damaged records, not merged : %ls", int(source->DamagedEntryCount()),
                packPath.Text());
        manager->CloseArchive(source);
        return finish(false);
    }
    if (!FileSystem::FileExists(targetPath)) {
        manager->CloseArchive(source);
        const bool copied = FileSystem::CopyFile(packPath, targetPath);
        if (!copied) Failure(u"[RM] Copying pack failed : %ls => %ls", packPath.Text(), targetPath.Text());
        return finish(copied);
    }
    std::vector<String> keys;
    source->Enumerate(CollectKey, &keys, nullptr);

    // The resources go into a copy of the target, which replaces the target
    // only once every one of them is in: a merge takes the whole pack or
    // changes nothing.
    const String staging = targetPath + u".merge";
    if (!FileSystem::CopyFile(targetPath, staging)) {
        Failure(u"[RM] Copying pack failed : %ls => %ls", targetPath.Text(), staging.Text());
        FileSystem::DeleteFile(staging);
        manager->CloseArchive(source);
        return finish(false);
    }
    // The target gets an empty slot for every pack resource, so that a pack
    // of new resources fits; it is opened again with an expansion block only
    // when it has too few.
    HashArchive* target = manager->OpenHashArchive(String(), staging, true, 0);
    if (target && target->EmptySlotCount() < keys.size()) {
        const _dword expansion = HashArchive::ExpansionFor(*target, _dword(keys.size()));
        manager->CloseArchive(target);
        target = manager->OpenHashArchive(String(), staging, true, expansion);
    }
    bool merged = target != nullptr && CopyResources(*manager, *source, *target, keys);
    if (target) manager->CloseArchive(target);
    manager->CloseArchive(source);
    merged = merged && FileSystem::SyncFile(staging) && FileSystem::MoveFile(staging, targetPath);
    if (!merged) FileSystem::DeleteFile(staging);
    return finish(merged);
}

} // namespace kavex
