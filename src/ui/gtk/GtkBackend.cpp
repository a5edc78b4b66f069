// Choosing and making the desktop backend (see GtkBackend.h).
#include "ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include "ui/gtk/GtkDesktop.h"
#include "ui/gtk/WebKitEngine.h"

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

// With the desktop's caret blinking turned off, WebKitGTK keeps servicing
// the still caret of a focused field on every frame once the page has drawn
// anything after the field took the focus (a pointer moved over a button is
// enough), and a page that shows nothing new then costs a few percent of a
// core for as long as it stays. A caret that would first blink after twelve
// days looks the same to the player, a still caret, and costs nothing. The
// desktop's choice when the web engine starts holds for the program's run.
void KeepStillCaretsStill() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    gboolean blink = TRUE;
    g_object_get(settings, "gtk-cursor-blink", &blink, nullptr);
    if (!blink) g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", G_MAXINT, nullptr);
}

} // namespace

bool GtkDisplayAvailable() { return StartGtk(); }

std::unique_ptr<IWindowBackend> CreateGtkBackend() {
    if (!StartGtk()) return nullptr;
    return std::make_unique<gtk::GtkDesktop>();
}

std::unique_ptr<IWebEngine> CreateWebKitEngine() {
    if (gtk::GtkDesktop::Current() == nullptr) return nullptr;
    KeepStillCaretsStill();
    return std::make_unique<gtk::WebKitEngine>();
}

} // namespace kavex::ui
