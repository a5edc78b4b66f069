/*
 * Parses the demo server's command line into a DemoOptions and holds the usage text printed for
 * help. ParseOptions walks the arguments from index 1. Options that take a value consume the next
 * argument. A help flag ends the walk at once, and the first bad argument fails it with a message
 * in `error`. Any option that is not given keeps the default already set in the struct.
 */
#include "DemoOptions.h"

#include <cstdlib>
#include <cstring>

namespace kavex::demo {

// One string literal with static storage, so the returned pointer stays valid for the whole run.
const char* UsageText() {
    return "usage: kavex-demo-server [--port N] [--root DIR] [--data DIR]\n"
           "                         [--offer-upgrade FILE] [--auto-login[=script|redirect]]\n"
           "\n"
           "Serves the demo operator site on 127.0.0.1 only.\n"
           "  --port N              port to listen on (default 8765, the port the program's\n"
           "                        built-in addresses use; 0 picks a free one)\n"
           "  --root DIR            the site folder (default: the demo site installed with\n"
           "                        the server, or the build folder's copy of demo/site)\n"
           "  --data DIR            folder holding the served binaries: demo/loader/kavex3d.lod\n"
           "                        (or kavex3d.lod), kavex, and optionally kavex-plugin-setup\n"
           "                        and hall (default: the demo loader installed with the\n"
           "                        server, or the build folder)\n"
           "  --offer-upgrade FILE  offer FILE as the newer micro-client release; without it\n"
           "                        the digest of the built kavex is served, so no upgrade runs\n"
           "  --auto-login          sign in as the demo guest and pick the first server by\n"
           "                        page script (=redirect: by HTTP redirects instead)\n";
}

bool ParseOptions(int argc, char** argv, DemoOptions& options, std::string& error, bool& help) {
    // Cleared first, so a caller that reuses the flag sees only this call's answer.
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Options that take a value accept it as the next argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = argument + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (argument == "--help" || argument == "-h") {
            // Returns at once without looking at later arguments, so "--help --bogus" succeeds
            // with `help` set.
            help = true;
            return true;
        } else if (argument == "--port") {
            if (!value(text)) return false;
            char* end = nullptr;
            // The end pointer must reach the terminator: "80x" stops at 'x' and is rejected, ""
            // fails the empty check, "70000" is out of range, and "0" is accepted.
            long port = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || port < 0 || port > 65535) {
                error = "--port: not a port number: " + text;
                return false;
            }
            options.port = int(port);
        } else if (argument == "--root") {
            if (!value(text)) return false;
            options.root = text;
        } else if (argument == "--data") {
            if (!value(text)) return false;
            options.data = text;
        } else if (argument == "--offer-upgrade") {
            if (!value(text)) return false;
            options.offerUpgrade = text;
        } else if (argument == "--auto-login" || argument == "--auto-login=script") {
            // A repeated option overwrites the earlier one; "--auto-login=redirect --auto-login"
            // ends as Script.
            options.autoLogin = AutoLogin::Script;
        } else if (argument == "--auto-login=redirect") {
            options.autoLogin = AutoLogin::Redirect;
        } else {
            error = "unknown argument: " + argument;
            return false;
        }
    }
    // With no arguments at all, every default stays.
    return true;
}

} // namespace kavex::demo
