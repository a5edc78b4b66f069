/*
 * Answers --help and --version before any other start-up work. The arguments are scanned in order,
 * and the first one that is exactly one of the two options is answered on standard output; any
 * later ones are ignored. The exit status it returns then depends on whether that output could be
 * written. When neither option is present, the caller learns this from a negative result and
 * starts the program as usual.
 */
#include "launcher/app/InformationOptions.h"

#include <cstdio>
#include <cstring>

#include "BuildSettings.h"

namespace kavex {

namespace {

void PrintHelp(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "Usage: %s [ADDRESS]\n"
                 "       %s --help | --version\n"
                 "\n"
                 "%s: %s.\n"
                 "\n"
                 "Shows the launcher window, where you sign in and pick a server, and then\n"
                 "plays the game in its own window. On its first start the program copies\n"
                 "itself into your data folder and keeps that copy up to date. Starting it\n"
                 "again while it runs brings its windows to the front.\n"
                 "\n"
                 "Everything on the command line goes to the launcher script; the default\n"
                 "script opens an ADDRESS given there as the game page.\n"
                 "\n"
                 "  --help     print this text and exit\n"
                 "  --version  print the name and version and exit\n"
                 "\n"
                 "Files: $XDG_DATA_HOME/kavex (default ~/.local/share/kavex): mc.cfg, whose first\n"
                 "line may hold \"mclog\" (write trace logs) and \"noautoupgrade\", and the data\n"
                 "folder of each game with the installed copy.\n",
                 program, program, KAVEX_APP_DISPLAY_NAME_TEXT, KAVEX_PACKAGE_SUMMARY_TEXT);
}

} // namespace

int AnswerInformationOptions(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // Null entries in argv are skipped instead of being compared.
        if (argv[i] == nullptr) continue;
        const bool help = std::strcmp(argv[i], "--help") == 0;
        const bool version = std::strcmp(argv[i], "--version") == 0;
        // Arguments that are not exactly one of the two options are passed over, so "kavex
        // example.org --version" still prints the version.
        if (!help && !version) continue;
        if (help) {
            // The usage lines name the package, not argv[0], so they read the same however the
            // program was started.
            PrintHelp(stdout, KAVEX_PACKAGE_NAME_TEXT);
        } else {
            std::printf("%s %s\n", KAVEX_PACKAGE_NAME_TEXT, KAVEX_PACKAGE_VERSION_TEXT);
        }
        // A full disk or a closed pipe must not pass for an answer.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // Negative so that it cannot be mistaken for the 0 or 1 exit statuses above; main treats any
    // status of zero or more as answered.
    return -1;
}

} // namespace kavex
