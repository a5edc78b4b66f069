// The kavex program: picks the window system backend, runs the launcher and
// returns its exit code.
#include "launcher/Startup.h"
#include "launcher/app/Automation.h"
#include "launcher/app/Backends.h"

int main(int argc, char** argv) {
    if (kavex::InstallBackend() == nullptr) return 1;
    kavex::StartAutomation();
    std::string commandLine = kavex::JoinCommandLine(argc - 1, argv + 1);
    const int code = kavex::RunLauncher(commandLine, kavex::StartupOptions());
    kavex::StopAutomation();
    return code;
}
