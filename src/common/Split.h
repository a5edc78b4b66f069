// Splitting helpers: command lines and delimiter-separated lists.
#pragma once

#include "Common/Array.h"
#include "common/String.h"

namespace kavex {

// Splits on blanks and tabs outside double quotes; the quotes are dropped and
// empty items are not produced: `a "b c"d ""` gives `a` and `b cd`.
Array<String> SplitCommandLine(const char16_t* commandLine);

// Splits `text` at every unit of `delimiters`. Items are trimmed with
// `trimSet` (may be null). Empty fields between delimiters are kept, a
// trailing delimiter gives a trailing empty item, the empty text gives one
// empty item, but a last item that is empty only after trimming is dropped:
// "a,,b" → a, "", b; "a," → a, ""; "a, " (trimming blanks) → a.
Array<String> SplitBySet(const char16_t* text, const char16_t* delimiters, const char16_t* trimSet = nullptr);

} // namespace kavex
