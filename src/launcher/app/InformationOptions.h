// `--help` and `--version`: answered before any other start-up work, so that
// asking the program what it is never installs it, opens a window or reads
// the player's files.
#pragma once

namespace kavex {

// When an argument is exactly "--help" or "--version", prints the answer to
// standard output and returns the process exit status (0, or 1 when the
// answer could not be written). Returns -1 when neither was asked for; the
// program then starts as usual and its script gets the whole command line.
int AnswerInformationOptions(int argc, const char* const* argv);

} // namespace kavex
