/*
 * Keeps one process-wide list of registered menu entries and turns it into the main window's
 * native menu bar and its MenuCommand records. buildNativeMenu consumes the list, so registrations
 * must come before it runs. Afterwards, dispatchMenuCommand matches WM_COMMAND ids against those
 * records, and removeNativeMenu detaches the bar.
 */
#include "launcher/windows/MenuBar.h"

#include <string>

#include "common/Log.h"
#include "ui/Window.h"

namespace kavex {

namespace {

std::vector<MenuEntry> gEntries;

String NativeItemText(const MenuEntry& entry) {
    // Text always wins; a picture entry with no text shows its bitmap id in decimal (bitmap 107
    // gives "107"), and a text entry with empty text stays empty.
    if (!entry.text.IsEmpty() || entry.bitmap == 0) return entry.text;
    // A picture item without a caption still needs something to click.
    return String::FromUtf8(std::to_string(entry.bitmap));
}

} // namespace

void registerMenuEntry(int32_t id, const String& text, const String& url, int32_t bitmap, bool rightJustify,
                       bool custom) {
    gEntries.push_back(MenuEntry{id, text, url, bitmap, rightJustify, custom});
}

const std::vector<MenuEntry>& registeredMenuEntries() { return gEntries; }

void clearMenuEntries() { gEntries.clear(); }

void buildNativeMenu(MainWindow& window) {
    std::vector<ui::NativeMenuItem> items;
    for (const MenuEntry& entry : gEntries) {
        if (entry.custom) continue;
        ui::NativeMenuItem item;
        item.id = uint32_t(entry.id);
        item.text = NativeItemText(entry);
        items.push_back(std::move(item));
        // The command keeps the entry's own text, not the shown fallback, so the handler gets an
        // empty text for a captionless picture item; commands append, so a repeated id goes to the
        // first one added.
        window.mCommands.push_back(std::make_shared<MenuCommand>(MenuCommand{entry.id, entry.text, entry.url}));
    }
    // All entries, custom ones included, are dropped here before the early return, so they are
    // lost even when the window has no handle.
    gEntries.clear();
    if (items.empty() || window.mHwnd == nullptr) return;
    if (ui::SetNativeMenu(window.mHwnd, items)) {
        window.mHasNativeMenu = true;
    } else {
        // On failure mHasNativeMenu stays false, while the commands just added remain and can
        // still be dispatched.
        Failure(u"[MC] Failed to attach the menu bar of %d items to the main window", int32_t(items.size()));
    }
}

bool hasNativeMenu(const MainWindow& window) {
    // The flag alone is not enough: a destroyed handle counts as no menu.
    return window.mHasNativeMenu && window.mHwnd != nullptr && ui::IsWindow(window.mHwnd);
}

bool removeNativeMenu(MainWindow& window) {
    if (!hasNativeMenu(window)) return false;
    ui::RemoveNativeMenu(window.mHwnd);
    window.mHasNativeMenu = false;
    return true;
}

bool dispatchMenuCommand(MainWindow& window, ui::WPARAM wParam) {
    if (!window.mCommandHandler) return false;
    for (const std::shared_ptr<MenuCommand>& command : window.mCommands) {
        if (command == nullptr || ui::WPARAM(uint32_t(command->id)) != wParam) continue;
        // A copy: the handler may tear the menu down (an exit, say).
        const MenuCommand chosen = *command;
        window.mCommandHandler(uint32_t(chosen.id), chosen.text, chosen.url);
        return true;
    }
    return false;
}

} // namespace kavex
