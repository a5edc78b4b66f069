// Raw input and desktop events reported by a backend (or injected by tests
// through the headless backend). The core turns each into the messages a
// desktop would post: hit testing with WM_NCHITTEST first, WM_SETCURSOR,
// client or non-client mouse messages, caption drags, activation and focus.
#pragma once

#include "ui/WinTypes.h"

namespace kavex::ui {

enum class MouseButton { Left, Right, Middle };

void InjectMouseMove(POINT screen);
void InjectMouseButton(MouseButton button, bool down, POINT screen, bool doubleClick = false);
void InjectMouseWheel(POINT screen, int32_t delta);
void InjectKey(uint32_t virtualKey, bool down, uint32_t modifiers /* MOD_* */);
void InjectChar(char16_t unit);
void InjectHotKey(int32_t id);
void InjectTrayMouse(HWND hwnd, uint32_t id, UINT mouseMessage);
void InjectMenuCommand(HWND hwnd, uint32_t commandId);
// The desktop moved or sized a top-level window (outer rectangle, screen coordinates).
void InjectNativeGeometry(HWND hwnd, const RECT& screenRect);
void InjectCloseRequest(HWND hwnd);
void InjectActivation(HWND hwnd, bool active);
void InjectMinimized(HWND hwnd, bool minimized);
// A native child that handles the pointer itself (a web view) was pressed:
// the window hosting it takes the keyboard, as a browser control does on a
// click, and its top-level window is activated; the press stays the child's.
void InjectChildPress(HWND hwnd);

} // namespace kavex::ui
