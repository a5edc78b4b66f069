// The own caption of the IM window and the video window: a border in
// `mBorderColor`, the caption picture, the window text in `mTitleFont` and
// `mTitleColor`, and a close button that lights up under the mouse. Also
// the other messages only these two free-floating pages handle (hiding on
// close, the video window kept inside its owner, new-message blinking, the
// page name in the caption, the page's console lines).
#pragma once

#include "launcher/web/WebWindow.h"

namespace kavex {

// The caption band's height: the caption picture's height, else the system
// caption's, else 27.
int32_t ownCaptionHeight(const WebWindow& window);
// Paints border, caption picture, title and the close button (not hovered).
void paintOwnCaption(WebWindow& window);
// Draws the close button alone and stores its rectangle.
void drawCloseButton(WebWindow& window, bool hovered);

// Types 3 and 4: true when the message was handled here with *result;
// false sends it to default processing.
bool handleOwnCaptionMessage(WebWindow& window, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                             ui::LRESULT* result);

} // namespace kavex
