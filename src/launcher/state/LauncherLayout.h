// The numbers the launcher supplies for the main window and the render
// window: where and how large they are created, from the script's settings.
#pragma once

#include <array>
#include <cstdint>

#include "launcher/state/LauncherState.h"
#include "ui/WinTypes.h"

namespace kavex {

// A frame window id of a script call, or -1 when it names no slot (0 to 6).
int32_t frameIdArgument(uint32_t index);

struct MainWindowPlacement {
    int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    // The launcher's flags word as the window is to be created with it.
    uint32_t mFlags = 0;
    // Created at the loading size: no custom caption, no minimum size and
    // close requests ignored until the page ends the loading mode.
    bool mLoadingMode = false;
};

// The loading size when both of its values are non-zero (maximising at
// start is then dropped), else `width` x `height`; centred on a screen of
// the given size with integer division.
MainWindowPlacement mainWindowPlacement(const LauncherState& state, int32_t screenWidth, int32_t screenHeight);

// The render window's rectangle (x, y, x + width, y + height) inside a parent
// whose client rectangle is `parentClient`, inset by the game margins (left,
// top, right, bottom).
ui::RECT renderWindowRect(const ui::RECT& parentClient, const std::array<int32_t, 4>& margins);

} // namespace kavex
