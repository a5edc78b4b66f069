#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/File.h"
#include "platform/NativePath.h"

namespace kavex::FileSystem {

namespace {

constexpr size_t _COMPARE_BLOCK = 64 * 1024;
constexpr size_t _COPY_BLOCK = 256 * 1024;

bool IsFolder(const std::string& native) {
    struct stat info;
    return !native.empty() && stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The process's file creation mask, read without changing it: umask() can
// only be read by setting it, which would race with other threads creating
// files.
mode_t CurrentUmask() {
    FILE* status = fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (status) {
        char line[256];
        while (fgets(line, sizeof line, status)) {
            if (strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        fclose(status);
    }
    return mask;
}

bool WriteAll(int handle, const _byte* bytes, size_t size) {
    while (size > 0) {
        ssize_t put = ::write(handle, bytes, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        fsync(handle);
        ::close(handle);
    }
}

// Replaces `target` by a file whose contents `fill` writes into the given
// descriptor: a temporary file beside the target is filled, given its mode,
// flushed and renamed over the target. Whatever fails, the old target stays as
// it was and the temporary file is removed.
bool ReplaceFile(std::string target, mode_t mode, const std::function<bool(int)>& fill) {
    if (target.empty()) return false;
    // Writing through a symbolic link replaces what it points to, not the link.
    struct stat linkInfo;
    if (lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved)) target = resolved;
    }
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return false;
    std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + name +
                            ".kx-XXXXXX";
    int handle = mkostemp(temporary.data(), O_CLOEXEC);
    if (handle < 0) return false;
    bool ok = fill(handle) && fchmod(handle, mode) == 0 && fsync(handle) == 0;
    ok = (::close(handle) == 0) && ok;
    if (ok && rename(temporary.c_str(), target.c_str()) == 0) {
        SyncFolder(folder);
        return true;
    }
    unlink(temporary.c_str());
    return false;
}

// The mode a replaced file gets: the old file's permission bits when it
// exists, else those of any new file.
mode_t ModeFor(const std::string& target) {
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

bool CreateParentOf(const std::string& native) {
    size_t slash = native.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    return CreateFolderPath(FromNativePath(native.substr(0, slash)));
}

bool CopyDescriptor(int from, int to) {
    static thread_local std::string block;
    block.resize(_COPY_BLOCK);
    for (;;) {
        ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        if (!WriteAll(to, reinterpret_cast<const _byte*>(block.data()), static_cast<size_t>(got))) return false;
    }
}

bool CopyNative(const std::string& from, const std::string& to) {
    int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    struct stat info;
    bool ok = fstat(source, &info) == 0 && S_ISREG(info.st_mode) && CreateParentOf(to) &&
              ReplaceFile(to, info.st_mode & 07777, [source](int target) { return CopyDescriptor(source, target); });
    ::close(source);
    return ok;
}

// Removes everything below a folder, working on raw names so that a name the
// engine's text cannot carry unchanged (a `\` in it, bytes that are not
// UTF-8) is still removed. Links are removed as links.
bool RemoveNativeTree(const std::string& folder, const struct stat& info) {
    // An unwritable folder cannot lose its entries; give the owner the right back.
    if (access(folder.c_str(), W_OK | X_OK) != 0) chmod(folder.c_str(), (info.st_mode & 07777) | S_IRWXU);
    if (DIR* listing = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(listing)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            std::string child = folder + "/" + entry->d_name;
            struct stat childInfo;
            if (lstat(child.c_str(), &childInfo) != 0) continue;
            if (S_ISDIR(childInfo.st_mode)) {
                RemoveNativeTree(child, childInfo);
            } else {
                unlink(child.c_str());
            }
        }
        closedir(listing);
    }
    return rmdir(folder.c_str()) == 0;
}

} // namespace

bool FileExists(const String& path) {
    std::string native = ToNativePath(path);
    struct stat info;
    return !native.empty() && stat(native.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool FolderExists(const String& path) { return IsFolder(ToNativePath(path)); }

bool ReadFile(ByteBuffer& buffer, const String& path) {
    File file;
    ByteBuffer bytes;
    if (!file.OpenRead(path) || !file.ReadAll(bytes)) return false;
    buffer = std::move(bytes);
    buffer.SetName(path);
    return true;
}

bool WriteFile(const void* bytes, _dword size, const String& path) {
    if (size > 0 && bytes == nullptr) return false;
    std::string native = ToNativePath(path);
    if (native.empty() || IsFolder(native) || !CreateParentOf(native)) return false;
    return ReplaceFile(native, ModeFor(native), [bytes, size](int handle) {
        return WriteAll(handle, static_cast<const _byte*>(bytes), size);
    });
}

bool DeleteFile(const String& path) {
    std::string native = ToNativePath(path);
    if (native.empty() || IsFolder(native)) return false;
    return unlink(native.c_str()) == 0;
}

bool MakeRunnable(const String& path) {
    const std::string native = ToNativePath(path);
    struct stat info {};
    if (native.empty() || stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    mode_t mode = info.st_mode & 07777;
    mode |= S_IXUSR | ((mode & S_IRGRP) ? S_IXGRP : 0) | ((mode & S_IROTH) ? S_IXOTH : 0);
    return chmod(native.c_str(), mode) == 0;
}

bool CopyFile(const String& from, const String& to) {
    std::string source = ToNativePath(from);
    std::string target = ToNativePath(to);
    if (source.empty() || target.empty() || IsFolder(target)) return false;
    return CopyNative(source, target);
}

bool MoveFile(const String& from, const String& to) {
    std::string source = ToNativePath(from);
    std::string target = ToNativePath(to);
    struct stat info;
    if (source.empty() || target.empty() || lstat(source.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    if (IsFolder(target) || !CreateParentOf(target)) return false;
    if (rename(source.c_str(), target.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    // Another file system: the copy lands whole before the source goes away.
    return CopyNative(source, target) && unlink(source.c_str()) == 0;
}

bool SameContents(const String& a, const String& b) {
    File first;
    File second;
    if (!first.OpenRead(a) || !second.OpenRead(b)) return false;
    _qword size = first.Size();
    if (size != second.Size()) return false;
    std::string blockA(_COMPARE_BLOCK, '\0');
    std::string blockB(_COMPARE_BLOCK, '\0');
    for (_qword left = size; left > 0;) {
        _dword chunk = static_cast<_dword>(left < _COMPARE_BLOCK ? left : _COMPARE_BLOCK);
        if (!first.Read(blockA.data(), chunk) || !second.Read(blockB.data(), chunk)) return false;
        if (memcmp(blockA.data(), blockB.data(), chunk) != 0) return false;
        left -= chunk;
    }
    return true;
}

bool WriteAll(int descriptor, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, at, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool SyncFile(const String& path) {
    const std::string native = ToNativePath(path);
    int handle = -1;
    if (!native.empty()) {
        do {
            handle = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        } while (handle < 0 && errno == EINTR);
    }
    if (handle < 0) return false;
    const bool synced = ::fsync(handle) == 0;
    return ::close(handle) == 0 && synced;
}

String TempFileName(const String& folder, const String& prefix) {
    std::string native = ToNativePath(folder);
    if (native.empty()) native = ".";
    TrimTrailingSeparators(native);
    // A prefix must stay a name: a separator in it would reach another folder.
    std::string name = ToNativePath(prefix);
    if (name.find('/') != std::string::npos) return String();
    std::string pattern = (native == "/" ? native : native + "/") + name + "XXXXXX.tmp";
    int handle = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (handle < 0) return String();
    ::close(handle);
    return FromNativePath(pattern);
}

bool CreateFolderPath(const String& path) {
    std::string native = ToNativePath(path);
    TrimTrailingSeparators(native);
    if (native.empty()) return false;
    if (IsFolder(native)) return true;
    // Colons are ordinary name characters here, so the drive rule of the
    // engine's original platform does not apply.
    for (size_t i = 1; i < native.size(); ++i) {
        if (native[i] != '/' || native[i - 1] == '/') continue;
        std::string prefix = native.substr(0, i);
        if (IsFolder(prefix)) continue;
        // Another process may create the same folder at the same moment.
        if (mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(prefix))) return false;
    }
    return mkdir(native.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(native));
}

bool RemoveFolderTree(const String& path) {
    std::string native = ToNativePath(path);
    TrimTrailingSeparators(native);
    struct stat info;
    // A link to a folder is not a folder of ours to empty.
    if (native.empty() || lstat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return RemoveNativeTree(native, info);
}

_qword FreeSpace(const String& folder) {
    std::string native = ToNativePath(folder);
    TrimTrailingSeparators(native);
    if (native.empty()) native = ".";
    // The nearest existing folder lives on the same volume as the missing one would.
    while (!IsFolder(native)) {
        size_t slash = native.rfind('/');
        if (slash == std::string::npos) {
            native = ".";
            break;
        }
        native = slash == 0 ? "/" : native.substr(0, slash);
    }
    struct statvfs info;
    if (statvfs(native.c_str(), &info) != 0) return 0;
    return static_cast<_qword>(info.f_bavail) * static_cast<_qword>(info.f_frsize);
}

String AbsoluteFolder(const String& path) {
    if (path.IsEmpty()) return CurrentDirectory();
    if (!CreateFolderPath(path)) return String();
    std::string native = ToNativePath(path);
    char resolved[PATH_MAX];
    if (!realpath(native.c_str(), resolved)) return String();
    std::string result = resolved;
    TrimTrailingSeparators(result);
    return FromNativePath(result);
}

String ChangeFolder(const String& path) {
    String previous = CurrentDirectory();
    if (previous.IsEmpty() || !CreateFolderPath(path)) return String();
    if (chdir(ToNativePath(path).c_str()) != 0) return String();
    return previous;
}

String CurrentDirectory() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return String();
    return FromNativePath(buffer);
}

String ResolvedPath(const String& path) {
    if (path.IsEmpty()) return String();
    char resolved[PATH_MAX];
    if (!realpath(ToNativePath(path).c_str(), resolved)) return String();
    return FromNativePath(resolved);
}

bool IsSymbolicLink(const String& path) {
    std::string native = ToNativePath(path);
    TrimTrailingSeparators(native);
    struct stat info;
    return !native.empty() && lstat(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace kavex::FileSystem
