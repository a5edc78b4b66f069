// The two log channels (Trace and Error) and the failure pattern. Failed
// checks (KX_ASSERT, see Assert.h) are reported to Error as
// "Build Date : ...\r\nAssertion Failed : <expr>\r\n<file>:<line>". Every
// message is formatted with StringFormatter rules (UTF-16 format text, `%ls`
// for UTF-16 strings, `%s` for UTF-8 byte strings) into an 8192-unit buffer
// and written with a time stamp.
#pragma once

#include "common/Assert.h"
#include "common/String.h"

namespace kavex {

void Trace(const char16_t* format, ...);
void Error(const char16_t* format, ...);

// The engine's failure pattern: the message goes to Trace and, when the two
// channels write to different places, to Error as well.
void Failure(const char16_t* format, ...);

// True when Trace and Error write to the same place (same sink and context).
bool LogChannelsSame();

// A sink receives one whole message (time stamp included when time stamps
// are on) and whether a line end must follow it. The file sink writes the
// text's UTF-16 units and then, when asked, CR LF; see OpenLogFiles.
using LogWriteFunction = void (*)(const char16_t* text, void* context, bool lineEnd);

struct LogSink {
    LogWriteFunction write = nullptr; // null: the debugger output
    void* context = nullptr;
};

// Opens "<folder>/<baseName>-<tag><sep>[Trace].log" and "...[Error].log",
// where <sep> is "-" when the tag is not empty. An empty folder means the
// current directory, an empty base name the program file's name without
// folder and extension. Missing folders are created, existing files replaced;
// each file begins with the UTF-16LE mark FF FE. A file that cannot be created
// leaves its channel on the debugger output. Files opened before are closed.
// Returns true when both files were opened.
bool OpenLogFiles(const String& folder, const String& tag, const String& baseName = String());
// Closes the log files and returns both channels to the debugger output.
void CloseLogFiles();
// The file name OpenLogFiles uses for one channel ("Trace" or "Error").
String LogFileName(const String& folder, const String& tag, const String& baseName, const char16_t* channel);
// The program file's name without folder and extension ("kavex-mc").
String ProgramBaseName();

// The switches of the log state (all on by default).
void SetLogEnabled(bool enabled);
bool LogEnabled();
void SetLogTimeStamps(bool on);
void SetLogLineEnds(bool on);

// Installs sinks directly (tests capture both channels this way). Files
// opened by OpenLogFiles are closed first.
void SetLogSinks(const LogSink& trace, const LogSink& error);

// Replaces the debugger output (standard error, UTF-8) with a sink of the
// same shape; a null function restores standard error. Tests use it to see
// what goes to the debugger output.
void SetDebugOutput(const LogSink& sink);

// The local-time stamp "YYYY/MM/DD-hh:mm:ss " written before each message.
String LogTimeStamp();

} // namespace kavex
