/*
 * Draws and drives the custom frame and caption of web windows. WM_NCCALCSIZE shrinks the client
 * area by the frame width and the caption image's height. paintOwnCaption fills that band with the
 * border colour, caption image, title and close button. Each drawing of the close button records
 * its rectangle, which the hit tests on mouse moves and clicks then use. handleOwnCaptionMessage
 * returns true with *result set when it handles a message, and false to let default processing
 * run. It also keeps video windows inside their owner and passes blur, new-message and name
 * notices on to the owner.
 */
#include "launcher/web/WebCaption.h"

#include <algorithm>

#include "common/Log.h"
#include "launcher/web/HostMessages.h"
#include "launcher/web/WebSite.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// Used when neither the caption image nor the system title bar gives a height.
constexpr int32_t _FALLBACK_CAPTION_HEIGHT = 27;
constexpr int32_t _MAXIMIZED_MARGIN = 10;
constexpr int32_t _TOP_KEEP_OUT = 50;

uint32_t Hex(const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); }

// This is window-relative, because a window DC's origin is the window's top-left corner.
RECT WindowSize(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return RECT{0, 0, rect.Width(), rect.Height()};
}

// Places the image at the top right, inside the frame. For example, a width of 400, mCloseRight 5,
// frame 2 and a 20-pixel image give x = 373. With no image the recorded rectangle is empty, so
// nothing hits it.
void DrawCloseButtonOn(WebWindow& window, Canvas& canvas, bool hovered) {
    const Image* image = hovered && window.mCloseHoverImage ? window.mCloseHoverImage.get() : window.mCloseImage.get();
    const int32_t imageWidth = image != nullptr ? image->Width() : 0;
    const int32_t imageHeight = image != nullptr ? image->Height() : 0;
    const RECT size = WindowSize(window.mHwnd);
    const int32_t x = size.Width() - window.mCloseRight - window.mFrameWidth - imageWidth;
    const int32_t y = window.mFrameWidth + window.mCloseTop;
    if (image != nullptr) canvas.DrawImage(image, x, y, imageWidth, imageHeight);
    window.mCloseX1 = x;
    window.mCloseY1 = y;
    window.mCloseX2 = x + imageWidth;
    window.mCloseY2 = y + imageHeight;
}

// Turns screen coordinates into window-relative ones. The comparisons are strict, so the
// rectangle's edges do not count.
bool InsideCloseButton(const WebWindow& window, LPARAM lParam) {
    RECT rect;
    GetWindowRect(window.mHwnd, &rect);
    const int32_t x = GET_X_LPARAM(lParam) - rect.left;
    const int32_t y = GET_Y_LPARAM(lParam) - rect.top;
    return window.mCloseX1 < x && x < window.mCloseX2 && window.mCloseY1 < y && y < window.mCloseY2;
}

// Hides the page instead of destroying it, and asks the owner to drop its blur.
void HideOnClose(WebWindow& window) {
    hideWebPage(window);
    if (window.mOwner != nullptr) SendMessage(window.mOwner, WM_MC_CLEARBLUR, 0, 0);
}

// Keeps the video window inside its owner: `margin` from the edges when the
// owner is maximised, and never within 50 pixels of its top.
void KeepInsideOwner(const WebWindow& window, WINDOWPOS* position) {
    if (position == nullptr || (position->flags & SWP_NOMOVE) != 0 || window.mOwner == nullptr) return;
    RECT owner;
    if (!GetWindowRect(window.mOwner, &owner)) return;
    const int32_t margin = IsZoomed(window.mOwner) ? _MAXIMIZED_MARGIN : 0;
    // Example: a maximised owner spanning 100 to 900 with a 300-wide window bounds x to between
    // 110 and 590.
    position->x = std::max(position->x, owner.left + margin);
    position->x = std::min(position->x, owner.right - margin - window.mWidth);
    position->y = std::max(position->y, owner.top + margin + _TOP_KEEP_OUT);
    position->y = std::min(position->y, owner.bottom - window.mHeight - margin);
}

} // namespace

// The caption image's height comes first, then the system title bar, then the fallback.
int32_t ownCaptionHeight(const WebWindow& window) {
    if (window.mCaptionImage && window.mCaptionImage->Height() > 0) return window.mCaptionImage->Height();
    RECT titleBar;
    if (GetTitleBarRect(window.mHwnd, &titleBar) && titleBar.Height() > 0) return titleBar.Height();
    return _FALLBACK_CAPTION_HEIGHT;
}

// Paints four border bands of mFrameWidth, stretches the caption image between the side frames,
// then draws the title and an unhovered close button.
void paintOwnCaption(WebWindow& window) {
    Canvas* canvas = GetWindowDC(window.mHwnd);
    if (canvas == nullptr) return;
    const RECT size = WindowSize(window.mHwnd);
    const int32_t width = size.Width(), height = size.Height();
    const int32_t frame = window.mFrameWidth;
    canvas->FillRect(RECT{0, 0, width, frame}, window.mBorderColor);
    canvas->FillRect(RECT{0, height - frame, width, height}, window.mBorderColor);
    canvas->FillRect(RECT{0, 0, frame, height}, window.mBorderColor);
    canvas->FillRect(RECT{width - frame, 0, width, height}, window.mBorderColor);

    const int32_t captionHeight = ownCaptionHeight(window);
    if (window.mCaptionImage) {
        canvas->DrawImage(window.mCaptionImage.get(), frame, frame, width - 2 * frame, window.mCaptionImage->Height());
    }
    String title = GetWindowText(window.mHwnd);
    // The title is cut to 1024 characters before drawing.
    if (title.Length() > 1024) title = title.Sub(0, 1024);
    canvas->DrawText(title, LogicalFont(window.mTitleFont, 0),
                     RECT{frame + 8, frame + 4, width - 2 * frame, frame + captionHeight}, Align::Near, Align::Near,
                     window.mTitleColor);
    DrawCloseButtonOn(window, *canvas, false);
    ReleaseDC(window.mHwnd, canvas);
}

