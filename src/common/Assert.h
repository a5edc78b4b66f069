// The assertion report, below everything else in common/.
//
// A failed check never stops the program: it is reported and the caller goes
// on. The report itself is written by the log (see Log.cpp), which installs
// its reporter when the program starts; keeping only a function pointer here
// lets the string, encoding and memory code report failed checks and
// failures without depending on the log, which in turn formats, encodes and
// allocates with them.
#pragma once

namespace kavex {

// Receives the expression text, the file name as it should be shown (the part
// below the source tree) and the line.
using AssertReporter = void (*)(const char16_t* expression, const char* shownFile, int line);

// Installs the reporter every later failed check goes to; null restores the
// fallback, which writes the expression's ASCII text and file:line to
// standard error.
void SetAssertReporter(AssertReporter reporter);

// The part of a source file's path below the source tree ("src/common/X.cpp"
// for "/build/tree/src/common/X.cpp"); the build machine's folders mean
// nothing to whoever reads the report. A null file gives "".
const char* AssertShownFile(const char* file);

// Reports a failed check to the installed reporter and returns.
void AssertReport(const char16_t* expression, const char* file, int line);

// Failure lines from code below the log (an exhausted heap). The log installs
// the receiver beside the check reporter, which writes the line to the error
// log; until then, or with null, the line's ASCII text goes to standard error.
using FailureReporter = void (*)(const char16_t* text);
void SetFailureReporter(FailureReporter reporter);
void ReportFailure(const char16_t* text);

} // namespace kavex

// KX_ASSERT(cond): reports the expression text when cond is false.
// KX_ASSERT_TEXT(cond, u"text"): reports the given text (the engine's own
// assertion texts, e.g. u"IsIndexValid( index )").
#define KX_ASSERT(cond) \
    ((cond) ? (void)0 : ::kavex::AssertReport(u"" #cond, __FILE__, __LINE__))
#define KX_ASSERT_TEXT(cond, text) \
    ((cond) ? (void)0 : ::kavex::AssertReport(text, __FILE__, __LINE__))
