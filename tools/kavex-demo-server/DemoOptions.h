// The demo server's command line.
#pragma once

#include <filesystem>
#include <string>

namespace kavex::demo {

// The port the program's built-in addresses and the default script use.
inline constexpr int _DEFAULT_PORT = 8765;

enum class AutoLogin {
    None,     // people log in and pick a server themselves
    Script,   // the pages sign in as the guest and pick the first server by script
    Redirect, // the same by HTTP redirects, for page engines that run no scripts
};

struct DemoOptions {
    int port = _DEFAULT_PORT;          // 0 picks a free port and prints it
    std::filesystem::path root;        // the site folder (demo/site)
    std::filesystem::path data;        // where the served binaries are found
    std::filesystem::path offerUpgrade; // a program offered as the newer release
    AutoLogin autoLogin = AutoLogin::None;
};

// Fills `options` from the arguments. False with a message in `error` on a
// bad argument; `help` is set when the usage was asked for.
bool ParseOptions(int argc, char** argv, DemoOptions& options, std::string& error, bool& help);

const char* UsageText();

} // namespace kavex::demo
