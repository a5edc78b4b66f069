/*
 * Walks a folder by listing each level once into files and sub-folders, and visits the files
 * before it descends into the sub-folders, depth first. Paths stay native until they are handed to
 * the visitor, relative to the root. Entry kinds come from the listing or from lstat, so links
 * among the entries count as files.
 */
#include "platform/DirectoryWalk.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/NativePath.h"

namespace kavex::FileSystem {

namespace {

// The kind of an entry without following links: d_type when the file system
// gives it, else lstat.
bool EntryIsFolder(const std::string& folder, const struct dirent* entry) {
    // DT_LNK and every other known type that is not a folder return false here, which keeps links
    // out of the recursion.
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN) return false;
    struct stat info;
    std::string path = folder + "/" + entry->d_name;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Lists the folder once: names of entries that are not folders, and names of
// sub-folders, both in listing order. False when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<std::string>* files, std::vector<std::string>* folders) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) return false;
    while (struct dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        bool isFolder = EntryIsFolder(folder, entry);
        std::vector<std::string>* list = isFolder ? folders : files;
        // A null list drops that kind of entry, so WalkFolders can skip files and a flat walk can
        // skip sub-folders.
        if (list) list->emplace_back(entry->d_name);
    }
    closedir(listing);
    return true;
}

_dword WalkFilesBelow(const std::string& root, const std::string& relative, bool recursive, WalkVisitor visitor,
                      void* value1, void* value2) {
    std::string folder = relative.empty() ? root : root + "/" + relative;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // Sub-folders are collected only when the walk is recursive. An unreadable folder, whether the
    // root or a deeper one, adds no visits, and its siblings are still walked.
    if (!ListFolder(folder, &files, recursive ? &folders : nullptr)) return 0;
    _dword count = 0;
    for (const std::string& name : files) {
        // For root /r and relative a/b, the file c is handed over as a/b/c.
        visitor(FromNativePath(relative.empty() ? name : relative + "/" + name), value1, value2);
        ++count;
    }
    for (const std::string& name : folders) {
        // Each sub-folder's visits add to the count, and the relative path grows by one name per
        // level.
        count += WalkFilesBelow(root, relative.empty() ? name : relative + "/" + name, true, visitor, value1, value2);
    }
    return count;
}

std::string RootOf(const String& folder) {
    std::string root = ToNativePath(folder);
    TrimTrailingSeparators(root);
    return root;
}

} // namespace

_dword WalkFiles(const String& folder, bool recursive, WalkVisitor visitor, void* value1, void* value2) {
    std::string root = RootOf(folder);
    if (root.empty() || visitor == nullptr) return 0;
    return WalkFilesBelow(root, std::string(), recursive, visitor, value1, value2);
}

_dword WalkFolders(const String& folder, WalkVisitor visitor, void* value1, void* value2) {
    std::string root = RootOf(folder);
    std::vector<std::string> folders;
    if (root.empty() || visitor == nullptr || !ListFolder(root, nullptr, &folders)) return 0;
    for (const std::string& name : folders) visitor(FromNativePath(name), value1, value2);
    return static_cast<_dword>(folders.size());
}

} // namespace kavex::FileSystem
