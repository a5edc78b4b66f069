/*
 * Keeps the launcher's web pages: a list of pages tagged with ids (id -1 is the main page, where
 * login and game navigation happen) plus two floating windows, IM and video, owned separately.
 * Navigation of the main page drives the game stages: loginNavigationRule, installed as the page's
 * navigated hook, detects the game URL among the quiet URLs and ends the message loop, while
 * switchLocation moves the main page elsewhere, optionally in a freshly created browser. The exit
 * and prompt questions also pass through here, sharing the pending confirmation and run state with
 * the host message handler. Main-window size, move and activation messages are forwarded to keep
 * pages, the render window and the video window in step.
 */
#include "launcher/web/PageManager.h"

#include "common/Log.h"
#include "launcher/web/WebHostLink.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/MainWindow.h"
#include "launcher/windows/SkinPictures.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

constexpr uint32_t _NO_HOT_KEY = 512;

// Ready hook of the login pages: once the page is ready the main window stops drawing its logo.
void ClearLogo(WebWindow&) {
    if (MainWindow* main = currentMainWindow()) main->mShowLogo = false;
}

// A look no script described leaves the window's own caption colours and
// face; a described one gives its colours, 0 included, and its face once
// it names one.
void ApplyFloatingLook(WebWindow& page, const FloatingPageLook& look) {
    if (look.mDescribed) {
        // Only the low 24 colour bits are kept; any higher byte is discarded, so 0x12345678
        // becomes 0x345678.
        page.mBorderColor = look.mBorderColor & 0xFFFFFFu;
        page.mTitleColor = look.mTitleColor & 0xFFFFFFu;
    }
    if (!look.mTitleFont.IsEmpty()) page.mTitleFont = look.mTitleFont;
    page.mTitleSuffix = look.mTitleSuffix;
    page.mCaptionImage = loadSkinPicture(look.mCaptionImage);
    page.mCloseImage = loadSkinPicture(look.mCloseImage);
    page.mCloseHoverImage = loadSkinPicture(look.mCloseHoverImage);
    page.mCloseTop = look.mCloseTop;
    page.mCloseRight = look.mCloseRight;
    // The caption picture changes the frame.
    SetWindowPos(page.mHwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// True only when the pointer is set and its window handle still names a live window; a window
// destroyed elsewhere therefore reads as absent.
bool Alive(const std::unique_ptr<WebWindow>& window) {
    return window && window->mHwnd != nullptr && IsWindow(window->mHwnd);
}

} // namespace

PageManager& pageManager() {
    static PageManager manager;
    return manager;
}

// Null when there is no main window record, no handle yet, or the window has been destroyed.
HWND mainWindowHandle() {
    MainWindow* main = currentMainWindow();
    return main != nullptr && main->mHwnd != nullptr && IsWindow(main->mHwnd) ? main->mHwnd : nullptr;
}

// Follows the first child down at most 64 levels, so focus lands on the innermost window of a
// browser, which receives keyboard input; a window without children is returned unchanged.
HWND deepestFirstChild(HWND hwnd) {
    for (int depth = 0; hwnd != nullptr && depth < 64; ++depth) {
        std::vector<HWND> children = GetChildren(hwnd);
        if (children.empty()) break;
        hwnd = children.front();
    }
    return hwnd;
}

// Floating windows first, then the pages; both release their windows through destroyWebWindow.
PageManager::~PageManager() {
    destroyFloatingWindows();
    destroyAllPages();
}

// Every page created here is appended with the main page id; on failure the window object is
// simply discarded and null returned.
WebWindow* PageManager::CreatePage(int32_t type, HWND owner, int32_t x, int32_t y, int32_t width, int32_t height) {
    auto page = std::make_unique<WebWindow>();
    if (!createWebWindow(*page, type, owner, x, y, width, height)) return nullptr;
    return markMainPage(std::move(page));
}

void PageManager::setLoginPageHooks(WebWindow& page) {
    // Both hooks capture this manager, so they rely on it outliving the page.
    page.mOnRenavigate = [this](WebWindow& window) { hideOnRenavigate(window); };
    page.mOnNavigated = [this](WebWindow& window) { loginNavigationRule(window); };
    page.mOnReady = &ClearLogo;
    // Scroll bars follow the script setting; plugins, script dialogs and the context menu are
    // turned off on every login page.
    setSiteFlag(page, _SITE_SCROLL_BARS, webHostSettings().mEnableScrollBar);
    setSiteFlag(page, _SITE_PLUGINS, false);
    setSiteFlag(page, _SITE_SCRIPT_DIALOGS, false);
    setSiteFlag(page, _SITE_CONTEXT_MENU, false);
}

// Fails with null when the frame slot is empty or has no window.
WebWindow* PageManager::addLoginPage(int32_t x, int32_t y, int32_t width, int32_t height, const String& url,
                                     int32_t type, bool showWhenStarted, int32_t frameId) {
    FrameWindow* frame = frameWindowTable().Get(frameId);
    if (frame == nullptr || frame->mHwnd == nullptr) return nullptr;
    webHostServices().SetMode(_MODE_FRAME_PAGES);
    WebWindow* page = CreatePage(type, frame->mHwnd, x, y, width, height);
    if (page == nullptr) return nullptr;
    if (type == WebWindow::_TYPE_POPUP) {
        frame->mAttachedWindow = page->mHwnd;
        // A zero pair keeps the offset or size stored earlier in the frame, so (0, 0) means keep
        // the old value rather than place at the origin.
        if (x != 0 || y != 0) {
            frame->mAttachedX = x;
            frame->mAttachedY = y;
        }
        if (width != 0 || height != 0) {
            frame->mAttachedWidth = width;
            frame->mAttachedHeight = height;
        }
    }
    // Kept so a restarted browser can carry the original placement over.
    page->mLoginPlace = WebWindow::LoginPlace{true, type, x, y, width, height};
    setLoginPageHooks(*page);
    Trace(u"[MC] Add page at: %ls", url.Text());
    // The page stays hidden until navigation shows it; the URL is not loaded here but handed to
    // SetStartPageUrl.
    hideWebPage(*page);
    followAttached(frame, false);
    page->mShowWhenStarted = showWhenStarted;
    webHostServices().SetStartPageUrl(url);
    return page;
}

// Retags an existing entry as the main page; a pointer not in the list leaves everything
// unchanged, and other entries keep their ids.
void PageManager::markMainPage(WebWindow* page) {
    for (Entry& entry : mPages) {
        if (entry.mPage.get() == page) {
            entry.mId = _MAIN_PAGE_ID;
            return;
        }
    }
}

WebWindow* PageManager::markMainPage(std::unique_ptr<WebWindow> page) {
    WebWindow* raw = page.get();
    mPages.push_back(Entry{_MAIN_PAGE_ID, std::move(page)});
    return raw;
}

// With several entries tagged -1, the earliest one in the list is taken.
WebWindow* PageManager::mainPage() const {
    for (const Entry& entry : mPages) {
        if (entry.mId == _MAIN_PAGE_ID) return entry.mPage.get();
    }
    return nullptr;
}

// Shows the page with the given id and hides every other page, so at most one id is visible; when
// several entries share the id, all are shown and the last is returned.
WebWindow* PageManager::showPage(HWND mainWindow, int32_t id, const String& url, const WebWindow::Hook& onReady,
                                 bool create) {
    WebWindow* found = nullptr;
    for (Entry& entry : mPages) {
        WebWindow& page = *entry.mPage;
        if (entry.mId == id) {
            Trace(u"[MC] Show web page id %d", id);
            showWebPage(page);
            SetFocus(deepestFirstChild(page.mHwnd));
            found = &page;
        } else {
            Trace(u"[MC] Hide web page id %d", entry.mId);
            hideWebPage(page);
        }
    }
    if (found != nullptr) return found;
    // Creation needs both the request and a main window to parent the new page.
    if (!create || mainWindow == nullptr) return nullptr;

    RECT client;
    GetClientRect(mainWindow, &client);
    auto page = std::make_unique<WebWindow>();
    // A new page fills the main window's client area from its origin.
    if (!createWebWindow(*page, WebWindow::_TYPE_CHILD, mainWindow, 0, 0, client.Width(), client.Height())) {
        return nullptr;
    }
    if (!url.IsEmpty()) {
        Trace(u"[MC] Show web page at: %ls", url.Text());
        navigate(*page, url);
    }
    // The logo appears only when the page belongs to the current main window; a ready hook such as
    // ClearLogo can take it away again.
    if (MainWindow* main = currentMainWindow(); main != nullptr && main->mHwnd == mainWindow) main->mShowLogo = true;
    showWebPage(*page);
    page->mOnReady = onReady;
    SetFocus(deepestFirstChild(page->mHwnd));
    WebWindow* raw = page.get();
    mPages.push_back(Entry{id, std::move(page)});
    return raw;
}

void PageManager::resizePages(int32_t width, int32_t height) {
    // Every page, whatever its type, is moved to the origin and given the full size.
    for (Entry& entry : mPages) MoveWindow(entry.mPage->mHwnd, 0, 0, width, height, true);
}

void PageManager::removePage(HWND hwnd) {
    // The index advances only when nothing was erased, so every entry with that handle is removed,
    // duplicates included.
    for (size_t i = 0; i < mPages.size();) {
        if (mPages[i].mPage->mHwnd == hwnd) {
            std::unique_ptr<WebWindow> page = std::move(mPages[i].mPage);
            mPages.erase(mPages.begin() + ptrdiff_t(i));
            // The game pointer is cleared before the window is destroyed, so it never points at a
            // freed page.
            if (mGamePage == page.get()) mGamePage = nullptr;
            destroyWebWindow(*page);
        } else {
            ++i;
        }
    }
}

void PageManager::destroyAllPages() {
    // The list is emptied before any window is destroyed, so lookups during destruction find no
    // page that is being torn down.
    std::vector<Entry> pages = std::move(mPages);
    mPages.clear();
    mGamePage = nullptr;
    for (Entry& entry : pages) destroyWebWindow(*entry.mPage);
}

void PageManager::takeSkinColour(uint32_t frameColour) {
    WebHostSettings& settings = webHostSettings();
    const uint32_t frame = frameColour & 0xFFFFFFu;
    // White counts as no colour and gives the default background; 0x12FFFFFF masks to 0xFFFFFF and
    // so also gives the default.
    settings.mPageBackground = frame != 0xFFFFFFu ? frame : _DEFAULT_PAGE_BACKGROUND;
    for (const Entry& entry : mPages) setPageBackground(*entry.mPage, settings.mPageBackground);
}

void PageManager::reloadVisiblePage() {
    for (Entry& entry : mPages) {
        // Only the first visible page in list order is reloaded.
        if (entry.mPage->mHwnd != nullptr && IsWindowVisible(entry.mPage->mHwnd)) {
            reload(*entry.mPage);
            return;
        }
    }
}

bool PageManager::IsQuiet(const String& url) const {
    for (const String& quiet : webHostSettings().mQuietUrls) {
        // A substring match anywhere in the URL; empty entries are skipped because they would
        // match everything.
        if (!quiet.IsEmpty() && url.IndexOf(quiet.Text()) >= 0) return true;
    }
    return false;
}

bool PageManager::StartsWithFrameUrl(const String& url) const {
    for (const String& frameUrl : webHostSettings().mFrameUrls) {
        if (url.StartsWith(frameUrl.Text())) return true;
    }
    return false;
}

void PageManager::hideOnRenavigate(WebWindow& page) {
    // The game page is exempt: it was hidden on purpose when the game URL was found, and this hook
    // would hide it again.
    if (&page == mGamePage) return;
    Trace(u"[MC] Onload called: %ls", locationUrl(page).Text());
    hideWebPage(page);
}

// Navigated hook of the login pages; a quiet URL here is treated as the game URL.
void PageManager::loginNavigationRule(WebWindow& page) {
    WebHostSettings& settings = webHostSettings();
    IWebHostServices& services = webHostServices();
    FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME);
    if (launcher != nullptr && launcher->mAttachedWindow != nullptr && launcher->mHwnd != nullptr &&
        IsWindowVisible(launcher->mHwnd)) {
        // The launcher frame, if visible with an attached page, repositions that page after every
        // navigation.
        followAttached(launcher, true);
        placeAttached(launcher);
    }
    const String url = locationUrl(page);
    if (url.IsEmpty()) return;
    Trace(u"[MC] Preload page at: %ls", url.Text());
    const bool quiet = IsQuiet(url);
    // Non-quiet pages are shown until the game URL has been found; after that every page stays as
    // it is.
    if (!quiet && !settings.mGameUrlFound) showWebPage(page);
    // The same URL twice in a row, for example after a reload, is processed only once.
    if (url == settings.mLastPageUrl) return;

    // Once the game parameters are taken, a quiet URL no longer resets the stage.
    if (quiet && services.GameStage() != _GAME_STAGE_PARAMETERS) {
        Trace(u"[MC] Found game url, %ls", url.Text());
        services.SetGameStage(_GAME_STAGE_URL_FOUND);
        services.TakeLoadingSizeFromUrl(url);
    }
    settings.mLastPageUrl = url;
    HWND main = mainWindowHandle();
    const bool mainHidden = main == nullptr || !IsWindowVisible(main);
    // The game page is taken only while the main window is hidden, in frame-page mode, for the
    // first quiet URL that is not itself a frame URL.
    if (mainHidden && services.Mode() == _MODE_FRAME_PAGES && !StartsWithFrameUrl(url) && !settings.mGameUrlFound &&
        quiet) {
        mGamePage = &page;
        hideWebPage(page);
        settings.mGameUrlFound = true;
        // Ends the current message loop with the page kept hidden as the game page.
        PostQuitMessage(0);
    }
}

