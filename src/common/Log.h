// The two log channels (Trace and Error), the failure pattern and the
// assertion report. Every message is formatted with StringFormatter rules
// (UTF-16 format text, `%ls` for UTF-16 strings, `%s` for UTF-8 byte strings)
// into an 8192-unit buffer and written with a time stamp.
#pragma once

#include "common/String.h"

namespace kavex {

void Trace(const char16_t* format, ...);
void Error(const char16_t* format, ...);

// The engine's failure pattern: the message goes to Trace and, when the two
// channels write to different places, to Error as well.
void Failure(const char16_t* format, ...);

// True when Trace and Error write to the same place (same sink and context).
bool LogChannelsSame();

// Writes "Build Date : ...\r\nAssertion Failed : <expr>\r\n<file>:<line>" to
// Error and returns; nothing in the program stops on a failed check.
void AssertReport(const char16_t* expression, const char* file, int line);

} // namespace kavex

// KX_ASSERT(cond): reports the expression text when cond is false.
// KX_ASSERT_TEXT(cond, u"text"): reports the given text (the engine's own
// assertion texts, e.g. u"IsIndexValid( index )").
#define KX_ASSERT(cond) \
    ((cond) ? (void)0 : ::kavex::AssertReport(u"" #cond, __FILE__, __LINE__))
#define KX_ASSERT_TEXT(cond, text) \
    ((cond) ? (void)0 : ::kavex::AssertReport(text, __FILE__, __LINE__))
