// Telling the player that a file or an address could not be opened.
//
// The desktop's opener reports its failure from a thread of its own (it ends
// long after the click); the report waits here until the window thread's
// pump shows it in a message box, so that a click on a site link never ends
// in silence.
#pragma once

#include "common/String.h"

namespace kavex {

// Installs the report of the process layer's opener failures.
void installOpenerFailureReport();
// On the window thread, from the pump: shows the failures reported so far.
void pumpOpenerFailures();
// The message the player reads for one failure.
String openerFailureText(const String& target, const String& reason);

} // namespace kavex
