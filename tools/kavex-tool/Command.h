// kavex-tool subcommands register themselves here: each cmd_*.cpp file defines
// one or more commands with KAVEX_TOOL_COMMAND, and main() dispatches on the
// first argument. A command returns the process exit status (0 success,
// 1 bad input or failure with a message on standard error, 2 usage).
#pragma once

#include <string>
#include <vector>

namespace kavex::tool {

using Args = std::vector<std::string>;
using CommandFunction = int (*)(const Args& args);

struct Command {
    const char* name;    // e.g. "digest", or "block" for "block pack|unpack|..."
    const char* usage;   // one or more usage lines, without the program name
    CommandFunction run; // receives the arguments after the command name
};

// Called by the registration objects below; commands are listed in name order.
void RegisterCommand(const Command& command);

struct Registration {
    explicit Registration(const Command& command) { RegisterCommand(command); }
};

// Prints "kavex-tool: <message>" to standard error and returns 1.
int Fail(const std::string& message);
// Prints the command's usage to standard error and returns 2.
int Usage(const char* commandName);

} // namespace kavex::tool

#define KAVEX_TOOL_CONCAT2(a, b) a##b
#define KAVEX_TOOL_CONCAT(a, b) KAVEX_TOOL_CONCAT2(a, b)
#define KAVEX_TOOL_COMMAND(name, usage, fn) \
    static ::kavex::tool::Registration KAVEX_TOOL_CONCAT(sRegistration_, __LINE__)({name, usage, fn})
