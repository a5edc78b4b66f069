#include "DemoFiles.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "common/Digest.h"
#include "platform/FileCodec.h"

namespace kavex::demo {

namespace fs = std::filesystem;

namespace {

// The first candidate that is a regular file, or the empty path.
fs::path FirstFile(const fs::path& data, std::initializer_list<const char*> names) {
    std::error_code ignored;
    for (const char* name : names) {
        fs::path candidate = data / name;
        if (fs::is_regular_file(candidate, ignored)) return candidate;
    }
    return {};
}

} // namespace

std::optional<std::string> FileDigestText(const fs::path& path) {
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) return std::nullopt;
    // The program digests exactly these bytes before it compares; an
    // unreadable file would read as the all-zero record, never a match.
    Digest digest = FileDigest(String::FromUtf8(path.string()));
    if (digest.IsZero()) return std::nullopt;
    return DigestText(digest).ToUtf8();
}

std::optional<std::string> ModuleDigestText(const fs::path& path) {
    const String native = String::FromUtf8(path.string());
    if (!FileIsCompressed(native)) return FileDigestText(path);
    // The page's libmd5 is the digest of the module as the program keeps and
    // loads it: a loader served packed is digested unpacked.
    std::error_code ignored;
    const fs::path unpacked = fs::temp_directory_path(ignored) / ("kavex-demo-loader-" + std::to_string(::getpid()));
    std::optional<std::string> digest;
    if (DecompressFile(native, String::FromUtf8(unpacked.string()))) digest = FileDigestText(unpacked);
    fs::remove(unpacked, ignored);
    return digest;
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

bool FindDemoFiles(const fs::path& data, const fs::path& offerUpgrade, DemoFiles& files, std::string& error) {
    files.loader = FirstFile(data, {"demo/loader/kavex3d.lod", "kavex3d.lod"});
    if (files.loader.empty()) {
        error = "no signed demo loader in " + data.string() +
                " (demo/loader/kavex3d.lod); build the target kavex_demo_loader_signed first";
        return false;
    }
    std::optional<std::string> digest = ModuleDigestText(files.loader);
    if (!digest) {
        error = "cannot read the demo loader " + files.loader.string();
        return false;
    }
    files.loaderDigest = *digest;
    files.program = offerUpgrade.empty() ? data / "kavex" : offerUpgrade;
    files.pluginSetup = FirstFile(data, {"kavex-plugin-setup"});
    files.hall = FirstFile(data, {"hall"});
    return true;
}

} // namespace kavex::demo
