// Starting other programs and opening documents and addresses.
//
// Nothing here goes through a shell: command lines are split into separate
// arguments by the engine's command-line rule (blanks and tabs outside
// double quotes separate, the quotes are dropped) and handed to posix_spawn,
// so no text a caller passes can turn into another command. Children get this
// process's environment and its standard input, output and error, and no
// other descriptor. A child whose id the caller does not take is reaped in
// the background, so none is left as a zombie.
#pragma once

#include <string>
#include <vector>

#include "common/String.h"
#include "common/Types.h"

namespace kavex::Process {

// Command lines and working folders are cut to this many bytes of the system
// code page (at a character boundary), as the engine always did.
constexpr _dword _MAX_COMMAND_BYTES = 1023;

// Starts the program named by the first item of the command line with the
// other items as its arguments, in `workingFolder` when that is not empty. A
// program named without a folder is looked up in PATH; a relative one is
// taken from the current directory. True when the program was started; with
// `processId` the caller gets the child's id and must Wait for it.
bool Start(const String& commandLine, const String& workingFolder, int* processId = nullptr);

// What Run starts for a file and its parameters, as an argument vector (empty
// when there is nothing to start):
// - an existing file that may be executed, or a bare program name found in
//   PATH, runs directly with the parameters split into arguments;
// - any other existing file (a document) and anything that looks like an
//   address ("scheme:...") goes to xdg-open as its one argument; parameters
//   are not passed on, a document's viewer takes none.
std::vector<std::string> ShellArguments(const String& file, const String& parameters);

// Opens a file or an address the way the desktop does (see ShellArguments).
bool Run(const String& file, const String& parameters);

// Told when the desktop's opener ("xdg-open") could not open a file or an
// address: it is missing, or it ended with an error. `target` is what was
// to be opened, `reason` says why in a few words. Called on the thread that
// started the opener when it cannot start, else on a thread of its own when
// the opener ends; null removes the handler.
using OpenerFailureHandler = void (*)(const String& target, const String& reason);
void SetOpenerFailureHandler(OpenerFailureHandler handler);
// The reason for an exit status of the opener ("" for 0).
String OpenerExitReason(int exitCode);
// Opens a command line with the shell's rules: its first item is the file,
// the other items are its parameters, each passed as one argument.
bool ShellOpen(const String& commandLine);
// There is no elevation here: the program is started normally. Programs have
// no window to hide at start.
bool RunElevatedHidden(const String& file, const String& parameters);

// Waits up to `timeoutMs` milliseconds (_WAIT_FOREVER: no limit) for a child
// started with its id taken. The exit code is the program's exit status, or
// 128 + the signal that ended it. False on time-out (the child is still ours
// to wait for) or when the id is not a child of this process.
constexpr _dword _WAIT_FOREVER = 0xFFFFFFFF;
bool Wait(int processId, _dword timeoutMs, int* exitCode = nullptr);

// This process's id.
int CurrentId();

} // namespace kavex::Process
