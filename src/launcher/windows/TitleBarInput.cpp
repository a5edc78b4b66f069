#include "launcher/windows/MenuBar.h"
#include "launcher/windows/TitleBar.h"
#include "launcher/windows/TitleBarItem.h"
#include "launcher/windows/TitleBarPaint.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// Where a point lies once an item has taken the event: outside every item.
constexpr POINT _TAKEN_POINT{-200, -200};

bool StrictlyInside(const TitleBarItem& item, POINT p) {
    return p.x > item.x1 && p.x < item.x2 && p.y > item.y1 && p.y < item.y2;
}

struct Click {
    bool taken = false;
    int32_t id = 0;
    String url;
};

// Visits the buttons, then the left and the right items: the first item
// under the point takes the event; every other item in the hover look
// returns to the normal one.
Click VisitItems(MainWindow& window, UINT message, POINT point) {
    const int32_t mode = titleBarMode(window);
    Click click;
    // Copies of the arrays: a redraw never changes them, but keep the items alive regardless.
    const std::vector<std::shared_ptr<TitleBarItem>>* rows[] = {&window.mButtons, &window.mLeftItems,
                                                               &window.mRightItems};
    for (const auto* row : rows) {
        const std::vector<std::shared_ptr<TitleBarItem>> items = *row;
        for (const std::shared_ptr<TitleBarItem>& item : items) {
            if (item == nullptr) continue;
            if (StrictlyInside(*item, point)) {
                point = _TAKEN_POINT;
                if (message == WM_NCLBUTTONDOWN) {
                    click = Click{true, item->id, item->url};
                } else if (message == WM_NCMOUSEMOVE && item->state == _ITEM_NORMAL) {
                    item->state = _ITEM_HOVER;
                    redrawTitleBarItem(window, *item, true);
                }
                continue;
            }
            if (item->state == _ITEM_HOVER) {
                item->state = _ITEM_NORMAL;
                if (titleBarItemDrawable(*item, mode)) redrawTitleBarItem(window, *item, false);
            }
        }
    }
    return click;
}

bool HandleMouse(MainWindow& window, UINT message, LPARAM lParam, LRESULT* result) {
    if (window.mLoadingMode) return false;
    RECT outer;
    if (!GetWindowRect(window.mHwnd, &outer)) return false;
    // A leave carries no position: the cursor is over none of the items any more.
    POINT point = _TAKEN_POINT;
    if (message != WM_NCMOUSELEAVE) point = POINT{GET_X_LPARAM(lParam) - outer.left, GET_Y_LPARAM(lParam) - outer.top};
    const Click click = VisitItems(window, message, point);
    if (!click.taken) return false;
    // Called after the visit: the command may change the items or close the window.
    if (window.mCommandHandler) window.mCommandHandler(uint32_t(click.id), String(), click.url);
    *result = 0;
    return true;
}

bool HandleDoubleClick(MainWindow& window, LPARAM lParam, LRESULT* result) {
    RECT outer;
    if (!GetWindowRect(window.mHwnd, &outer)) return false;
    const int32_t top = titleBarTop(window, titleBarMode(window));
    *result = 0;
    // Below the band above the menu row the double click means nothing.
    if (GET_Y_LPARAM(lParam) > outer.top + top + window.mMenuBarMargins[0]) return true;
    // The window has no maximise box under the drawn title bar, so the
    // default processing would not restore it: do both here.
    ShowWindow(window.mHwnd, IsZoomed(window.mHwnd) ? SW_RESTORE : SW_SHOWMAXIMIZED);
    return true;
}

} // namespace

bool handleTitleBarMessage(MainWindow& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (!dispatchMenuCommand(window, wParam)) return false;
        *result = 0;
        return true;
    }
    if (!window.CustomTitleBar() || window.mHwnd == nullptr) return false;
    switch (message) {
    case WM_ACTIVATE:
    case WM_SHOWWINDOW:
        // A click that opened a dialog or hid the window took the cursor
        // away without a move: no item may stay in its hover look.
        if ((message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) || (message == WM_SHOWWINDOW && wParam == 0))
            VisitItems(window, WM_NCMOUSELEAVE, _TAKEN_POINT);
        return false;
    case WM_NCACTIVATE:
        if (wParam == 0) {
            VisitItems(window, WM_NCMOUSELEAVE, _TAKEN_POINT);
            *result = 1;
            return true;
        }
        [[fallthrough]];
    case WM_NCPAINT:
        paintTitleBar(window);
        *result = 0;
        return true;
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSELEAVE:
        return HandleMouse(window, message, lParam, result);
    case WM_NCLBUTTONDBLCLK:
        return HandleDoubleClick(window, lParam, result);
    default:
        return false;
    }
}

void installTitleBar() {
    MainWindowChromeHooks hooks;
    hooks.handleMessage = &handleTitleBarMessage;
    hooks.teardown = &destroyTitleBar;
    setMainWindowChromeHooks(hooks);
}

} // namespace kavex
