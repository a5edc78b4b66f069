// kavex-tool: the program's command-line companion for operators and tests.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Command.h"

namespace kavex::tool {

namespace {

// A function-local static is constructed on first use, so RegisterCommand can be called during
// other files' static initialisation; std::map keeps the help listing sorted by name.
std::map<std::string, Command>& Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

// Prints each line of the usage text after prefix and the tool name; continuation lines are
// indented by the same width, 18 columns for "usage: " (7 + 11).
void PrintUsage(FILE* out, const Command& command, const char* prefix) {
    std::string usage = command.usage;
    size_t start = 0;
    while (start < usage.size()) {
        size_t end = usage.find('\n', start);
        if (end == std::string::npos) end = usage.size();
        const std::string line = usage.substr(start, end - start);
        // A line that starts with a blank goes on explaining the one before.
        if (!line.empty() && line[0] == ' ')
            std::fprintf(out, "%*s%s\n", int(std::strlen(prefix) + std::strlen("kavex-tool ")), "", line.c_str());
        else
            std::fprintf(out, "%skavex-tool %s\n", prefix, line.c_str());
        start = end + 1;
    }
}

} // namespace

// A second registration under the same name replaces the first.
void RegisterCommand(const Command& command) { Commands()[command.name] = command; }

int Fail(const std::string& message) {
    std::fprintf(stderr, "kavex-tool: %s\n", message.c_str());
    return 1;
}

// Returns 2 even when no command has that name, in which case nothing is printed.
int Usage(const char* commandName) {
    auto it = Commands().find(commandName);
    if (it != Commands().end()) PrintUsage(stderr, it->second, "usage: ");
    return 2;
}

} // namespace kavex::tool

int main(int argc, char** argv) {
    using namespace kavex::tool;
    // help or --help prints every usage to standard output with status 0; no command at all prints
    // it to standard error with status 2.
    bool help = argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0);
    if (argc < 2 || help) {
        FILE* out = help ? stdout : stderr;
        std::fprintf(out, "kavex-tool: digests, compressed blocks, archives, signatures, resource packs\n");
        for (const auto& entry : Commands()) PrintUsage(out, entry.second, "  ");
        return help ? 0 : 2;
    }
    auto it = Commands().find(argv[1]);
    if (it == Commands().end()) return Fail(std::string("unknown command '") + argv[1] + "' (see kavex-tool --help)");
    return it->second.run(Args(argv + 2, argv + argc));
}
