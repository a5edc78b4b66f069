// The script-visible log functions `print` and `_info`.
//
// Both write one line on the Trace channel: every argument converted to text
// the way GetArgString converts it, joined with ", ". The line is written
// literally; a script's text is never used as a format.
#pragma once

#include "script/IScriptManager.h"

namespace kavex {

// The native function behind both names; follows the call protocol.
int ScriptPrint(lua_State* state);

// Registers `print` and `_info` as globals (call with no class open).
void RegisterPrintFunctions(IScriptManager& manager);

} // namespace kavex
