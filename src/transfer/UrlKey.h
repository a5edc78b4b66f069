// Id values in page addresses ("sid=123" in a query).
#pragma once

#include "common/String.h"

namespace kavex {

// The value of the first match of "<key>=\w+" in the text (the key is taken
// as a regular expression, with case), or of "<secondKey>=\w+" when the first
// key does not match; empty when neither matches or a key is empty.
String ValueOfKey(const String& text, const String& key, const String& secondKey);

} // namespace kavex
