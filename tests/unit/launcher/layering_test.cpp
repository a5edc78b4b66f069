// The launcher's folders form layers: a file includes only headers of its own
// folder or of the folders below it (README, "Layout"). An include that runs
// upward is the first step to a circle, so it fails here with its file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace kavex::test {
namespace {

// Highest first; folders of one rank may not include each other.
const std::map<std::string, int> kRank = {
    {"app", 0},     {"startup", 1}, {"api", 2},   {"runloop", 2}, {"services", 3},
    {"loader", 4},  {"install", 5}, {"state", 6}, {"web", 7},     {"windows", 8},
};

TEST(LauncherLayers, EveryIncludeRunsDownward) {
    const std::filesystem::path root = std::filesystem::path(KAVEX_SOURCE_DIR) / "src/launcher";
    const std::regex include(R"re(^\s*#\s*include\s*"launcher/(\w+)/)re");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string folder = entry.path().parent_path().filename().string();
        ASSERT_TRUE(kRank.count(folder)) << entry.path() << " lies in a folder the layers do not name";
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include) || match[1] == folder) continue;
            const auto target = kRank.find(match[1]);
            ASSERT_NE(target, kRank.end()) << entry.path() << ":" << number << " includes an unknown folder";
            EXPECT_LT(kRank.at(folder), target->second)
                << entry.path() << ":" << number << " includes upward or sideways: " << line;
        }
    }
    EXPECT_GT(files, 0) << "no launcher sources found under " << root;
}

} // namespace
} // namespace kavex::test
