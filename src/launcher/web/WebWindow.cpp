/*
 * Creates and drives the web host's browser windows. Each WebWindow record gets a native window in
 * one of five styles, a WebSite holding the engine's view, and a window procedure that finds the
 * record through the window's user data. The site's events arrive as window messages and set
 * mPageDone and mReady, which decide whether a window asked to show (mShown) actually appears, and
 * they fire the record's navigation hooks. IM and video windows pass their other messages to the
 * own-caption handler. destroyWebWindow and WM_NCDESTROY each cut the link between record and
 * window, whichever comes first.
 */
#include "launcher/web/WebWindow.h"

#include "common/Log.h"
#include "launcher/web/WebCaption.h"
#include "launcher/web/UnreachablePage.h"
#include "launcher/web/WebEngineHost.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/web/WebSite.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

struct TypeStyle {
    uint32_t style;
    uint32_t exStyle;
    bool childOfOwner;  // the owner is the parent window
    bool ownerRelative; // (x, y) counts from the owner's top-left corner on screen
};

// Index = window type. An overlapped top-level window always has a caption
// band (the own caption is drawn over it), as the classic window model gives it.
constexpr TypeStyle _TYPE_STYLES[] = {
    {WS_CHILD | WS_VISIBLE, 0, true, false},
    {WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_TOOLWINDOW, true, false},
    {WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, false, true},
    {WS_OVERLAPPED | WS_CAPTION, 0, false, false},
    {WS_OVERLAPPED | WS_CAPTION, WS_EX_TOOLWINDOW, false, true},
};

// Keeps only the low 32 bits of a pointer, for the %x fields of log lines.
uint32_t Hex(const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); }

// Fits the view to the whole client area. It does nothing while the window has no site.
void SizeView(WebWindow& window) {
    if (!window.mSite) return;
    RECT client;
    GetClientRect(window.mHwnd, &client);
    window.mSite->View()->SetPlacement(window.mHwnd, client);
}

// Shows the window when the page is done or ready, hides it otherwise, and
// gives a pop-up's owner the focus back.
void ShowIfLoaded(WebWindow& window) {
    // mShown records the wish to show even when the page is not loaded yet. A later
    // document-complete or scripts-start event sees mShown with the window hidden and shows it
    // then.
    window.mShown = true;
    ShowWindow(window.mHwnd, (window.mPageDone || window.mReady) ? SW_SHOW : SW_HIDE);
    if (window.mType == WebWindow::_TYPE_POPUP && window.mOwner != nullptr && IsWindowVisible(window.mOwner)) {
        SetFocus(window.mOwner);
    }
}

