// The kavex program: picks the window system backend, runs the launcher and
// returns its exit code.
#include "launcher/app/Automation.h"
#include "launcher/app/Backends.h"
#include "launcher/app/InformationOptions.h"
#include "launcher/startup/Startup.h"

int main(int argc, char** argv) {
    // Before anything else: asking for help or the version touches nothing.
    if (int status = kavex::AnswerInformationOptions(argc, argv); status >= 0) return status;
    if (kavex::InstallBackend() == nullptr) return 1;
    kavex::StartAutomation();
    std::string commandLine = kavex::JoinCommandLine(argc - 1, argv + 1);
    const int code = kavex::RunLauncher(commandLine, kavex::StartupOptions());
    kavex::StopAutomation();
    return code;
}
