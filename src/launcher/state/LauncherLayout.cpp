/*
 * Pure layout arithmetic: a frame-id range check, centring the main window and insetting the
 * render window inside its parent. Nothing here reads or changes shared state.
 */
#include "launcher/state/LauncherLayout.h"

namespace kavex {

int32_t frameIdArgument(uint32_t index) {
    // Indexes 0 to _SLOT_COUNT-1 pass through unchanged; any other index gives -1.
    return index < uint32_t(FrameWindowTable::_SLOT_COUNT) ? int32_t(index) : -1;
}

MainWindowPlacement mainWindowPlacement(const LauncherState& state, int32_t screenWidth, int32_t screenHeight) {
    MainWindowPlacement placement;
    placement.mFlags = state.mWindowFlags;
    placement.mWidth = state.mWidth;
    placement.mHeight = state.mHeight;
    // A loading size with one value missing is no loading size at all.
    if (state.mLoadingWidth != 0 && state.mLoadingHeight != 0) {
        placement.mWidth = state.mLoadingWidth;
        placement.mHeight = state.mLoadingHeight;
        placement.mFlags &= ~_MAIN_FLAG_MAXIMIZE_AT_START;
        placement.mLoadingMode = true;
    }
    // Integer centring: width 800 on a 1920 screen gives x 560, and a window wider than the screen
    // gets a negative x.
    placement.mX = (screenWidth - placement.mWidth) / 2;
    placement.mY = (screenHeight - placement.mHeight) / 2;
    return placement;
}

ui::RECT renderWindowRect(const ui::RECT& parentClient, const std::array<int32_t, 4>& margins) {
    const int32_t left = margins[0], top = margins[1], right = margins[2], bottom = margins[3];
    // The margins are left, top, right and bottom. A 1024-wide client with left 10 and right 20
    // gives width 994, spanning x 10 to 1004.
    const int32_t width = (parentClient.right - parentClient.left) - right - left;
    const int32_t height = (parentClient.bottom - parentClient.top) - bottom - top;
    return ui::RECT{left, top, left + width, top + height};
}

} // namespace kavex
