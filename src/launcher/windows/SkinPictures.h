// Pictures and other skin resources of the windows.
//
// Every picture a frame window or the main window shows is named by an
// embedded resource of the program (platform/Resources.h). Tools and tests
// can point the windows at another resource set, for example one packed
// from a folder of sample pictures.
#pragma once

#include <memory>

#include "common/Memory.h"
#include "common/String.h"
#include "platform/Resources.h"
#include "ui/Canvas.h"

namespace kavex {

// Null restores the program's own resources. The set must outlive its use.
void setSkinResources(const ResourceSet* resources);

// The bytes of the named resource; false for an empty name, a missing or an
// empty resource.
bool loadSkinResource(const String& name, ByteBuffer& buffer);

// The named picture decoded; null when the resource is missing or its bytes
// do not decode.
std::unique_ptr<ui::Image> loadSkinPicture(const String& name);

} // namespace kavex
