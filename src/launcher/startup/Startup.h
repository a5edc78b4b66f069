// The program's entry and exit: the start-up sequence, the run, and the full
// or short shutdown.
#pragma once

#include <string>

#include "common/CommandLine.h"
#include "launcher/install/StartupFiles.h"

namespace kavex {

struct StartupOptions {
    // Where the embedded scripts come from (the program's resources unless a
    // test gives its own).
    ResourceLookup mResources = nullptr;
    // Whether the program file's integrity check runs (tests run from a test
    // binary, whose file is not the program).
    bool mCheckProgramFile = true;
    // The program file whose name and folder start-up takes (empty: the
    // running program's; tests run from a test binary and give their own).
    String mProgramFile;
};

// Runs start-up, the run loop and the shutdown on the calling thread, which
// becomes the user-interface thread. The window system backend must be
// installed. Returns the exit code: 0, except 1 when the program file
// failed its self-check.
int RunLauncher(const std::string& commandLine, const StartupOptions& options);

// The start-up self-check of the program file: readable, and when it carries
// a signature, the signature verifies against the build's anchors. A
// refusal is logged with its reason and the signer.
bool CheckProgramFile(const String& path);

} // namespace kavex
