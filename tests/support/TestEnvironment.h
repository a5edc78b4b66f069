// Helpers shared by all test executables.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kavex::test {

// The temporary folder that HOME, XDG_* and TMPDIR point into for this process.
const std::filesystem::path& TestHome();

// A new empty folder below TestHome().
std::filesystem::path MakeTempDir(const std::string& prefix = "t");

// A file's whole contents as bytes; empty when it cannot be read.
inline std::string FileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text as one single-quoted word of a shell command line.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace kavex::test
