#include "storage/PackMerge.h"

#include <vector>

#include "platform/FileSystem.h"
#include "storage/ResourceManager.h"

namespace kavex {

namespace {

bool CollectKey(const String& keyText, void* argument1, void*) {
    static_cast<std::vector<String>*>(argument1)->push_back(keyText);
    return true;
}

// Opens the target with enough empty slots for every pack resource. An
// expansion block is only appended when the slots the file has are too few;
// the format appends a block only when it is larger than the whole table,
// so the table at least doubles then and repeated merges stay cheap.
HashArchive* OpenTarget(ResourceManager& manager, const String& path, _dword needed) {
    HashArchive* target = manager.OpenHashArchive(String(), path, true, 0);
    if (!target || target->EmptySlotCount() >= needed) return target;
    const _dword total = target->EntryCount();
    const _dword missing = needed - target->EmptySlotCount();
    manager.CloseArchive(target);
    return manager.OpenHashArchive(String(), path, true, missing > total ? missing : total + 1);
}

} // namespace

bool MergePack(const String& packPath, const String& targetPath) {
    if (!FileSystem::FileExists(targetPath)) {
        FileSystem::CopyFile(packPath, targetPath);
        return true;
    }
    bool created = false;
    ResourceManager* manager = ResourceManager::GetOrCreate(&created);
    auto finish = [&](bool result) {
        if (created) ResourceManager::Destroy();
        return result;
    };
    HashArchive* source = manager->OpenHashArchive(String(), packPath, false, 0);
    if (!source) return finish(false);
    std::vector<String> keys;
    source->Enumerate(CollectKey, &keys, nullptr);
    HashArchive* target = OpenTarget(*manager, targetPath, _dword(keys.size()));
    if (!target) {
        manager->CloseArchive(source);
        return finish(false);
    }
    for (const String& key : keys) {
        DataStream* stream = source->OpenStream(key);
        if (!stream) continue;
        ByteBuffer bytes;
        if (stream->ReadAll(bytes, true)) target->Write(key, bytes.Data(), bytes.Size(), stream->Checksum());
        manager->ReleaseStream(stream);
    }
    manager->CloseArchive(target);
    manager->CloseArchive(source);
    return finish(true);
}

} // namespace kavex
