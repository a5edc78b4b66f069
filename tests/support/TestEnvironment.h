// Helpers shared by all test executables.
#pragma once

#include <filesystem>
#include <string>

namespace kavex::test {

// The temporary folder that HOME, XDG_* and TMPDIR point into for this process.
const std::filesystem::path& TestHome();

// A new empty folder below TestHome().
std::filesystem::path MakeTempDir(const std::string& prefix = "t");

} // namespace kavex::test
