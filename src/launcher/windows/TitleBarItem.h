// The records of the main window's custom title bar and menu bar: the
// drawn items and caption buttons, and the item operations the launcher
// API and the host messages use.
//
// The main window keeps three item arrays: `mLeftItems` and `mRightItems`
// in insertion order, and `mButtons` (the caption buttons) sorted by
// `order`. Items may be added before the window exists; they are first
// drawn at the next non-client paint.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/String.h"
#include "launcher/windows/MainWindow.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"

namespace kavex {

// Bits of `showMask`: drawn while the window is maximised, drawn while it is not.
inline constexpr uint8_t _SHOW_WHEN_MAXIMIZED = 0x1;
inline constexpr uint8_t _SHOW_WHEN_NORMAL = 0x2;
inline constexpr uint8_t _SHOW_ALWAYS = 255;
// The caption buttons' defaults: maximise hides while maximised, restore while not.
inline constexpr uint8_t _SHOW_MASK_MAXIMIZE_BUTTON = 254;
inline constexpr uint8_t _SHOW_MASK_RESTORE_BUTTON = 253;

// The rectangle of an item that was not drawn.
inline constexpr int32_t _ITEM_NOT_DRAWN = -100;

// Item states.
inline constexpr uint8_t _ITEM_NORMAL = 0;
inline constexpr uint8_t _ITEM_HOVER = 1;

struct TitleBarItem {
    int32_t id = 0;
    // Sort key of the caption buttons, ascending.
    int16_t order = 0;
    uint8_t state = _ITEM_NORMAL;
    std::unique_ptr<ui::Image> imageNormal, imageHover;
    // Given by the script and kept, but never drawn.
    std::unique_ptr<ui::Image> imageThird;
    uint8_t showMask = _SHOW_ALWAYS;
    // The command's argument: a URL, a shortcut name or nothing.
    String url;
    // Drawn beside the image; empty for caption buttons.
    String text;
    int32_t textOffsetY = 0;
    // Behind the text in the normal look, and the blinking cover.
    std::unique_ptr<ui::Image> blurImage;
    // Behind the text in the hover look.
    std::unique_ptr<ui::Image> blurHoverImage;
    // The last drawn rectangle in window coordinates.
    int32_t x1 = _ITEM_NOT_DRAWN, y1 = _ITEM_NOT_DRAWN, x2 = _ITEM_NOT_DRAWN, y2 = _ITEM_NOT_DRAWN;

    const ui::Image* StateImage() const { return state == _ITEM_HOVER ? imageHover.get() : imageNormal.get(); }
    void MarkNotDrawn() { x1 = y1 = x2 = y2 = _ITEM_NOT_DRAWN; }
};

// A menu item (left of the title band when `right` is false, else right).
// Pictures are embedded resources; a name without a decodable picture
// leaves that look empty.
void addTitleBarItem(MainWindow& window, bool right, int32_t id, int16_t order, const String& normal,
                     const String& hover, const String& third, const String& url, uint8_t showMask,
                     const String& text, int32_t textOffsetY, const String& blur, const String& blurHover);

// A caption button; the buttons are then sorted by `order` (equal orders
// keep the order they were added in).
void addCaptionButton(MainWindow& window, int32_t id, int16_t order, const String& normal, const String& hover,
                      const String& third, uint8_t showMask);

// The first item with that id in the left items, the right items and then
// the buttons: a non-empty url or text replaces the item's own, and the
// show mask is always replaced. False when there is no such item. Callers
// then send WM_NCACTIVATE (wParam 1) to the main window to repaint.
bool updateTitleBarItem(MainWindow& window, int32_t id, const String& url, const String& text, uint8_t showMask);

// The last drawn rectangle of the first left or right item with that id
// (buttons are not searched), in screen coordinates. Nothing when there is
// no such item or the window does not exist.
std::optional<ui::RECT> titleBarItemScreenRect(const MainWindow& window, int32_t id);

// The first item with that id in the three arrays, in the order above.
TitleBarItem* findTitleBarItem(MainWindow& window, int32_t id);

// On an unhandled WM_CLOSE, and only when the window carries a native menu:
// removes the native menu, frees every item with its pictures, empties the
// three item arrays and the native commands, and frees the icon, logo and
// title pictures.
void destroyTitleBar(MainWindow& window);

} // namespace kavex
