// The custom title bar's part of the main window procedure: non-client
// painting and activation, hover and clicks on the items and caption
// buttons, the double click on the caption and the native menu commands.
//
// Start-up calls installTitleBar() once; the main window then hands these
// messages here (MainWindowChromeHooks) and tears the title bar down with
// destroyTitleBar on an unhandled WM_CLOSE.
#pragma once

#include "launcher/windows/MainWindow.h"
#include "ui/WinTypes.h"

namespace kavex {

// Installs handleTitleBarMessage and destroyTitleBar as the main window's chrome hooks.
void installTitleBar();

// WM_NCPAINT, WM_NCACTIVATE, WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN,
// WM_NCLBUTTONUP, WM_NCMOUSELEAVE, WM_NCLBUTTONDBLCLK and WM_COMMAND of the
// main window. True when the message is finished with *result; false sends
// it on to the message hook and default processing.
//
// - A press on an item or button calls the window's command handler with
//   (id, empty text, url) and is consumed, so no drag starts.
// - A move over an item in the normal look gives it the hover look; every
//   other item in the hover look returns to the normal one.
// - A double click in the band above the menu row maximises a normal
//   window and restores a maximised one; below the band it is ignored.
bool handleTitleBarMessage(MainWindow& window, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                           ui::LRESULT* result);

} // namespace kavex
