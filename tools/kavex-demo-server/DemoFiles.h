// The binaries the demo site serves, found in the data folder, and their
// digest texts in the form the program computes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kavex::demo {

struct DemoFiles {
    std::filesystem::path loader;       // the signed demo loader
    std::string loaderDigest;           // its digest text, read at start
    std::filesystem::path program;      // the micro-client offered for the upgrade
    std::filesystem::path pluginSetup;  // empty: the built-in placeholder is served
    std::filesystem::path hall;         // empty: the built-in placeholder is served
};

// Looks the files up in `data`. False with a message when the signed loader
// is missing or unreadable; the site cannot start a game without it.
bool FindDemoFiles(const std::filesystem::path& data, const std::filesystem::path& offerUpgrade, DemoFiles& files,
                   std::string& error);

// The digest text of a file, or nothing when it cannot be read.
std::optional<std::string> FileDigestText(const std::filesystem::path& path);
// The digest text of a loader module as the program loads it: of the
// unpacked contents when the file is a compressed block (the "libmd5" rule).
std::optional<std::string> ModuleDigestText(const std::filesystem::path& path);

// The whole file, or nothing.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

} // namespace kavex::demo
