// The demo site's browser plug-in installer. The demo has no plug-in of its
// own to copy anywhere; what the micro-client checks on this system is the
// registration in the registry store, which this program writes, as a real
// installer does once its files are in place. It is signed at build time by
// the demo signer, so the micro-client runs it.
//
//   kavex-plugin-setup [-s]      register (-s: silently; without it, say so)
#include <cstdio>
#include <cstring>

#include "launcher/install/PluginSetup.h"
#include "platform/KnownFolders.h"

int main(int argc, char** argv) {
    const bool silent = argc > 1 && std::strcmp(argv[1], "-s") == 0;
    const bool registered = kavex::registerPluginForms(kavex::KnownFolders::ProgramFile());
    if (!silent) {
        std::printf(registered ? "The Kavex demo plug-in is registered.\n"
                               : "The Kavex demo plug-in could not be registered.\n");
    }
    return registered ? 0 : 1;
}
