// Notification-area icons: a StatusNotifierItem (libayatana-appindicator)
// where the session has a StatusNotifier host, else an X11 tray icon
// (GtkStatusIcon). A left click (the indicator's own item, or its middle
// click) delivers WM_LBUTTONDOWN and WM_LBUTTONUP to the icon's window as its
// callback message; a right click on an X11 tray icon delivers the right
// button pair.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Window.h"

namespace kavex::ui::gtk {

class GtkTray {
public:
    GtkTray();
    ~GtkTray();
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    // add: a new icon (false when the window already has one with that id);
    // otherwise changes an existing one (false when there is none).
    bool Set(const TrayIcon& icon, bool add);
    bool Remove(HWND hwnd, uint32_t id);
    // Whether a host shows the icon now: a StatusNotifier host for an
    // indicator, a docking notification area for an X11 tray icon.
    bool Shown(HWND hwnd, uint32_t id);
    void ForgetWindow(HWND hwnd);

    struct Entry;

    // A fresh folder only this user can enter, for the pictures indicator
    // hosts read by name: made anew under $XDG_RUNTIME_DIR (else the
    // temporary folder) with a random name, so nothing another local user
    // prepared there (a folder of the same name, a link inside) is used.
    // Empty when none could be made.
    static std::string MakePrivateFolder();

private:
    std::vector<std::unique_ptr<Entry>> mEntries;
    std::string mIconFolder;
    int mHostKnown = -1; // -1 not asked yet, 0 no StatusNotifier host, 1 a host
};

} // namespace kavex::ui::gtk
