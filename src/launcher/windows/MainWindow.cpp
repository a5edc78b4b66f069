#include "launcher/windows/MainWindow.h"

#include <thread>

#include "common/Log.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// The program's one main window, for the code that acts on it from a page,
// a menu command or the boss key without holding the launcher's state.
MainWindow* gCurrentMainWindow = nullptr;
MainWindowChromeHooks gChromeHooks;
std::thread::id gUserInterfaceThread;

LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct FrameMetrics {
    int32_t fx = 0, fy = 0;
};

FrameMetrics FrameMetricsOf(const MainWindow& window) {
    if (window.mResizable) return {GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
    return {GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
}

// What default processing takes away on each side for the window's style.
RECT DefaultInsets(HWND hwnd) {
    RECT rect{0, 0, 0, 0};
    AdjustWindowRectEx(&rect, GetStyle(hwnd), false, GetExStyle(hwnd));
    return RECT{-rect.left, -rect.top, rect.right, rect.bottom};
}

// Moves the proposed window rectangle so that, once default processing has
// removed the system frame and caption, the client area is the window inset
// by the border width on the left, right and bottom and by the border width
// plus the title picture's height at the top (the frame height plus the
// title picture's height when maximised, where the frame lies outside the
// work area).
void AdjustClientForTitleBar(MainWindow& window, HWND hwnd, RECT& proposed) {
    const int32_t imageHeight = window.mLoadingMode ? 0 : window.mTitleMiddle->Height();
    const FrameMetrics metrics = FrameMetricsOf(window);
    const RECT insets = DefaultInsets(hwnd);
    const int32_t border = window.mBorderWidth;
    // The system caption's own height: the top inset beyond the frame.
    if (insets.top - metrics.fy > 0) window.mCaptionHeight = border + imageHeight - insets.top;
    if (IsZoomed(hwnd)) {
        proposed.top += (metrics.fy - border) + window.mCaptionHeight;
        return;
    }
    proposed.top += window.mCaptionHeight;
    proposed.left -= insets.left - border;
    proposed.right += insets.right - border;
    proposed.bottom += insets.bottom - border;
}

// Maximising with the custom title bar: the frame lies just outside the work
// area of the window's own monitor, so the drawn window covers exactly it.
void MaximizeToWorkArea(MainWindow& window, HWND hwnd) {
    const RECT work = GetWorkArea(hwnd);
    const FrameMetrics metrics = FrameMetricsOf(window);
    const int32_t left = work.left - metrics.fx;
    const int32_t top = work.top - metrics.fy;
    SetWindowPos(hwnd, HWND_TOP, left, top, (work.right + metrics.fx) - left, (work.bottom + metrics.fy) - top,
                 SWP_NOSENDCHANGING);
}

void PaintLogo(MainWindow& window, HWND hwnd) {
    RECT paintRect;
    Canvas* canvas = BeginPaint(hwnd, &paintRect);
    if (canvas != nullptr) {
        RECT client, outer;
        GetClientRect(hwnd, &client);
        GetWindowRect(hwnd, &outer);
        canvas->FillRect(client, 0xFFFFFF);
        const Image* logo = window.mBackgroundLogo.get();
        canvas->DrawImage(logo, (outer.Width() - logo->Width()) / 2, (outer.Height() - logo->Height()) / 2,
                          logo->Width(), logo->Height());
    }
    EndPaint(hwnd);
}

bool IsChromeMessage(UINT message) {
    switch (message) {
    case WM_NCPAINT:
    case WM_NCACTIVATE:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONUP:
    case WM_NCMOUSELEAVE:
    case WM_COMMAND:
    // Losing activation or being hidden ends every hover look of the title bar.
    case WM_ACTIVATE:
    case WM_SHOWWINDOW:
        return true;
    default:
        return false;
    }
}

// The handling before the message hook; true when the message is finished with *result.
bool HandleBeforeHook(MainWindow& window, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const bool custom = window.CustomTitleBar();
    switch (message) {
    case WM_SIZE:
        if (wParam == SIZE_MAXIMIZED && custom && window.mResizable && IsWindowVisible(hwnd)) {
            MaximizeToWorkArea(window, hwnd);
        }
        return false;
    case WM_PAINT:
        if (window.mBackgroundLogo != nullptr && window.mShowLogo) PaintLogo(window, hwnd);
        return false;
    case WM_GETMINMAXINFO:
        if (window.mMinWidth != 0 && window.mMinHeight != 0 && !window.mLoadingMode && lParam != 0) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = POINT{window.mMinWidth, window.mMinHeight};
        }
        return false;
    case WM_CONTEXTMENU:
    case WM_NCRBUTTONDOWN:
        if (!custom) return false;
        // The system menu stays hidden under the drawn title bar.
        SendMessage(hwnd, WM_CANCELMODE, 0, 0);
        *result = 1;
        return true;
    case WM_NCCALCSIZE:
        if (wParam != 0 && custom && lParam != 0) {
            AdjustClientForTitleBar(window, hwnd, reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]);
        }
        return false;
    case WM_NCHITTEST: {
        LRESULT hit = DefWindowProc(hwnd, message, wParam, lParam);
        // The system buttons lie hidden under the drawn title bar.
        if (custom && (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE)) hit = HTCAPTION;
        *result = hit;
        return true;
    }
    case WM_ERASEBKGND:
        *result = 0;
        return true;
    default:
        break;
    }
    if (message == WM_NCACTIVATE && custom && wParam == 0) {
        *result = 1;
        return true;
    }
    if (IsChromeMessage(message) && gChromeHooks.handleMessage != nullptr) {
        return gChromeHooks.handleMessage(window, message, wParam, lParam, result);
    }
    return false;
}

LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The window's object comes with its creation and stays in its user data.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        SetUserData(hwnd, create != nullptr ? reinterpret_cast<intptr_t>(create->lpCreateParams) : 0);
    }
    auto* window = reinterpret_cast<MainWindow*>(GetUserData(hwnd));
    if (window == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    if (window->mHwnd == nullptr) window->mHwnd = hwnd;
    if (window->mHwnd != hwnd) return DefWindowProc(hwnd, message, wParam, lParam);

    LRESULT result = 0;
    if (HandleBeforeHook(*window, hwnd, message, wParam, lParam, &result)) return result;

    bool offer = true;
    if (message == WM_SETCURSOR) {
        offer = reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(uintptr_t(lParam)) == HTCLIENT;
    }
    if (offer && window->mMessageHook && window->mMessageHook(message, wParam, lParam)) return 0;

    if (message == WM_CLOSE) {
        if (gChromeHooks.teardown != nullptr) gChromeHooks.teardown(*window);
        PostQuitMessage(0);
    } else if (message == WM_NCDESTROY) {
        window->mHwnd = nullptr;
        SetUserData(hwnd, 0);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

void setMainWindowChromeHooks(const MainWindowChromeHooks& hooks) { gChromeHooks = hooks; }

MainWindow* currentMainWindow() { return gCurrentMainWindow; }
void setCurrentMainWindow(MainWindow* window) { gCurrentMainWindow = window; }

bool isUserInterfaceThread() { return gUserInterfaceThread == std::this_thread::get_id(); }

void recordUserInterfaceThread() { gUserInterfaceThread = std::this_thread::get_id(); }

bool createMainWindow(MainWindow& window, int32_t x, int32_t y, int32_t width, int32_t height, const String& title,
                      uint32_t flags) {
    recordUserInterfaceThread();
    if (!RegisterClass(_MAIN_WINDOW_CLASS, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, &MainWindowProc)) return false;

    // The caption bit and the child, tool window and topmost bits keep their
    // defaults, since nothing changes them; every main window has a minimise box.
    uint32_t style = WS_CAPTION;
    if (!window.CustomTitleBar()) {
        if (flags & _MAIN_FLAG_SYSTEM_MENU) style |= WS_SYSMENU;
        if (flags & _MAIN_FLAG_MAXIMIZE_BOX) style |= WS_MAXIMIZEBOX;
    }
    if (flags & _MAIN_FLAG_NOT_RESIZABLE) {
        window.mResizable = false;
        style |= WS_MINIMIZEBOX;
    } else {
        style |= WS_MINIMIZEBOX | WS_THICKFRAME;
    }
    RECT outer{0, 0, width, height};
    if (!AdjustWindowRectEx(&outer, style, false, 0)) return false;

    window.mHwnd = nullptr;
    HWND hwnd = CreateWindowEx(0, _MAIN_WINDOW_CLASS, title.c_str(), style, x, y, outer.Width(), outer.Height(),
                               nullptr, &window);
    if (hwnd == nullptr) {
        window.mHwnd = nullptr;
        return false;
    }
    window.mHwnd = hwnd;
    gCurrentMainWindow = &window;

    if ((flags & _MAIN_FLAG_MAXIMIZE_AT_START) == 0) {
        const uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(hwnd));
        Trace(u"[MC] Move main window 0x%x at creation to %d, %d, %d, %d", handle, x, y, width, height);
        MoveWindow(hwnd, x, y, width, height, true);
        Trace(u"[MC] Move main window 0x%x at creation to %d, %d, %d, %d done", handle, x, y, width, height);
    }
    if (window.mOnCreated) return window.mOnCreated();
    return true;
}

void destroyMainWindow(MainWindow& window) {
    const HWND hwnd = window.mHwnd;
    if (hwnd == nullptr) return;
    if (window.mOnDestroying) window.mOnDestroying(hwnd);
    if (gChromeHooks.teardown != nullptr) gChromeHooks.teardown(window);
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    window.mHwnd = nullptr;
    if (gCurrentMainWindow == &window) gCurrentMainWindow = nullptr;
}

} // namespace kavex
