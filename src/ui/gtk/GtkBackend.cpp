// Choosing and making the desktop backend (see GtkBackend.h).
#include "ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include "ui/gtk/GtkDesktop.h"

namespace kavex::ui {

namespace {

bool StartGtk() {
    static int started = -1;
    if (started < 0) {
        // Global key grabs and the loader's window id need X11, also inside
        // a Wayland session (through its X server).
        gdk_set_allowed_backends("x11");
        started = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    return started == 1;
}

} // namespace

bool GtkDisplayAvailable() { return StartGtk(); }

std::unique_ptr<IWindowBackend> CreateGtkBackend() {
    if (!StartGtk()) return nullptr;
    return std::make_unique<gtk::GtkDesktop>();
}

} // namespace kavex::ui
