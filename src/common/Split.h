// Splitting helpers: delimiter-separated lists (command lines: CommandLine.h).
#pragma once

#include "Common/Array.h"
#include "common/String.h"

namespace kavex {

// Splits `text` at every unit of `delimiters`. Items are trimmed with
// `trimSet` (may be null). Empty fields between delimiters are kept, a
// trailing delimiter gives a trailing empty item, the empty text gives one
// empty item, but a last item that is empty only after trimming is dropped:
// "a,,b" → a, "", b; "a," → a, ""; "a, " (trimming blanks) → a.
Array<String> SplitBySet(const char16_t* text, const char16_t* delimiters, const char16_t* trimSet = nullptr);

} // namespace kavex
