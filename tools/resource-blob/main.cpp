// kavex-resource-blob: the build step that packs the resource folder into the
// blob linked into the program (format in src/platform/ResourceFormat.h).
//
//   kavex-resource-blob OUTPUT FOLDER [FOLDER...]
//
// Later folders add their files to the first one's; the build uses a second
// folder for resources it generates itself (the signed demo loader), which
// cannot live in the committed resources/ folder.
// It runs on the build machine before any of the program's libraries exist,
// so it uses only the standard library and the format header.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ResourceFormat.h"

namespace fs = std::filesystem;
using namespace kavex::resource_format;

namespace {

bool Hidden(const fs::path& relative) {
    for (const fs::path& part : relative)
        if (!part.empty() && part.string()[0] == '.') return true;
    return false;
}

std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = FoldNameUnit(c);
    return folded;
}

// Adds every regular file below the folder (hidden names skipped) to items.
bool CollectFolder(const fs::path& folder, std::vector<BlobItem>& items) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            fs::path relative = fs::relative(it->path(), folder, ec);
            if (ec || Hidden(relative)) continue;
            std::ifstream in(it->path(), std::ios::binary);
            BlobItem item{relative.generic_string(),
                          std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "kavex-resource-blob: cannot read %s\n", it->path().c_str());
                return false;
            }
            items.push_back(std::move(item));
        }
        if (ec) {
            std::fprintf(stderr, "kavex-resource-blob: cannot list %s: %s\n", folder.c_str(), ec.message().c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kavex-resource-blob OUTPUT FOLDER [FOLDER...]\n");
        return 2;
    }
    fs::path output = argv[1];
    std::vector<BlobItem> items;
    std::error_code ec;
    for (int argument = 2; argument < argc; ++argument)
        if (!CollectFolder(argv[argument], items)) return 1;
    std::sort(items.begin(), items.end(),
              [](const BlobItem& a, const BlobItem& b) { return FoldedName(a.name) < FoldedName(b.name); });
    for (size_t i = 1; i < items.size(); ++i) {
        if (NamesEqual(items[i - 1].name, items[i].name)) {
            std::fprintf(stderr, "kavex-resource-blob: %s and %s differ only in case\n", items[i - 1].name.c_str(),
                         items[i].name.c_str());
            return 1;
        }
    }
    std::vector<uint8_t> blob;
    if (!BuildBlob(items, blob)) {
        std::fprintf(stderr, "kavex-resource-blob: a name is too long or the resources are too large\n");
        return 1;
    }
    fs::path temporary = output;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
        if (!out.good()) {
            std::fprintf(stderr, "kavex-resource-blob: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    fs::rename(temporary, output, ec);
    if (ec) {
        std::fprintf(stderr, "kavex-resource-blob: cannot write %s: %s\n", output.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
