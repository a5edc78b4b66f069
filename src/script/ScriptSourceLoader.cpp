/*
 * Holds one process-wide loader pointer, which start-up sets and ReadScriptSource consults. When
 * no loader is set, the file is read straight from the disk.
 */
#include "script/ScriptSourceLoader.h"

#include "platform/File.h"

namespace kavex {

namespace {
IScriptSourceLoader* gSourceLoader = nullptr;
}

void SetScriptSourceLoader(IScriptSourceLoader* loader) { gSourceLoader = loader; }

IScriptSourceLoader* GetScriptSourceLoader() { return gSourceLoader; }

bool ReadScriptSource(const String& path, ByteBuffer& buffer) {
    bool loaded = false;
    if (gSourceLoader != nullptr) {
        loaded = gSourceLoader->LoadScriptSource(path, buffer);
    } else {
        File file;
        loaded = file.OpenRead(path) && file.ReadAll(buffer);
    }
    // Only a buffer that was filled is named after the path.
    if (loaded) {
        buffer.SetName(path);
    }
    return loaded;
}

} // namespace kavex
