// The hook through which the script host reads script files.
//
// The resource manager sits beside the script host, not below it, so start-up
// installs a loader here while one exists; without a loader, files are read
// straight from the disk.
#pragma once

#include "common/Memory.h"
#include "common/String.h"

namespace kavex {

class IScriptSourceLoader {
public:
    virtual ~IScriptSourceLoader() = default;
    // Fills `buffer` with the whole file; false when it cannot be read.
    virtual bool LoadScriptSource(const String& path, ByteBuffer& buffer) = 0;
};

// Installs (or, with null, removes) the process-wide loader; the caller keeps it alive.
void SetScriptSourceLoader(IScriptSourceLoader* loader);
IScriptSourceLoader* GetScriptSourceLoader();

// Reads a script file through the installed loader, else from the disk. The
// buffer is named after the path.
bool ReadScriptSource(const String& path, ByteBuffer& buffer);

} // namespace kavex