// Redraws only the button, for hover changes, without repainting the whole caption.
void drawCloseButton(WebWindow& window, bool hovered) {
    Canvas* canvas = GetWindowDC(window.mHwnd);
    if (canvas == nullptr) return;
    DrawCloseButtonOn(window, *canvas, hovered);
    ReleaseDC(window.mHwnd, canvas);
}

bool handleOwnCaptionMessage(WebWindow& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND hwnd = window.mHwnd;
    *result = 0;
    switch (message) {
    case WM_CLOSE:
        // Only hide-on-close windows intercept closing; others close normally.
        if (!window.mHideOnClose) return false;
        HideOnClose(window);
        return true;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) != hwnd) return false;
        // The right-click menu on the window itself is suppressed by cancelling any mode.
        SendMessage(hwnd, WM_CANCELMODE, 0, 0);
        return true;
    case WM_NCRBUTTONDOWN:
        SendMessage(hwnd, WM_CANCELMODE, 0, 0);
        return true;
    case WM_WINDOWPOSCHANGING:
        if (window.mType != WebWindow::_TYPE_VIDEO) return false;
        KeepInsideOwner(window, reinterpret_cast<WINDOWPOS*>(lParam));
        // Returns false after adjusting, so the default handling applies the clamped position.
        return false;
    case WM_WINDOWPOSCHANGED:
        // Remembers the offset from the owner, except while the owner is minimised and its
        // rectangle says nothing about the real place.
        if (window.mType == WebWindow::_TYPE_VIDEO && window.mOwner != nullptr && !IsIconic(window.mOwner)) {
            RECT own, owner;
            if (GetWindowRect(hwnd, &own) && GetWindowRect(window.mOwner, &owner)) {
                window.mX = own.left - owner.left;
                window.mY = own.top - owner.top;
            }
        }
        return false;
    case WM_NCCALCSIZE: {
        // Without the rectangle form, the default calculation stands.
        if (wParam == 0 || lParam == 0) return false;
        RECT& rect = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
        const int32_t imageHeight = window.mCaptionImage ? window.mCaptionImage->Height() : 0;
        rect.left += window.mFrameWidth;
        rect.right -= window.mFrameWidth;
        rect.bottom -= window.mFrameWidth;
        // Example: frame 2 and a 30-pixel caption image put the client top 32 pixels below the
        // window top.
        rect.top += window.mFrameWidth + imageHeight;
        return true;
    }
    case WM_NCHITTEST: {
        // Starts from the default hit test and remaps only the listed codes.
        LRESULT hit = DefWindowProc(hwnd, message, wParam, lParam);
        // The caption is drawn here: the default frame's buttons under it
        // and the band above the client area all move the window.
        if (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE || hit == HTBORDER) hit = HTCAPTION;
        *result = hit;
        return true;
    }
    case WM_NCPAINT:
        paintOwnCaption(window);
        return true;
    case WM_NCACTIVATE:
        paintOwnCaption(window);
        *result = 1;
        return true;
    case WM_NCMOUSEMOVE:
    case WM_NCMOUSELEAVE:
        // Leaving the area always draws the unhovered image; the default handling still runs.
        drawCloseButton(window, message == WM_NCMOUSEMOVE && InsideCloseButton(window, lParam));
        return false;
    case WM_NCLBUTTONDOWN:
        if (!InsideCloseButton(window, lParam)) return false;
        if (window.mHideOnClose) {
            HideOnClose(window);
        } else {
            // Default processing of WM_CLOSE closes the window.
            DefWindowProc(hwnd, WM_CLOSE, 0, 0);
        }
        return true;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before comparing.
        if ((wParam & 0xFFF0) == SC_RESTORE) {
            Trace(u"[MC] webpage restored, clear blur");
            if (window.mOwner != nullptr) SendMessage(window.mOwner, WM_MC_CLEARBLUR, 0, 0);
        }
        return false;
    case WM_MC_NEWMSG:
        // The owner is only told of a new message when this page is not already in front and
        // visible.
        if (GetForegroundWindow() == hwnd && IsWindowVisible(hwnd)) {
            Trace(u"[MC] webpage got new msg, but window foreground");
        } else {
            Trace(u"[MC] webpage got new msg");
            if (window.mOwner != nullptr) SendMessage(window.mOwner, WM_MC_NEWMSG, 0, 0);
        }
        // A hidden page comes back minimised so that the task bar shows it,
        // marked until the player looks at it.
        if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWMINIMIZED);
        FlashWindow(hwnd, true);
        return true;
    case WM_MC_GSNAME: {
        // wParam carries the name's characters; the owner gets the same pointer with lParam 1.
        const auto* name = reinterpret_cast<const char16_t*>(wParam);
        String text = String(name) + window.mTitleSuffix;
        SetWindowText(hwnd, text.Text());
        if (window.mOwner != nullptr) SendMessage(window.mOwner, WM_MC_GSNAME, wParam, 1);
        paintOwnCaption(window);
        return true;
    }
    case WM_MC_WEBLOG: {
        const auto* text = reinterpret_cast<const char16_t*>(wParam);
        // A null text is logged as empty.
        Trace(u"[MC] WEB 0x%x LOG: %ls", Hex(window.mSite.get()), text != nullptr ? text : u"");
        return false;
    }
    default:
        return false;
    }
}

} // namespace kavex