// The lParam of these messages is the WebEvent the site sends synchronously, so it is valid only
// during this call.
LRESULT HandleEvent(WebWindow& window, UINT message, LPARAM lParam) {
    WebSite* site = window.mSite.get();
    switch (message) {
    case _WM_WEB_NAVIGATION_STARTS:
        // Only a page that was already ready is reset, so the first navigation of a new window
        // runs no renavigation hook.
        if (window.mReady) {
            window.mReady = false;
            window.mPageDone = false;
            if (window.mOnRenavigate) window.mOnRenavigate(window);
        }
        return 0;
    case _WM_WEB_NAVIGATION_COMMITTED:
        if (window.mOnNavigated) window.mOnNavigated(window);
        return 0;
    case _WM_WEB_DOCUMENT_COMPLETE: {
        const bool complete = site->View()->IsDocumentComplete();
        // The !mReady test makes mOnReady fire once per navigation cycle. NAVIGATION_STARTS clears
        // mReady again before the next one.
        if (!window.mReady) {
            // `mReady` records the completed document for every page; only
            // the hook depends on the page having one.
            if (window.mOnReady && complete) window.mOnReady(window);
            window.mReady = true;
        }
        // A completed document ends any pending retries for an unreachable address.
        forgetUnreachablePage(window);
        if (window.mShown && !IsWindowVisible(window.mHwnd)) {
            Trace(u"[MC] Page 0x%x ready in window 0x%x, doc ready %d", Hex(site), Hex(window.mHwnd),
                  complete ? 1 : 0);
            logPageShowLine(window, true, false);
            ShowIfLoaded(window);
        }
        return 0;
    }
    case _WM_WEB_NAVIGATION_ERROR: {
        // Without an event pointer only the trace is written and no unreachable handling starts.
        const auto* event = reinterpret_cast<const WebEvent*>(lParam);
        Trace(u"[MC] Page 0x%x visit error, pagedone %d, ready %d", Hex(site), window.mPageDone ? 1 : 0,
              window.mReady ? 1 : 0);
        if (event != nullptr) {
            Trace(u"[MC] Page 0x%x error status %d", Hex(site), event->status);
            onPageUnreachable(window, event->url, event->status);
        }
        return 0;
    }
    case _WM_WEB_SCRIPTS_START:
        // Unless the window asked for it, scripts starting do not count as done, and the page
        // waits for its document to complete.
        if (!window.mShowWhenStarted) {
            Trace(u"[MC] Start to load page, but not shown");
            return 0;
        }
        window.mPageDone = true;
        if (window.mShown && !IsWindowVisible(window.mHwnd)) {
            Trace(u"[MC] Page 0x%x done in window 0x%x, show is %d", Hex(site), Hex(window.mHwnd),
                  window.mShown ? 1 : 0);
            logPageShowLine(window, true, false);
            ShowIfLoaded(window);
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT WebWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The record pointer is set only after CreateWindowEx returns (createWebWindow). Until then,
    // and for a record without a site, every message takes default handling.
    auto* window = reinterpret_cast<WebWindow*>(GetUserData(hwnd));
    if (window != nullptr && message == WM_NCDESTROY) {
        // Destroyed from outside (a closed video window): the record lets go
        // of its view and must not point at the window any more.
        SetUserData(hwnd, 0);
        window->mActiveObject = nullptr;
        window->mSite.reset();
        window->mHwnd = nullptr;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    if (window == nullptr || !window->mSite) return DefWindowProc(hwnd, message, wParam, lParam);

    switch (message) {
    case WM_SIZE:
        SizeView(*window);
        // Breaks instead of returning, so the own-caption handler and the default procedure still
        // see the resize.
        break;
    case WM_PAINT: {
        RECT area;
        // Only validates the area; the window itself paints nothing.
        BeginPaint(hwnd, &area);
        EndPaint(hwnd);
        return 0;
    }
    case WM_TIMER:
        if (wParam == _UNREACHABLE_RETRY_TIMER) {
            retryUnreachablePage(*window);
            return 0;
        }
        break;
    case WM_MOUSEACTIVATE:
        // Clicking a pop-up hands the focus to its visible owner, the same as ShowIfLoaded does.
        if (window->mType == WebWindow::_TYPE_POPUP && window->mOwner != nullptr && IsWindowVisible(window->mOwner)) {
            SetFocus(window->mOwner);
        } else {
            SetFocus(hwnd);
        }
        break;
    case _WM_WEB_NAVIGATION_STARTS:
    case _WM_WEB_NAVIGATION_COMMITTED:
    case _WM_WEB_DOCUMENT_COMPLETE:
    case _WM_WEB_NAVIGATION_ERROR:
    case _WM_WEB_SCRIPTS_START:
        return HandleEvent(*window, message, lParam);
    case WM_ERASEBKGND:
    case WM_MOUSEWHEEL:
        // Returning 0 keeps the background unerased and keeps the wheel from the default handling.
        return 0;
    default:
        break;
    }

    if (window->mType == WebWindow::_TYPE_IM || window->mType == WebWindow::_TYPE_VIDEO) {
        LRESULT result = 0;
        if (handleOwnCaptionMessage(*window, message, wParam, lParam, &result)) return result;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // A page window that is not IM or video never closes itself: WM_CLOSE goes to its owner and
    // the window stays as it is.
    if (message == WM_CLOSE && window->mOwner != nullptr) {
        SendMessage(window->mOwner, WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

WebWindow::WebWindow() = default;
// After this the window's user data would point at freed memory; destroyWebWindow clears it first.
WebWindow::~WebWindow() {
    // A record must not outlive its window's pointer to it.
    if (mHwnd != nullptr) destroyWebWindow(*this);
}

void logPageShowLine(const WebWindow& window, bool show, bool force) {
    Trace(u"[MC] %ls page 0x%x in window 0x%x, pagedone %d, ready %d, force %d", show ? u"Show" : u"Hide",
          Hex(window.mSite.get()), Hex(window.mHwnd), window.mPageDone ? 1 : 0, window.mReady ? 1 : 0,
          force ? 1 : 0);
}

void showWebPage(WebWindow& window) {
    logPageShowLine(window, true, false);
    window.mShown = true;
    // Unlike ShowIfLoaded, this leaves the focus alone.
    ShowWindow(window.mHwnd, (window.mPageDone || window.mReady) ? SW_SHOW : SW_HIDE);
}

void hideWebPage(WebWindow& window) {
    logPageShowLine(window, false, false);
    // Clearing mShown keeps later ready or done events from showing the page again.
    window.mShown = false;
    ShowWindow(window.mHwnd, SW_HIDE);
}

bool createWebWindow(WebWindow& window, int32_t type, HWND owner, int32_t x, int32_t y, int32_t width,
                     int32_t height) {
    // The check must come before _TYPE_STYLES is indexed by type.
    if (type < WebWindow::_TYPE_CHILD || type > WebWindow::_TYPE_VIDEO) {
        Failure(u"[MC] Unknown web window type %d", type);
        return false;
    }
    // Calling this again on a record replaces its old window and view.
    if (window.mHwnd != nullptr) destroyWebWindow(window);
    RegisterClass(_WEB_WINDOW_CLASS, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, &WebWindowProc);

    const TypeStyle& style = _TYPE_STYLES[type];
    window.mType = type;
    window.mOwner = owner;
    window.mX = x;
    window.mY = y;
    window.mWidth = width;
    window.mHeight = height;
    window.mFrameWidth = GetSystemMetrics(SM_CXDLGFRAME);
    int32_t left = x, top = y;
    // For example, an owner whose window rectangle starts at (100, 50), with x = 10 and y = 20,
    // places the window at (110, 70) on screen.
    if (style.ownerRelative && owner != nullptr) {
        RECT ownerRect;
        GetWindowRect(owner, &ownerRect);
        left += ownerRect.left;
        top += ownerRect.top;
    }
    window.mHwnd = CreateWindowEx(style.exStyle, _WEB_WINDOW_CLASS, u"", style.style, left, top, width, height,
                                  style.childOfOwner ? owner : nullptr);
    if (window.mHwnd == nullptr) {
        Failure(u"[MC] Failed to create web window of type %d", type);
        return false;
    }

    RECT client;
    GetClientRect(window.mHwnd, &client);
    // If no view is made, the window is still kept and true is returned. Later calls find no mSite
    // and do nothing, and the procedure gives such a window default handling only.
    if (std::unique_ptr<IWebView> view = createWebView(window.mHwnd, client)) {
        view->SetVisible(true);
        window.mSite = std::make_unique<WebSite>(window.mHwnd, std::move(view));
        window.mActiveObject = window.mSite->View();
        setPageBackground(window, webHostSettings().mPageBackground);
    }
    if (!window.mSite) Failure(u"[MC] No browser in web window 0x%x", Hex(window.mHwnd));
    // Set only after creation, so the messages sent during CreateWindowEx reach DefWindowProc.
    SetUserData(window.mHwnd, reinterpret_cast<intptr_t>(&window));
    if (window.mSite && (type == WebWindow::_TYPE_IM || type == WebWindow::_TYPE_VIDEO)) {
        // The frame was computed before the record existed; the own caption's
        // frame takes over now.
        SetWindowPos(window.mHwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }

    // The IM window is left as created with mShown unset, so ready events do not show it until
    // showWebPage does.
    if (type != WebWindow::_TYPE_IM) {
        logPageShowLine(window, true, false);
        window.mShown = true;
        ShowWindow(window.mHwnd, (window.mPageDone || window.mReady) ? SW_SHOW : SW_HIDE);
    }
    return true;
}

int32_t navigate(WebWindow& window, const String& url) {
    if (!window.mSite) return _NAVIGATE_NO_SITE;
    // A new address ends the retries of one that could not be reached; the
    // same address (a retry) keeps its growing pause.
    if (url == window.mRetryUrl) {
        KillTimer(window.mHwnd, _UNREACHABLE_RETRY_TIMER);
    } else {
        forgetUnreachablePage(window);
    }
    const int32_t result = window.mSite->View()->Navigate(url);
    // Any navigation result other than _NAVIGATE_DONE is reported as _NAVIGATE_NO_BROWSER.
    return result == _NAVIGATE_DONE ? _NAVIGATE_OK : _NAVIGATE_NO_BROWSER;
}

String locationUrl(const WebWindow& window) {
    if (!window.mSite) return String();
    String url = window.mSite->View()->LocationUrl();
    // The URL is cut to its first 1024 characters; for example, a 1500-character URL comes back as
    // 1024.
    if (url.Length() > 1024) url = url.Sub(0, 1024);
    return url;
}

bool isDocumentComplete(const WebWindow& window) {
    return window.mSite && window.mSite->View()->IsDocumentComplete();
}

void reload(WebWindow& window) {
    // The engine's reload replaces the running navigation by itself; a stop
    // right after it would abandon the reload.
    if (window.mSite) window.mSite->View()->Reload();
}

void setSiteFlag(WebWindow& window, char16_t letter, bool value) {
    if (!window.mSite) return;
    switch (letter) {
    case _SITE_SCROLL_BARS:
    case _SITE_PLUGINS:
    case _SITE_SCRIPT_DIALOGS:
    case _SITE_CONTEXT_MENU:
        // The letter is cast straight to WebSiteFlag, so only the four letters listed reach the
        // site; any other letter is ignored.
        window.mSite->SetFlag(WebSiteFlag(letter), value);
        break;
    default:
        break;
    }
}

void setPageBackground(WebWindow& window, uint32_t rgb) {
    // Keeps the low 24 bits: for example, 0xFF202020 becomes 0x202020.
    if (window.mSite) window.mSite->View()->SetBackgroundColor(rgb & 0xFFFFFFu);
}

void destroyWebWindow(WebWindow& window) {
    // The view goes before its window.
    window.mActiveObject = nullptr;
    window.mSite.reset();
    if (window.mHwnd != nullptr && IsWindow(window.mHwnd)) {
        // The user data is cleared before DestroyWindow, so the procedure's WM_NCDESTROY branch
        // finds no record and leaves this one alone. The IsWindow test lets this run again after
        // the window was destroyed from outside.
        SetUserData(window.mHwnd, 0);
        DestroyWindow(window.mHwnd);
    }
    window.mHwnd = nullptr;
}

WebWindow* webWindowFromHandle(HWND hwnd) {
    // The class check keeps this from reading another window class's user data as a WebWindow.
    if (hwnd == nullptr || !IsWindow(hwnd) || !(GetClassName(hwnd) == _WEB_WINDOW_CLASS)) return nullptr;
    return reinterpret_cast<WebWindow*>(GetUserData(hwnd));
}

bool translateAccelerator(const MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    WebWindow* window = nullptr;
    // Walks up the parent chain from the window with the key focus to the nearest web window,
    // because the key may arrive at one of the view's inner windows.
    for (HWND hwnd = message.hwnd; hwnd != nullptr; hwnd = GetParent(hwnd)) {
        if (GetClassName(hwnd) == _WEB_WINDOW_CLASS) {
            window = webWindowFromHandle(hwnd);
            break;
        }
    }
    // A true result means the key is kept away from the page's default handling.
    if (window == nullptr || window->mActiveObject == nullptr) return false;
    // Backspace would go back in the history and Left and Right would
    // scroll the page away from the game; the page's own fields still get them.
    return message.wParam == VK_BACK || message.wParam == VK_LEFT || message.wParam == VK_RIGHT;
}

bool webPageKeyFilter(const MSG& message) {
    translateAccelerator(message);
    return false;
}

} // namespace kavex
