// The notification-area icon of the main window. It exists from the main
// window's creation on, except while a hot-key boss toggle hides the
// program; a left click on it runs the boss toggle.
#pragma once

#include <cstdint>

#include "common/String.h"
#include "launcher/windows/HostMessageIds.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"
#include "ui/Window.h"

namespace kavex {

// The icon's callback message is WM_MC_TRAYICON: wParam the icon id, lParam
// the mouse message.
inline constexpr uint32_t _TRAY_ICON_ID = 0;
// The tip holds at most this many characters.
inline constexpr uint32_t _TRAY_TIP_MAX = 127;

// The program's icon shown in the notification area. Start-up sets it
// once (the picture must outlive the icon); without one the desktop shows
// its default.
void setTrayIconPicture(const ui::Image* picture);

// The record given to the desktop: owner, id 0, the callback message, the
// program's icon and the title as tip, cut to 127 characters (a surrogate
// pair is never split).
ui::TrayIcon trayIconRecord(ui::HWND mainWindow, const String& title);

bool addTrayIcon(ui::HWND mainWindow, const String& title);
bool removeTrayIcon(ui::HWND mainWindow);

} // namespace kavex
