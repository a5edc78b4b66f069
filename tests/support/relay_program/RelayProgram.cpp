// A small program that runs the launcher's start-up on the simulated desktop
// with a script the test writes, so that tests can drive the upgrade and
// uninstall hand-overs through real processes. The stage loop is replaced by
// one that records the run and leaves.
//
// Environment (inherited by every copy the program starts):
//   KAVEX_RELAY_SCRIPT   the launcher.lua to run
//   KAVEX_RELAY_ANCHOR   a CA certificate (PEM) trusted for releases
//   KAVEX_RELAY_SIGNER   the signer name releases must carry
//   KAVEX_RELAY_RECORD   a file each run appends "<program>\t<command line>" to
//   KAVEX_RELAY_STOP_AT  "copy": a copy started with /copy dies at once;
//                        "copied": it dies right after writing the old path;
//                        "delete": a copy started with /delete dies at once
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/Log.h"
#include "launcher/install/UpgradeCheck.h"
#include "launcher/startup/Startup.h"
#include "launcher/startup/StartupSteps.h"
#include "launcher/state/LauncherState.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Signature.h"
#include "ui/headless/HeadlessBackend.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool ScriptLookup(const kavex::String& name, kavex::ByteBuffer& bytes) {
    if (!name.Equals(u"launcher.lua", true)) return false;
    return kavex::FileSystem::ReadFile(bytes, kavex::String::FromUtf8(Env("KAVEX_RELAY_SCRIPT")));
}

void Record(const std::string& line) {
    const std::string path = Env("KAVEX_RELAY_RECORD");
    if (!path.empty()) std::ofstream(path, std::ios::app) << line << "\n";
}

} // namespace

int main(int argc, char** argv) {
    using namespace kavex;
    const std::string commandLine = JoinCommandLine(argc - 1, argv + 1);
    const std::string stopAt = Env("KAVEX_RELAY_STOP_AT");
    if ((stopAt == "copy" && commandLine.find("/copy") != std::string::npos) ||
        (stopAt == "delete" && commandLine.find("/delete") != std::string::npos)) {
        _exit(9);
    }
    ui::HeadlessBackend::Install();

    static TrustAnchors anchors(false);
    if (!Env("KAVEX_RELAY_ANCHOR").empty()) {
        anchors.AddFile(String::FromUtf8(Env("KAVEX_RELAY_ANCHOR")));
        upgradeTrust() = UpgradeTrust{&anchors, {String::FromUtf8(Env("KAVEX_RELAY_SIGNER"))}};
    }
    if (stopAt == "copied") {
        StartupSteps().copyOverOldCopy = [](LauncherState& state) {
            FileSystem::CopyFile(state.mExePath, state.mCopyPath);
            _exit(9);
        };
    }
    StartupSteps().runStageLoop = [](LauncherState& state) {
        state.mRunState = _RUN_LEAVE_AFTER_STAGE;
    };
    StartupOptions options;
    options.mResources = &ScriptLookup;
    options.mCheckProgramFile = false;
    const int result = RunLauncher(commandLine, options);
    Record(KnownFolders::ProgramFile().ToUtf8() + "\t" + commandLine + "\t" +
           std::to_string(GetLauncherState().mRunState));
    return result;
}
