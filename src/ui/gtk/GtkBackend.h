// The desktop backend: GTK3 windows on an X11 display and WebKitGTK pages.
//
// Start-up asks GtkDisplayAvailable() before choosing this backend (unless
// KAVEX_BACKEND names one), installs CreateGtkBackend() as the window system
// and CreateWebKitEngine() as the web engine factory. Both must be used on
// the thread that runs the message pump.
#pragma once

#include <memory>

#include "ui/IWindowBackend.h"
#include "ui/WebEngine.h"

namespace kavex::ui {

// True when an X11 display can be opened and GTK initialised on it.
bool GtkDisplayAvailable();
// Null when GTK cannot start (no display).
std::unique_ptr<IWindowBackend> CreateGtkBackend();
// Null when the installed window backend is not the GTK one.
std::unique_ptr<IWebEngine> CreateWebKitEngine();

} // namespace kavex::ui
