// The desktop backend: GTK3 windows on an X11 display and WebKitGTK pages.
//
// Start-up asks GtkDisplayAvailable() before choosing this backend (unless
// KAVEX_BACKEND names one), installs CreateGtkBackend() as the window system
// and the WebKit engine as the web engine factory. Both must be used on the
// thread that runs the message pump.
//
// The WebKit engine (ui/webkit/) is not linked into the program: loading
// WebKitGTK and the hundred libraries it needs took most of the time before
// the first window showed, also where no page is ever shown. The program
// carries the engine as a module inside its own file and loads it when the
// first engine is made (WebKitModule.h). Test programs link the engine's
// library instead.
#pragma once

#include <memory>

#include "ui/IWindowBackend.h"
#include "ui/WebEngine.h"

namespace kavex::ui {

// True when an X11 display can be opened and GTK initialised on it.
bool GtkDisplayAvailable();
// Null when GTK cannot start (no display).
std::unique_ptr<IWindowBackend> CreateGtkBackend();
// Null when the installed window backend is not the GTK one. Defined by the
// engine's library (ui/webkit/), which test programs link; the program gets
// it through the module (WebKitModule.h).
std::unique_ptr<IWebEngine> CreateWebKitEngine();

} // namespace kavex::ui
