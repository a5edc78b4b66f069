// The WebKit engine as the program carries it: a module built from
// ui/webkit/ and linked into the program file as bytes (the section
// ".kavex_webkit"), so that the program stays one file that copies and
// upgrades itself whole.
//
// The first CreateLoadedWebKitEngine() writes the module to an anonymous file
// and loads it, with WebKitGTK and the hundred libraries it needs; a program
// that never shows a page (the simulated desktop, --help, no display) never
// pays for them. The module finds the program's own functions through the
// symbols the program exports for it (ui/webkit/program-exports.list).
//
// The load is not moved to a thread of its own beside GTK's start: the
// libraries' constructors take GModule's lock under the system loader's,
// while GTK's start takes them the other way round, and the two threads
// deadlock; taken in GTK's order the load only waits for GTK's modules and
// GTK for it, on two cores no faster than one after the other.
#pragma once

#include <memory>

#include "ui/WebEngine.h"

namespace kavex::ui {

// Loads the module the first time and makes the engine: null, with the
// reason logged, when the program carries no module or it does not load. On
// the window thread, with the GTK backend installed.
std::unique_ptr<IWebEngine> CreateLoadedWebKitEngine();

} // namespace kavex::ui
