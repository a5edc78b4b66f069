// The main window's ordinary menu bar, built from the menu entries the
// launcher script registers, and the commands its items send.
//
// The script registers entries before the main window exists; the window's
// creation builds the menu bar once from those that are not custom and
// empties the list. Choosing an item sends WM_COMMAND with its id, which
// ends in the main window's command handler with the entry's text and URL.
#pragma once

#include <cstdint>
#include <vector>

#include "common/String.h"
#include "launcher/windows/MainWindow.h"
#include "ui/WinTypes.h"

namespace kavex {

// One registered entry of the launcher object's list.
struct MenuEntry {
    int32_t id = 0;
    String text;
    String url;
    // Bitmap resource id; 0 for a text item.
    int32_t bitmap = 0;
    bool rightJustify = false;
    // Entries made for custom title bar items and caption buttons; they
    // never reach the native menu.
    bool custom = false;
};

// One item of the native menu as the command handler receives it.
struct MenuCommand {
    int32_t id = 0;
    String text;
    String url;
};

// Appends an entry to the process-wide list. Every custom item and caption
// button is registered too (custom = true; buttons with rightJustify = true).
void registerMenuEntry(int32_t id, const String& text, const String& url, int32_t bitmap, bool rightJustify,
                       bool custom);
// The entries registered and not yet built into a menu.
const std::vector<MenuEntry>& registeredMenuEntries();
void clearMenuEntries();

// Run once when the main window is created: every entry that is not custom
// becomes an item of the window's menu bar, in order, and a MenuCommand of
// the window. Afterwards the entry list is empty. The desktop's menu bar
// has no pictures and no right-justified items: a bitmap entry shows its
// text (its id when it has none) and right-justified entries keep their place.
void buildNativeMenu(MainWindow& window);

// Whether the window carries a menu bar built by buildNativeMenu.
bool hasNativeMenu(const MainWindow& window);
// Removes the menu bar; false when there was none.
bool removeNativeMenu(MainWindow& window);

// WM_COMMAND: the first command whose id equals wParam goes to the window's
// command handler. False when no command matched or no handler is set.
bool dispatchMenuCommand(MainWindow& window, ui::WPARAM wParam);

} // namespace kavex
