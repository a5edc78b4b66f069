// Environment variables of this process. Programs started later inherit them.
// The engine's own calls are serialised; code that reads the environment on
// other threads (libraries) should not run while start-up changes it.
#pragma once

#include "common/String.h"
#include "common/Types.h"

namespace kavex::Environment {

// Longest value GetText returns, in UTF-16 units; longer values are cut.
constexpr _dword _MAX_VALUE_UNITS = 1023;

// Stores the number as eight lower-case hex digits ("%.8x").
bool SetNumber(const String& name, _dword value);
// Sets the variable; an empty value keeps the variable with an empty text.
bool SetText(const String& name, const String& value);
// Removes the variable (a missing one is fine).
bool Remove(const String& name);
// The value (at most 1023 units), or false when the variable does not exist.
bool GetText(const String& name, String& value);
// The value read as hexadecimal the way wcstoul does with base 16 (leading
// blanks, a sign and "0x" allowed, reading stops at the first other unit, no
// digits give 0, overflow gives 0xFFFFFFFF), or false when it does not exist.
bool GetNumber(const String& name, _dword& value);

} // namespace kavex::Environment
