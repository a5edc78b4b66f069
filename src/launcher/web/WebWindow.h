// Browser windows: one hosted web page per window of class "Kavex3D Web Window".
//
// The window hosts a view of the web engine (WebEngineHost.h) through its
// site, turns the view's navigation events into window messages sent to
// itself (WM_USER + event id: 1274, 1276, 1283, 1295, 1314), keeps the
// page's load flags, decides when to show itself and answers the page's
// `window.external` calls (WebSite.h). The IM window (type 3) and the video
// window (type 4) float freely and draw their own caption with a close button
// (WebCaption.cpp).
//
// A page starts hidden and shows itself once the system wants it shown
// (`mShown`) and it has started its scripts (`mPageDone`) or completed its
// document (`mReady`); a new navigation after `mReady` clears both.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/String.h"
#include "ui/Canvas.h"
#include "ui/WebEngine.h"
#include "ui/WinTypes.h"

namespace kavex {

class WebSite;

inline constexpr const char16_t* _WEB_WINDOW_CLASS = u"Kavex3D Web Window";

// The view's events arrive as these messages (WM_USER + event id).
inline constexpr ui::UINT _WM_WEB_NAVIGATION_STARTS = ui::WM_USER + ui::UINT(ui::_WEB_NAVIGATION_STARTS);       // 1274
inline constexpr ui::UINT _WM_WEB_NAVIGATION_COMMITTED = ui::WM_USER + ui::UINT(ui::_WEB_NAVIGATION_COMMITTED); // 1276
inline constexpr ui::UINT _WM_WEB_DOCUMENT_COMPLETE = ui::WM_USER + ui::UINT(ui::_WEB_DOCUMENT_COMPLETE);       // 1283
inline constexpr ui::UINT _WM_WEB_NAVIGATION_ERROR = ui::WM_USER + ui::UINT(ui::_WEB_NAVIGATION_ERROR);         // 1295
inline constexpr ui::UINT _WM_WEB_SCRIPTS_START = ui::WM_USER + ui::UINT(ui::_WEB_SCRIPTS_START);               // 1314

// Results of `navigate`.
inline constexpr int32_t _NAVIGATE_OK = 0;
inline constexpr int32_t _NAVIGATE_NO_SITE = -1;
inline constexpr int32_t _NAVIGATE_NO_BROWSER = -5;
inline constexpr int32_t _NAVIGATE_NO_MEMORY = -6;

struct WebWindow {
    static constexpr int32_t _TYPE_CHILD = 0;   // a child page of the owner
    static constexpr int32_t _TYPE_TOOL = 1;    // a captioned tool window inside the owner
    static constexpr int32_t _TYPE_POPUP = 2;   // a pop-up over a frame window (the login page)
    static constexpr int32_t _TYPE_IM = 3;      // the IM window, own caption
    static constexpr int32_t _TYPE_VIDEO = 4;   // the video window, own caption, kept inside the owner

    using Hook = std::function<void(WebWindow&)>;

    ui::HWND mHwnd = nullptr;
    // Null when the engine could not make a view: the window then exists
    // without a page.
    std::unique_ptr<WebSite> mSite;
    // The view that takes the page's keyboard input (null without a site).
    ui::IWebView* mActiveObject = nullptr;
    int32_t mType = _TYPE_CHILD;
    ui::HWND mOwner = nullptr;
    bool mHideOnClose = false;
    bool mTopmost = false;
    // Placement given at creation; for the video window x and y then hold
    // the offset from the owner's top-left corner.
    int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    // Where the login stage shows this page: the type and place the script
    // gave it over its frame window. A page made anew for the same role (a
    // reload on a fresh browser) inherits it, so that wherever the page was
    // meanwhile, it goes back to the same place.
    struct LoginPlace {
        bool mSet = false;
        int32_t mType = _TYPE_CHILD;
        int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    };
    LoginPlace mLoginPlace;
    bool mReady = false;
    bool mPageDone = false;
    bool mShown = false;
    bool mShowWhenStarted = false;
    // The address that could not be reached and the pause before the next
    // try (UnreachablePage.h); empty and 0 while the page loads fine.
    String mRetryUrl;
    uint32_t mRetryPauseMs = 0;
    Hook mOnRenavigate;
    Hook mOnNavigated;
    Hook mOnReady;

    // Own caption (types 3 and 4).
    int32_t mFrameWidth = 0;
    uint32_t mBorderColor = 0xA9D6DB;
    uint32_t mTitleColor = 0xFFFFFF;
    String mTitleFont = u"\u5e7c\u5706"; // 幼圆
    String mTitleSuffix;
    std::unique_ptr<ui::Image> mCaptionImage;
    int32_t mCloseTop = 0, mCloseRight = 0;
    std::unique_ptr<ui::Image> mCloseImage, mCloseHoverImage;
    int32_t mCloseX1 = 0, mCloseY1 = 0, mCloseX2 = 0, mCloseY2 = 0;

    WebWindow();
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;
};

// Creates the window hidden (see the type table in WebWindow.cpp) with its
// site and view; false only when the window itself cannot be created.
bool createWebWindow(WebWindow& window, int32_t type, ui::HWND owner, int32_t x, int32_t y, int32_t width,
                     int32_t height);
int32_t navigate(WebWindow& window, const String& url);
// The address shown now, at most 1024 characters; empty without a site.
String locationUrl(const WebWindow& window);
bool isDocumentComplete(const WebWindow& window);
void reload(WebWindow& window);
// Sets one site flag: 's' scroll bars, 'a' plug-ins, 'm' script dialogs,
// 'c' context menu; other letters are ignored.
void setSiteFlag(WebWindow& window, char16_t letter, bool value);
// The colour the page shows before it paints (0xRRGGBB).
void setPageBackground(WebWindow& window, uint32_t rgb);
// Releases the view and the site and destroys the window; the record can be reused.
void destroyWebWindow(WebWindow& window);

// The web window record of a window handle, or null.
WebWindow* webWindowFromHandle(ui::HWND hwnd);

// For a WM_KEYDOWN inside a web window: true when the key is one the host
// keeps from the browser's own accelerators (Backspace, Left, Right), so
// that it never navigates back; the message is still dispatched to the page.
bool translateAccelerator(const ui::MSG& message);
// The message pump's key filter: runs translateAccelerator and lets the
// message go on as usual.
bool webPageKeyFilter(const ui::MSG& message);

// The `name`/`value` pairs of the elements with this tag name in the page's
// document and its frames.
std::vector<std::pair<String, String>> collectElementPairs(WebWindow& window, const String& tagName);
// The pairing rules on elements already read (see ElementPairs.cpp).
std::vector<std::pair<String, String>> pairElements(const std::vector<ui::WebElement>& elements);

// The show line of every show and hide of a page:
// "[MC] Show|Hide page 0x.. in window 0x.., pagedone %d, ready %d, force %d".
void logPageShowLine(const WebWindow& window, bool show, bool force);
// Sets `mShown` and shows the window when the page is done or ready (hides it otherwise).
void showWebPage(WebWindow& window);
// Clears `mShown` and hides the window (with the hide line).
void hideWebPage(WebWindow& window);

} // namespace kavex
