// Dynamic modules the launcher talks to (the game loader, the QQ bridge).
#pragma once

#include "common/String.h"

namespace kavex {

// One loaded module, or none. The module is unloaded when the record is
// destroyed or loads another one.
class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Unloads any module held, then loads the file at `path` with all its
    // symbols bound at once and kept local to it. The current directory is
    // never changed: it belongs to every thread of the process. A module
    // finds the libraries it needs beside itself through its run path
    // ($ORIGIN), as loader modules are built. A path without a folder part
    // loads from the current directory. Fails when the folder does not exist
    // or the module does not load.
    bool Load(const String& path);
    // Unloads the module held, if any.
    void Unload();
    // The address of the exported symbol with exactly this name; null when no
    // module is held or the name is missing.
    void* FindSymbol(const char* name) const;

    bool IsLoaded() const { return mHandle != nullptr; }
    // The system's handle of the module, or null.
    void* Handle() const { return mHandle; }

private:
    void* mHandle = nullptr;
};

} // namespace kavex
