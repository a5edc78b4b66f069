// Drawing the main window's non-client area when the custom title bar is on
// (a middle title picture is set): the border, the title band made of the
// left, middle and right pictures with the icon and the caption text, the
// caption buttons and the menu items on both sides.
//
// Geometry, in window coordinates (x from the window's left edge, y from
// its top edge), with top = the border width in a normal window and the
// part of the frame that lies off-screen in a maximised one:
//   - caption buttons from right to left, starting at x = width - top, y = top;
//   - left items from left to right, starting at x = top + margin1, y = top + margin0;
//   - right items from right to left, starting at x = width - margin2 - top, y = top + margin0;
//   - margin3 is the gap before every drawn item and button.
// Each drawn item stores its rectangle; a hidden one gets -100 on all sides.
#pragma once

#include <cstdint>

#include "launcher/windows/MainWindow.h"
#include "launcher/windows/TitleBarItem.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"

namespace kavex {

// Drawing modes: the show-mask bit an item needs to be drawn.
inline constexpr int32_t _TITLE_MODE_MAXIMIZED = 1;
inline constexpr int32_t _TITLE_MODE_NORMAL = 2;

// Pixels added to a measured text's width to give the item's text width.
inline constexpr int32_t _MENU_TEXT_PADDING = 15;

// 1 while the window is maximised, 2 otherwise.
int32_t titleBarMode(const MainWindow& window);
// The top of the title band in window coordinates for the mode.
int32_t titleBarTop(const MainWindow& window, int32_t mode);

// The font of the menu texts (face and pixel size of the window's settings).
ui::SkinFont menuFont(const MainWindow& window);
// The ink size of a menu text, truncated to whole pixels; (0, 0) for an empty text.
ui::SIZE measureMenuText(const MainWindow& window, const String& text);

// Whether the item is drawn in the mode: its mask has the mode's bit and it
// has a picture for its state or a text.
bool titleBarItemDrawable(const TitleBarItem& item, int32_t mode);

// WM_NCPAINT and WM_NCACTIVATE (wParam true) with the custom title bar on:
// paints everything above and stores the items' rectangles.
void paintTitleBar(MainWindow& window);

// Redraws one item in place at its stored rectangle: the hover look
// (hover picture, hover blur, hover text colour) or the normal one.
void redrawTitleBarItem(MainWindow& window, const TitleBarItem& item, bool hover);
// Covers the item's stored rectangle with its blur picture (the blinking cover).
void coverTitleBarItem(MainWindow& window, const TitleBarItem& item);

} // namespace kavex
