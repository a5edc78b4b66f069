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
// The load runs on a thread of its own, started by PrepareWebKitEngine once
// GTK has started: the launcher's scripts, pictures and windows are made on
// the window thread meanwhile, and the first page waits for what is left of
// the load. It does not start beside GTK's own start: the libraries'
// constructors open modules through GModule while the system loader's lock
// is held, GTK's start opens its modules the same way, and a load begun with
// the loader's lock first deadlocks with it. The load here goes through
// GModule as well, so both threads take GModule's lock before the loader's;
// a GTK module opened meanwhile waits for the load instead.
#pragma once

#include <memory>

#include "ui/WebEngine.h"

namespace kavex::ui {

// Starts loading the module on a thread of its own, once; nothing without the
// GTK backend installed. On the window thread.
void PrepareWebKitEngine();

// Loads the module the first time (or waits for the load begun by
// PrepareWebKitEngine) and makes the engine: null, with the
// reason logged, when the program carries no module or it does not load. On
// the window thread, with the GTK backend installed.
std::unique_ptr<IWebEngine> CreateLoadedWebKitEngine();

} // namespace kavex::ui
