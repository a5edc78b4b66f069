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
    // The system loader searches its library paths for a bare name and never
    // the current directory, so the module is named relative to it.
    std::string local = "./" + name;
    if (slash == std::string::npos) {
        mHandle = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
        return mHandle != nullptr;
    }
    String folder = FromNativePath(slash == 0 ? std::string("/") : native.substr(0, slash));
    if (!FileSystem::FolderExists(folder)) return false;
    String previous = FileSystem::ChangeFolder(folder);
    if (previous.IsEmpty()) return false;
    mHandle = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
    FileSystem::ChangeFolder(previous);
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