void PageManager::switchLocation(const String& url, bool restart) {
    IWebHostServices& services = webHostServices();
    Trace(u"[MC] Switch location to: %ls, restart %d", url.Text(), restart ? 1 : 0);
    // Any wait for game parameters is abandoned before moving.
    services.ResetParameterWait();
    WebWindow* page = mainPage();
    // Without a main page there is nothing to navigate and the mode is left unchanged.
    if (page == nullptr) return;

    if (restart) {
        // A fresh browser in the same place: the old one may hold state the
        // new server must not see.
        HWND parent = GetParent(page->mHwnd);
        // A page with a parent is recreated as a child of that parent; otherwise it keeps its type
        // and owner.
        const int32_t type = parent != nullptr ? int32_t(WebWindow::_TYPE_CHILD) : page->mType;
        HWND owner = parent != nullptr ? parent : page->mOwner;
        RECT rect;
        GetWindowRect(page->mHwnd, &rect);
        POINT topLeft{rect.left, rect.top};
        if (parent != nullptr) {
            ScreenToClient(parent, &topLeft);
        } else if (owner != nullptr) {
            RECT ownerRect;
            GetWindowRect(owner, &ownerRect);
            // Stored as an offset from the owner's corner: a page at screen (300, 200) with an
            // owner at (100, 50) is recreated at (200, 150).
            topLeft = POINT{rect.left - ownerRect.left, rect.top - ownerRect.top};
        }
        const bool showWhenStarted = page->mShowWhenStarted;
        const WebWindow::LoginPlace loginPlace = page->mLoginPlace;
        // The old page is removed first so the new one is the only entry tagged as the main page.
        removePage(page->mHwnd);
        mGamePage = nullptr;
        page = CreatePage(type, owner, topLeft.x, topLeft.y, rect.Width(), rect.Height());
        if (page == nullptr) return;
        page->mShowWhenStarted = showWhenStarted;
        page->mLoginPlace = loginPlace;
        setLoginPageHooks(*page);
        if (type == WebWindow::_TYPE_POPUP) {
            FrameWindow* frame = frameWindowTable().FindByHandle(owner);
            // A popup login page is attached to the frame that owns it, as addLoginPage did for
            // the original.
            if (frame != nullptr) frame->mAttachedWindow = page->mHwnd;
        }
    }
    navigate(*page, url);

    // The mode follows the new URL: no frame URLs at all, or a URL outside them, means no
    // frame-page mode; a frame URL restarts the game stage and clears the refresh guard.
    if (webHostSettings().mFrameUrls.empty()) {
        services.SetMode(_MODE_NONE);
    } else if (StartsWithFrameUrl(url)) {
        services.SetMode(_MODE_FRAME_PAGES);
        Trace(u"[MC] Switching to frame url %ls", url.Text());
        services.SetGameStage(_GAME_STAGE_NONE);
        services.ClearRefreshGuard();
    } else {
        services.SetMode(_MODE_NONE);
    }
}

