/*
 * Registers the render window class and creates or destroys that child window. Its procedure
 * offers each message to the current main window's message hook before default processing, and the
 * RenderWindow record's callbacks run right after creation and just before destruction.
 */
#include "launcher/windows/RenderWindow.h"

#include "launcher/windows/MainWindow.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

LRESULT RenderWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MainWindow* main = currentMainWindow();
    // Without a main window record, no hook can be offered the message.
    if (main == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_MOUSEACTIVATE) {
        // The game takes the keyboard as soon as it is clicked.
        SetFocus(hwnd);
        return 0;
    }
    bool offer = static_cast<bool>(main->mMessageHook);
    // A WM_SETCURSOR naming the main window reaches the hook only for a client-area hit test; any
    // other hit test goes to default processing.
    if (message == WM_SETCURSOR && reinterpret_cast<HWND>(wParam) == main->mHwnd) {
        offer = offer && LOWORD(uintptr_t(lParam)) == HTCLIENT;
    }
    // A handled WM_IME_REQUEST answers 1, and every other handled message answers 0.
    if (offer && main->mMessageHook(message, wParam, lParam)) return message == WM_IME_REQUEST ? 1 : 0;
    // An unhandled WM_CLOSE posts WM_QUIT, which ends the message pump; default processing still
    // follows.
    if (message == WM_CLOSE) PostQuitMessage(0);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

bool createRenderWindow(RenderWindow& window, HWND parent, int32_t x, int32_t y, int32_t width, int32_t height,
                        const String& title) {
    recordUserInterfaceThread();
    if (!RegisterClass(_RENDER_WINDOW_CLASS, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, &RenderWindowProc)) return false;
    HWND hwnd = CreateWindowEx(0, _RENDER_WINDOW_CLASS, title.c_str(), WS_CHILD | WS_VISIBLE, x, y, width, height,
                               parent);
    if (hwnd == nullptr) return false;
    window.mHwnd = hwnd;
    MoveWindow(hwnd, x, y, width, height, true);
    // mHwnd is set before this runs, so the callback can use it, and the callback's result becomes
    // the function's result.
    if (window.mOnCreated) return window.mOnCreated();
    return true;
}

void destroyRenderWindow(RenderWindow& window) {
    const HWND hwnd = window.mHwnd;
    if (hwnd == nullptr) return;
    // The callback runs while the window still exists; IsWindow then skips a handle that is
    // already gone.
    if (window.mOnDestroying) window.mOnDestroying(hwnd);
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    // Nulled, so a second call returns at once.
    window.mHwnd = nullptr;
}

} // namespace kavex
