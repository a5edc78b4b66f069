// The program's entry and exit: the start-up sequence, the run, and the full
// or short shutdown.
#pragma once

#include <string>

#include "launcher/StartupFiles.h"

namespace kavex {

struct StartupOptions {
    // Where the embedded scripts come from (the program's resources unless a
    // test gives its own).
    ResourceLookup mResources = nullptr;
    // Whether the program file's integrity check runs (tests run from a test
    // binary, whose file is not the program).
    bool mCheckProgramFile = true;
};

// Turns argv (without the program name) into the command-line text the
// scripts see: arguments joined by blanks, those holding blanks, tabs or
// quotes quoted so that the engine's split rule gives them back.
std::string JoinCommandLine(int argc, const char* const* argv);

// Runs start-up, the run loop and the shutdown on the calling thread, which
// becomes the user-interface thread. The window system backend must be
// installed. Returns the exit code, 0 on every path.
int RunLauncher(const std::string& commandLine, const StartupOptions& options);

// The start-up self-check of the program file: readable, and when it carries
// a signature, the signature verifies.
bool CheckProgramFile(const String& path);

} // namespace kavex