// True means the close may go ahead now; false means it must wait, either for the player's answer
// or because it was declined.
bool PageManager::confirmExit(HWND window, const String& url) {
    IWebHostServices& services = webHostServices();
    const WebHostSettings& settings = webHostSettings();
    const int32_t runState = services.RunState();
    if (runState == _RUN_LEAVE_AFTER_STAGE || runState == _RUN_LEAVE_NOW) return true;
    // A system question already open blocks a second one.
    if (runState == _RUN_SYSTEM_QUESTION_OPEN) return false;
    if (!url.IsEmpty()) {
        // With an exit address, the main page goes there instead of asking.
        switchLocation(url, false);
        return true;
    }
    if (frameWindowTable().Get(_PROMPT_FRAME) != nullptr) {
        // The prompt frame asks without blocking; the answer runs _PENDING_EXIT through
        // MSG_CONFIRM.
        showPromptWindow(_PROMPT_FRAME, 0, 0, true, String(), settings.mExitPrompt, _PENDING_EXIT);
        return false;
    }
    HWND owner = window;
    FrameWindow* launcher = frameWindowTable().Get(_LAUNCHER_FRAME);
    // A question for the launcher frame is owned by its attached page instead.
    if (launcher != nullptr && launcher->mHwnd == window) owner = launcher->mAttachedWindow;
    // Set before the modal box so a close arriving while it is open returns false above.
    services.SetRunState(_RUN_SYSTEM_QUESTION_OPEN);
    const int32_t answer =
        MessageBox(owner, settings.mExitPrompt.Text(), settings.mTitle.Text(), MB_ICONQUESTION | MB_YESNO);
    // Only an explicit No restores the running state; MessageBox returns 0 when it fails, which
    // falls through to leaving.
    if (answer == IDNO) {
        services.SetRunState(_RUN_RUNNING);
        return false;
    }
    // Yes, or a box that could not be shown: the user asked to close.
    services.SetRunState(_RUN_LEAVE_AFTER_STAGE);
    return true;
}

