/*
 * Builds the main window's notification-area record from the start-up picture and the title, and
 * adds or removes the icon through the ui layer by its fixed id.
 */
#include "launcher/windows/TrayIcon.h"

#include "ui/Window.h"

namespace kavex {

namespace {

const ui::Image* gPicture = nullptr;

String TrayTip(const String& title) {
    if (title.Length() <= _TRAY_TIP_MAX) return title;
    _dword cut = _TRAY_TIP_MAX;
    // Half a surrogate pair would show as a broken character.
    const char16_t last = title[cut - 1];
    // A title of 130 units whose 127th unit is a high surrogate keeps 126 units, so the pair moves
    // out whole.
    if (last >= 0xD800 && last <= 0xDBFF) --cut;
    return title.Sub(0, int32_t(cut));
}

} // namespace

void setTrayIconPicture(const ui::Image* picture) { gPicture = picture; }

ui::TrayIcon trayIconRecord(ui::HWND mainWindow, const String& title) {
    ui::TrayIcon icon;
    icon.hwnd = mainWindow;
    icon.id = _TRAY_ICON_ID;
    icon.callbackMessage = WM_MC_TRAYICON;
    icon.icon = gPicture;
    icon.tip = TrayTip(title);
    return icon;
}

bool addTrayIcon(ui::HWND mainWindow, const String& title) {
    return ui::AddTrayIcon(trayIconRecord(mainWindow, title));
}

bool removeTrayIcon(ui::HWND mainWindow) { return ui::RemoveTrayIcon(mainWindow, _TRAY_ICON_ID); }

} // namespace kavex
