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
    // The target gets an empty slot for every pack resource, so that a pack
    // of new resources fits; it is opened again with an expansion block only
    // when it has too few.
    HashArchive* target = manager->OpenHashArchive(String(), targetPath, true, 0);
    if (target && target->EmptySlotCount() < keys.size()) {
        const _dword expansion = HashArchive::ExpansionFor(*target, _dword(keys.size()));
        manager->CloseArchive(target);
        target = manager->OpenHashArchive(String(), targetPath, true, expansion);
    }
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