void PageManager::showPromptWindow(int32_t id, int32_t x, int32_t y, bool show, const String& title,
                                   const String& text, int32_t action) {
    FrameWindow* frame = frameWindowTable().Get(id);
    if (frame == nullptr || frame->mHwnd == nullptr) return;
    HWND hwnd = frame->mHwnd;
    // With show false, a visible window is hidden; a hidden one is still placed and shown below.
    if (IsWindowVisible(hwnd) && !show) {
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    RECT rect;
    GetWindowRect(hwnd, &rect);
    const int32_t width = rect.Width(), height = rect.Height();
    HWND main = mainWindowHandle();
    if (x == 0 && y == 0 && main != nullptr) {
        RECT mainRect;
        GetWindowRect(main, &mainRect);
        // (0, 0) means centre on the main window: a 300x200 prompt over an 800x600 main window at
        // (100, 100) lands at (350, 300).
        x = mainRect.left + (mainRect.Width() - width) / 2;
        y = mainRect.top + (mainRect.Height() - height) / 2;
    }
    MoveWindow(hwnd, x, y, width, height, true);
    if (id == _PROMPT_FRAME) {
        WebHostSettings& settings = webHostSettings();
        // A different action hides the window before its texts change; it is shown again at the
        // end.
        if (action != settings.mPendingConfirmation) ShowWindow(hwnd, SW_HIDE);
        settings.mPendingConfirmation = action;
        setLabelText(id, 0, title);
        setLabelText(id, 1, text);
        redrawFrame(frame);
    } else if (id == _BOSS_SETTINGS_FRAME) {
        IWebHostServices& services = webHostServices();
        setCheckBox(id, services.BossKeyEnabled());
        const uint32_t hotKey = services.BossHotKey();
        // A stored key of 0 is shown as _NO_HOT_KEY instead.
        setHotkey(id, hotKey != 0 ? hotKey : _NO_HOT_KEY);
    }
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetFocus(hwnd);
}

WebWindow* PageManager::imWindow() const { return Alive(mImWindow) ? mImWindow.get() : nullptr; }
WebWindow* PageManager::videoWindow() const { return Alive(mVideoWindow) ? mVideoWindow.get() : nullptr; }

// Destroyed before the pointers are reset, so the windows go before their records.
void PageManager::destroyFloatingWindows() {
    if (mImWindow) destroyWebWindow(*mImWindow);
    if (mVideoWindow) destroyWebWindow(*mVideoWindow);
    mImWindow.reset();
    mVideoWindow.reset();
}

bool PageManager::openVideoWindow(int32_t x, int32_t y, int32_t width, int32_t height, const String& title,
                                  const String& url, bool scrollBars) {
    // An empty address fails even when a video window already exists.
    if (url.IsEmpty()) return false;
    // A live video window is only brought forward: the new title, address, position and scroll
    // setting are not applied.
    if (WebWindow* video = videoWindow()) {
        logPageShowLine(*video, true, true);
        video->mShown = true;
        ShowWindow(video->mHwnd, SW_SHOW);
        ShowWindow(video->mHwnd, SW_RESTORE);
        SetForegroundWindow(video->mHwnd);
        return true;
    }
    HWND main = mainWindowHandle();
    mVideoWindow = std::make_unique<WebWindow>();
    WebWindow& video = *mVideoWindow;
    if (!createWebWindow(video, WebWindow::_TYPE_VIDEO, main, x, y, width, height)) {
        mVideoWindow.reset();
        return false;
    }
    FloatingPageLook look = webHostSettings().mVideoLook;
    // The video window takes the script look without its title suffix.
    look.mTitleSuffix = String();
    ApplyFloatingLook(video, look);
    setSiteFlag(video, _SITE_SCRIPT_DIALOGS, false);
    setSiteFlag(video, _SITE_CONTEXT_MENU, false);
    setSiteFlag(video, _SITE_SCROLL_BARS, scrollBars);
    SetWindowText(video.mHwnd, title.Text());
    navigate(video, url);
    SetWindowPos(video.mHwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Recorded so onMainWindowActivated changes the topmost state only when it differs.
    video.mTopmost = true;
    logPageShowLine(video, true, true);
    video.mShown = true;
    ShowWindow(video.mHwnd, SW_SHOW);
    if (main != nullptr) SetFocus(main);
    return true;
}

// Position order: a script position wins when either coordinate is non-zero, then just below the
// IM title bar item, then the top right of the primary monitor.
void PageManager::PlaceImWindow(int32_t* x, int32_t* y) const {
    const FloatingPageLook& look = webHostSettings().mImLook;
    if (look.mX != 0 || look.mY != 0) {
        *x = look.mX;
        *y = look.mY;
        return;
    }
    RECT item;
    if (webHostServices().TitleBarItemScreenRect(_CMD_IM, &item) && item.left >= 0 && item.bottom > 0) {
        *x = item.left;
        HWND main = mainWindowHandle();
        RECT mainRect;
        // Keeps the right edge 6 pixels inside the main window: main right 1000, width 300, item
        // left 800 gives 1100 > 994, so x becomes 694.
        if (main != nullptr && GetWindowRect(main, &mainRect) && *x + look.mWidth > mainRect.right - 6) {
            *x = mainRect.right - look.mWidth - 6;
        }
        *y = item.bottom;
        return;
    }
    // Near the top right corner of the primary monitor, wherever that lies.
    const RECT screen = GetScreenRect();
    *x = screen.left + GetSystemMetrics(SM_CXSCREEN) - look.mWidth - 30;
    *y = screen.top + 60;
}

void PageManager::toggleImWindow(const String& url, const String& title, bool recreate) {
    // Recreation discards the old window before anything else, so the code below builds a new one.
    if (recreate && mImWindow) {
        destroyWebWindow(*mImWindow);
        mImWindow.reset();
    }
    const FloatingPageLook& look = webHostSettings().mImLook;
    int32_t x = 0, y = 0;
    PlaceImWindow(&x, &y);

    if (WebWindow* im = imWindow()) {
        // The toggle: a visible, non-minimized window is hidden; a hidden or minimized one is
        // moved into place and brought forward.
        if (IsWindowVisible(im->mHwnd) && !IsIconic(im->mHwnd)) {
            hideWebPage(*im);
            return;
        }
        // Opening the window clears the new-message blinking.
        webHostServices().SetImBlinking(false);
        MoveWindow(im->mHwnd, x, y, look.mWidth, look.mHeight, true);
        showWebPage(*im);
        // A page still loading shows itself when its document completes.
        if (IsIconic(im->mHwnd)) ShowWindow(im->mHwnd, SW_RESTORE);
        SetForegroundWindow(im->mHwnd);
        return;
    }
    // Without a live window, an empty address opens nothing.
    if (url.IsEmpty()) return;
    Trace(u"[MC] Open IM window: %ls, %ls, xy(%d, %d), wh(%d, %d)", url.Text(), title.Text(), x, y, look.mWidth,
          look.mHeight);
    HWND main = mainWindowHandle();
    mImWindow = std::make_unique<WebWindow>();
    WebWindow& im = *mImWindow;
    if (!createWebWindow(im, WebWindow::_TYPE_IM, main, x, y, look.mWidth, look.mHeight)) {
        mImWindow.reset();
        return;
    }
    ApplyFloatingLook(im, look);
    setSiteFlag(im, _SITE_SCRIPT_DIALOGS, false);
    setSiteFlag(im, _SITE_SCROLL_BARS, false);
    setSiteFlag(im, _SITE_CONTEXT_MENU, false);
    // Closing hides the window instead of destroying it, so the next toggle shows it again.
    im.mHideOnClose = true;
    SetWindowText(im.mHwnd, title.Text());
    navigate(im, url);
    // Created hidden; the first toggle after creation shows it.
    hideWebPage(im);
    if (main != nullptr) SetFocus(main);
}

void PageManager::onMainWindowSized() {
    // Moving the render window sends it WM_SIZE, which reaches this handler too; the flag stops
    // that nested call.
    if (mResizing) return;
    HWND main = mainWindowHandle();
    if (main == nullptr) return;
    mResizing = true;
    RECT client;
    GetClientRect(main, &client);
    resizePages(client.Width(), client.Height());
    if (HWND render = webHostServices().RenderWindow(); render != nullptr && IsWindow(render)) {
        const auto& margins = webHostSettings().mGameMargins;
        // The margins are left, top, right, bottom: a 1200x900 client with (10, 20, 30, 40) puts
        // the render window at (10, 20), sized 1160x840.
        MoveWindow(render, margins[0], margins[1], client.Width() - margins[2] - margins[0],
                   client.Height() - margins[3] - margins[1], true);
    }
    mResizing = false;
}

void PageManager::onMainWindowMoved() {
    WebWindow* video = videoWindow();
    HWND main = mainWindowHandle();
    if (video == nullptr || main == nullptr) return;
    RECT mainRect;
    GetWindowRect(main, &mainRect);
    // The video window keeps its mX, mY offset from the main window's top-left corner and is never
    // activated by the move.
    SetWindowPos(video->mHwnd, nullptr, mainRect.left + video->mX, mainRect.top + video->mY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PageManager::onMainWindowActivated(bool active) {
    WebWindow* video = videoWindow();
    // The video window is topmost only while the main window is active, and is left alone when
    // that already holds.
    if (video == nullptr || video->mTopmost == active) return;
    SetWindowPos(video->mHwnd, active ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    video->mTopmost = active;
}

} // namespace kavex
