/*
 * Loads skin resources from the set given to setSkinResources, or from the program's own resources
 * when none is set, and decodes pictures from those bytes.
 */
#include "launcher/windows/SkinPictures.h"

namespace kavex {

namespace {
const ResourceSet* gSkinResources = nullptr;
}

void setSkinResources(const ResourceSet* resources) { gSkinResources = resources; }

bool loadSkinResource(const String& name, ByteBuffer& buffer) {
    if (name.IsEmpty()) return false;
    const ResourceSet& set = gSkinResources != nullptr ? *gSkinResources : ProgramResources();
    // A resource that loads with zero bytes counts as missing.
    return set.Load(name, buffer) && buffer.Size() > 0;
}

std::unique_ptr<ui::Image> loadSkinPicture(const String& name) {
    ByteBuffer bytes;
    if (!loadSkinResource(name, bytes)) return nullptr;
    return ui::Image::FromBytes(bytes.Data(), bytes.Size());
}

} // namespace kavex
