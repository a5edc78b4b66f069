// The page manager: which web pages exist and the rules that show, hide,
// replace them or take one as the game page.
//
// - The login page: added by the script over a frame window (normally a
//   pop-up over the launcher window), it walks through the operator's login
//   and server pages until it reaches a quiet (game) URL, which ends the
//   login stage. It is the main page (id -1) and later becomes the game page
//   inside the main window.
// - Pages by id: shown inside the main window from menu commands.
// - The IM window (preloaded hidden, toggled from the IM title bar item) and
//   the video window (opened by the game, kept inside and on top of the main
//   window).
// - The location switch and the exit confirmation.
//
// Settings and state shared with the launcher come through WebHostLink.h.
// Everything runs on the user-interface thread.
#pragma once

#include <memory>
#include <vector>

#include "launcher/web/WebWindow.h"

namespace kavex {

class PageManager {
public:
    struct Entry {
        int32_t mId = 0;
        std::unique_ptr<WebWindow> mPage;
    };
    static constexpr int32_t _MAIN_PAGE_ID = -1;

    PageManager() = default;
    ~PageManager();
    PageManager(const PageManager&) = delete;
    PageManager& operator=(const PageManager&) = delete;

    // The script's `addWebWindow`: null for a frame window that does not
    // exist. Navigating it is start-up's business.
    WebWindow* addLoginPage(int32_t x, int32_t y, int32_t width, int32_t height, const String& url, int32_t type,
                            bool showWhenStarted, int32_t frameId);
    // A page of the list becomes the main page.
    void markMainPage(WebWindow* page);
    // Takes a new page into the list as the main page.
    WebWindow* markMainPage(std::unique_ptr<WebWindow> page);
    WebWindow* mainPage() const;
    WebWindow* showPage(ui::HWND mainWindow, int32_t id, const String& url, const WebWindow::Hook& onReady,
                        bool create);
    void resizePages(int32_t width, int32_t height);
    void removePage(ui::HWND hwnd);
    void destroyAllPages();
    void reloadVisiblePage();
    const std::vector<Entry>& pages() const { return mPages; }
    // The skin's frame colour (the launcher's `borderColor`) becomes the
    // background of the pages, made now or later: it shows until a page
    // paints. White, the frame's own default, is exactly the flash to avoid,
    // so it gives the dark default instead.
    void takeSkinColour(uint32_t frameColour);

    // The page that reached the game URL (null before, and after a restart).
    WebWindow* gamePage() const { return mGamePage; }
    void setGamePage(WebWindow* page) { mGamePage = page; }

    void switchLocation(const String& url, bool restart);
    // True when the program may close now; false when the user said no or
    // the answer comes later through the prompt window (MSG_CONFIRM).
    bool confirmExit(ui::HWND window, const String& url);
    void showPromptWindow(int32_t id, int32_t x, int32_t y, bool show, const String& title, const String& text,
                          int32_t action);
    bool openVideoWindow(int32_t x, int32_t y, int32_t width, int32_t height, const String& title,
                         const String& url, bool scrollBars);
    void toggleImWindow(const String& url, const String& title, bool recreate);
    // Null when the window does not exist (any more).
    WebWindow* imWindow() const;
    WebWindow* videoWindow() const;
    void destroyFloatingWindows();

    void onMainWindowSized();
    void onMainWindowMoved();
    void onMainWindowActivated(bool active);

    // The hooks of the login and main pages.
    void hideOnRenavigate(WebWindow& page);
    void loginNavigationRule(WebWindow& page);
    void setLoginPageHooks(WebWindow& page);

private:
    WebWindow* CreatePage(int32_t type, ui::HWND owner, int32_t x, int32_t y, int32_t width, int32_t height);
    bool IsQuiet(const String& url) const;
    bool StartsWithFrameUrl(const String& url) const;
    void PlaceImWindow(int32_t* x, int32_t* y) const;

    std::vector<Entry> mPages;
    WebWindow* mGamePage = nullptr;
    std::unique_ptr<WebWindow> mImWindow;
    std::unique_ptr<WebWindow> mVideoWindow;
    bool mResizing = false;
};

// The process-wide page manager.
PageManager& pageManager();

// The main window's handle when it exists, else null.
ui::HWND mainWindowHandle();
// The deepest first child of a window (the window itself without children).
ui::HWND deepestFirstChild(ui::HWND hwnd);

} // namespace kavex
