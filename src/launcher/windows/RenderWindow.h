// The render window: a child window (of the main window, or of the game
// page inside it) into which the game loader draws. It forwards its messages
// to the current main window record's hook, the host message handler, which
// passes on to the loader what it does not handle itself.
#pragma once

#include <functional>

#include "common/String.h"
#include "ui/WinTypes.h"

namespace kavex {

inline constexpr const char16_t* _RENDER_WINDOW_CLASS = u"Kavex Main Window";

struct RenderWindow {
    ui::HWND mHwnd = nullptr;
    // Starts the loader; a false result fails the creation.
    std::function<bool()> mOnCreated;
    // Stops the loader, just before the window is destroyed.
    std::function<void(ui::HWND)> mOnDestroying;
};

bool createRenderWindow(RenderWindow& window, ui::HWND parent, int32_t x, int32_t y, int32_t width, int32_t height,
                        const String& title);
void destroyRenderWindow(RenderWindow& window);

} // namespace kavex
