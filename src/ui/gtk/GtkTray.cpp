// Notification-area icons (see GtkTray.h).
#include "ui/gtk/GtkTray.h"

#include <algorithm>
#include <string>

#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <libayatana-appindicator/app-indicator.h>

#include "common/Log.h"
#include "platform/KnownFolders.h"
#include "ui/WindowInput.h"

namespace kavex::ui::gtk {

// Each entry uses only one of two branches: an indicator (with menu, openItem and the PNG name and
// folder) or a statusIcon. Set fills one branch and leaves the other's pointers null.
struct GtkTray::Entry {
    TrayIcon icon;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    GtkWidget* openItem = nullptr;
    GtkStatusIcon* statusIcon = nullptr;
    std::string iconFolder, iconName;
};

namespace {

// Asks the session bus whether anything owns the StatusNotifierWatcher name. The call waits at
// most 500 ms, and no bus, an error or a timeout all count as no host.
bool StatusNotifierHostExists() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500,
        nullptr, nullptr);
    // Stays FALSE when the call failed and no reply came.
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

// Injects a press and then a release, so the window sees one complete click.
void Click(const TrayIcon& icon, UINT down, UINT up) {
    InjectTrayMouse(icon.hwnd, icon.id, down);
    InjectTrayMouse(icon.hwnd, icon.id, up);
}

// The menu item carries a pointer to its entry, which lives until Destroy removes the menu.
void OpenActivated(GtkMenuItem*, gpointer data) {
    const TrayIcon& icon = static_cast<GtkTray::Entry*>(data)->icon;
    Click(icon, WM_LBUTTONDOWN, WM_LBUTTONUP);
}

void StatusActivated(GtkStatusIcon*, gpointer data) {
    const TrayIcon& icon = static_cast<GtkTray::Entry*>(data)->icon;
    Click(icon, WM_LBUTTONDOWN, WM_LBUTTONUP);
}

// The button and time arguments are ignored; a right click always arrives as a right-button press
// and release.
void StatusPopup(GtkStatusIcon*, guint, guint, gpointer data) {
    const TrayIcon& icon = static_cast<GtkTray::Entry*>(data)->icon;
    Click(icon, WM_RBUTTONDOWN, WM_RBUTTONUP);
}

// Returns a new pixbuf that the caller must unref, or null when there is no image or frame
// surface.
GdkPixbuf* PixbufOf(const Image* image) {
    if (image == nullptr || image->FrameSurface() == nullptr) return nullptr;
    return gdk_pixbuf_get_from_surface(image->FrameSurface(), 0, 0, image->Width(), image->Height());
}

// The indicator protocol names icons; the picture is written as a PNG into
// the tray's private folder, which becomes the indicator's theme path.
bool WriteIndicatorIcon(GtkTray::Entry* entry, const std::string& folder) {
    // An empty folder means MakePrivateFolder failed, so no picture is written and the indicator
    // keeps its previous icon.
    if (folder.empty()) return false;
    GdkPixbuf* pixbuf = PixbufOf(entry->icon.icon);
    if (pixbuf == nullptr) return false;
    // One counter for all entries and trays, so each name is new within the process.
    static int serial = 0;
    entry->iconFolder = folder;
    // The previous file is deleted before the name changes, so each entry leaves at most one PNG
    // in the folder.
    if (!entry->iconName.empty()) g_unlink((entry->iconFolder + "/" + entry->iconName + ".png").c_str());
    // A new name each time: hosts cache icons by name.
    entry->iconName = "kavex-" + std::to_string(entry->icon.id) + "-" + std::to_string(++serial);
    bool saved = gdk_pixbuf_save(pixbuf, (entry->iconFolder + "/" + entry->iconName + ".png").c_str(), "png",
                                 nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

// Pushes the entry's current picture and tip to whichever backend it uses; Set calls it on both
// creation and change.
void Apply(GtkTray::Entry* entry, const std::string& folder) {
    std::string tip = entry->icon.tip.ToUtf8();
    if (entry->indicator != nullptr) {
        // The icon is switched only when a file was written; the title and the menu label are
        // updated regardless.
        if (WriteIndicatorIcon(entry, folder)) {
            app_indicator_set_icon_theme_path(entry->indicator, entry->iconFolder.c_str());
            app_indicator_set_icon_full(entry->indicator, entry->iconName.c_str(), tip.c_str());
        }
        app_indicator_set_title(entry->indicator, tip.c_str());
        // The first menu item shows the tip, or "Open" when the tip is empty.
        gtk_menu_item_set_label(GTK_MENU_ITEM(entry->openItem), tip.empty() ? "Open" : tip.c_str());
        return;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (GdkPixbuf* pixbuf = PixbufOf(entry->icon.icon)) {
        gtk_status_icon_set_from_pixbuf(entry->statusIcon, pixbuf);
        g_object_unref(pixbuf);
    }
    gtk_status_icon_set_tooltip_text(entry->statusIcon, tip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Marking the indicator passive hides it before the last reference is dropped. The PNG is deleted
// so the folder can be emptied.
void Destroy(GtkTray::Entry* entry) {
    if (entry->indicator != nullptr) {
        app_indicator_set_status(entry->indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(entry->indicator);
        if (!entry->iconName.empty()) g_unlink((entry->iconFolder + "/" + entry->iconName + ".png").c_str());
    }
    // The menu is destroyed separately.
    if (entry->menu != nullptr) gtk_widget_destroy(entry->menu);
    if (entry->statusIcon != nullptr) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_status_icon_set_visible(entry->statusIcon, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(entry->statusIcon);
    }
}

} // namespace

GtkTray::GtkTray() = default;

// Each Destroy deletes that entry's PNG, which lets g_rmdir, which removes only empty folders,
// take the folder away afterwards.
GtkTray::~GtkTray() {
    for (auto& entry : mEntries) Destroy(entry.get());
    if (!mIconFolder.empty()) g_rmdir(mIconFolder.c_str());
}

std::string GtkTray::MakePrivateFolder() {
    // XDG_RUNTIME_DIR is used only when it is an absolute path to an existing folder; otherwise
    // the known temporary folder is used.
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    std::string base = runtime != nullptr && g_path_is_absolute(runtime) &&
                               g_file_test(runtime, G_FILE_TEST_IS_DIR)
                           ? runtime
                           : KnownFolders::Temporary().ToUtf8();
    // mkdtemp: a new folder or none, never one that was there before.
    std::string folder = base + "/kavex-tray-XXXXXX";
    // The trailing XXXXXX is replaced in place inside folder's buffer, and the folder is created
    // with mode 0700.
    if (g_mkdtemp_full(folder.data(), 0700) == nullptr) {
        Failure(u"[MC] no private folder for the tray picture under %ls", String::FromUtf8(base).Text());
        return std::string();
    }
    return folder;
}

// Entries are keyed by (hwnd, id). On change the stored TrayIcon is replaced as a whole, then
// reapplied.
bool GtkTray::Set(const TrayIcon& icon, bool add) {
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const std::unique_ptr<Entry>& e) {
        return e->icon.hwnd == icon.hwnd && e->icon.id == icon.id;
    });
    if (it != mEntries.end()) {
        if (add) return false;
        (*it)->icon = icon;
        Apply(it->get(), mIconFolder);
        return true;
    }
    if (!add) return false;
    // The host is asked once per tray and the answer is cached. All later icons use the same
    // backend, even if a host appears or vanishes afterwards.
    if (mHostKnown < 0) mHostKnown = StatusNotifierHostExists() ? 1 : 0;
    auto entry = std::make_unique<Entry>();
    entry->icon = icon;
    if (mHostKnown == 1) {
        // The folder is made on the first indicator only. If that fails it stays empty and is
        // tried again on the next new indicator.
        if (mIconFolder.empty()) mIconFolder = MakePrivateFolder();
        // The indicator id joins the process id and the icon id; for example, pid 4242 and icon 1
        // give "kavex-4242-1".
        std::string id = "kavex-" + std::to_string(getpid()) + "-" + std::to_string(icon.id);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        entry->indicator = app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        G_GNUC_END_IGNORE_DEPRECATIONS
        // Indicators open their menu on a click; its first item is the
        // icon's own click, and so is the middle click.
        entry->menu = gtk_menu_new();
        // "Open" is a placeholder; Apply below replaces the label with the tip.
        entry->openItem = gtk_menu_item_new_with_label("Open");
        // entry.get() stays valid after the unique_ptr moves into mEntries, because the Entry
        // itself does not move.
        g_signal_connect(entry->openItem, "activate", G_CALLBACK(OpenActivated), entry.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(entry->menu), entry->openItem);
        gtk_widget_show_all(entry->menu);
        app_indicator_set_menu(entry->indicator, GTK_MENU(entry->menu));
        // The middle click activates the same item, so it behaves as a left click.
        app_indicator_set_secondary_activate_target(entry->indicator, entry->openItem);
        app_indicator_set_status(entry->indicator, APP_INDICATOR_STATUS_ACTIVE);
    } else {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        entry->statusIcon = gtk_status_icon_new();
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_signal_connect(entry->statusIcon, "activate", G_CALLBACK(StatusActivated), entry.get());
        g_signal_connect(entry->statusIcon, "popup-menu", G_CALLBACK(StatusPopup), entry.get());
    }
    // mIconFolder is passed so WriteIndicatorIcon can place the picture; status icons ignore it.
    Apply(entry.get(), mIconFolder);
    mEntries.push_back(std::move(entry));
    return true;
}

// False for an unknown (hwnd, id) pair.
bool GtkTray::Shown(HWND hwnd, uint32_t id) {
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const std::unique_ptr<Entry>& e) {
        return e->icon.hwnd == hwnd && e->icon.id == id;
    });
    if (it == mEntries.end()) return false;
    // For indicators this queries the bus again on every call (up to 500 ms), not the cached
    // answer in mHostKnown.
    if ((*it)->indicator != nullptr) return StatusNotifierHostExists();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gtk_status_icon_is_embedded((*it)->statusIcon);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

bool GtkTray::Remove(HWND hwnd, uint32_t id) {
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const std::unique_ptr<Entry>& e) {
        return e->icon.hwnd == hwnd && e->icon.id == id;
    });
    if (it == mEntries.end()) return false;
    // The entry is torn down before erase frees it, while callbacks can still reach a live entry.
    Destroy(it->get());
    mEntries.erase(it);
    return true;
}

void GtkTray::ForgetWindow(HWND hwnd) {
    // erase returns the next element, so the loop advances only when it keeps an entry.
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        if ((*it)->icon.hwnd != hwnd) {
            ++it;
            continue;
        }
        Destroy(it->get());
        it = mEntries.erase(it);
    }
}

} // namespace kavex::ui::gtk
