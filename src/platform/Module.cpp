#include "platform/Module.h"

#include <dlfcn.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace kavex {

Module::~Module() { Unload(); }

bool Module::Load(const String& path) {
    Unload();
    std::string native = ToNativePath(path);
    size_t slash = native.rfind('/');
    std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name.empty()) return false;
    if (slash != std::string::npos) {
        String folder = FromNativePath(slash == 0 ? std::string("/") : native.substr(0, slash));
        if (!FileSystem::FolderExists(folder)) return false;
    }
    // The system loader searches its library paths for a bare name and never
    // the current directory, so a name without a folder is named relative to
    // it. Any other path is loaded as it stands: the current directory is
    // the whole process's, and other threads work while a module loads.
    // Modules find their own libraries beside them through their run path.
    std::string file = slash == std::string::npos ? "./" + name : native;
    mHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    return mHandle != nullptr;
}

void Module::Unload() {
    if (mHandle != nullptr) dlclose(mHandle);
    mHandle = nullptr;
}

void* Module::FindSymbol(const char* name) const {
    if (mHandle == nullptr || name == nullptr || name[0] == 0) return nullptr;
    return dlsym(mHandle, name);
}

} // namespace kavex
