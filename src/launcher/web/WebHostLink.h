// What the web host (browser windows, page manager, host message handler)
// needs from the launcher above it.
//
// The web host sits below the launcher object, so it cannot reach the
// launcher's state. It owns instead the one WebHostSettings record of the
// settings the pages act on: the script methods and properties
// (setFrameURLs, setQuietURLs, setExitURL, setPrompts, `title`,
// `enableScrollBar`, setIMParams and the rest) write straight into it, and
// the launcher state reaches it as LauncherState::WebSettings(), so a
// change reaches the pages at once, with no copy to keep in step. Start-up
// installs an IWebHostServices implementation
// that gives the web host the launcher's run state, stage numbers and the
// actions of other parts (title bar items, boss key, cache cleaning, the
// loader's message function, the QQ client). Every service has a harmless
// default so that a partial implementation, or none at all in tests, still
// leaves the web host working.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/String.h"
#include "launcher/windows/MenuIds.h"
#include "launcher/windows/RunStates.h"
#include "ui/WinTypes.h"

namespace kavex {

// One entry of the server list of the server information.
struct WebServerEntry {
    String mName;
    String mUrl;
};

// Look and place of a free-floating page (the IM window, the video window)
// as the scripts describe it (setIMParams, setIMTitleBg, setIMCloseButton
// and the video window's three).
struct FloatingPageLook {
    // Set by the first of those calls. Until then the window keeps its own
    // caption colours (WebWindow); from then on the script's, 0 included.
    bool mDescribed = false;
    // Placement; the IM window only. x and y both 0 place it under the IM menu item.
    int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    uint32_t mBorderColor = 0;
    uint32_t mTitleColor = 0;
    // Empty until a script names a font: the window keeps its own caption face.
    String mTitleFont;
    // Appended to the page title in the caption; the IM window only.
    String mTitleSuffix;
    // Names of skin pictures; an empty or missing picture leaves that part of
    // the caption empty.
    String mCaptionImage;
    String mCloseImage, mCloseHoverImage;
    // Close button offsets: from the caption's top and from the right edge.
    int32_t mCloseTop = 0, mCloseRight = 0;
};

// The page background without a skin colour of the script's.
inline constexpr uint32_t _DEFAULT_PAGE_BACKGROUND = 0x202020;

// Settings the script gives the web host, plus the page state that lives
// from stage to stage.
struct WebHostSettings {
    std::vector<String> mFrameUrls; // the operator's own pages (login, logout, server list)
    std::vector<String> mQuietUrls; // pages that are never shown (the game pages)
    String mExitUrl;
    String mLogoffUrl;
    String mKickFunction;  // the `_WM_INVOKE` command that logs the player off
    String mServerLogoutUrl;
    std::vector<WebServerEntry> mServers;
    String mCurrentServer;
    // The launcher's `enableScrollBar` property.
    bool mEnableScrollBar = false;
    // The launcher's `title`: the caption of system message boxes here, and
    // the program's name in its window, tray icon, shortcuts and entries.
    String mTitle;
    // Prompt texts (`setPrompts`, first and fourth) the player sees until
    // the scripts replace them.
    String mExitPrompt = u"是否确定退出微端？";
    String mSameServerPrompt = u"当前服与要切换的服一致，继续将导致游戏界面刷新，请确认是否继续？";
    FloatingPageLook mImLook;
    FloatingPageLook mVideoLook;
    // What pages show before they paint and where they draw nothing: the
    // skin's colour (0xRRGGBB), never white (PageManager::takeSkinColour).
    uint32_t mPageBackground = _DEFAULT_PAGE_BACKGROUND;
    // The render window's inset in the main window's client area: left,
    // top, right, bottom (`setGameMargins`).
    std::array<int32_t, 4> mGameMargins{};

    // The URL last handled by the login navigation rule.
    String mLastPageUrl;
    // Set when the login page reached the game URL; cleared after every stage.
    bool mGameUrlFound = false;
    // The action waiting for the prompt window's answer (_PENDING_*).
    int32_t mPendingConfirmation = 0;
    // Set by the game ("button", "reg"): closing is the game's business.
    bool mCloseRegistered = false;
    // Set by the game ("logindone"); cleared after every stage.
    bool mLoginDone = false;
};

// Pending confirmations of the prompt window.
inline constexpr int32_t _PENDING_NONE = 0;
inline constexpr int32_t _PENDING_EXIT = 1;
inline constexpr int32_t _PENDING_CLEAN_CACHE = 2;
inline constexpr int32_t _PENDING_REFRESH = 3;


// Modes and game stages of the run loop.
inline constexpr int32_t _MODE_NONE = 0;
inline constexpr int32_t _MODE_FRAME_PAGES = 1;
inline constexpr int32_t _GAME_STAGE_NONE = 0;
inline constexpr int32_t _GAME_STAGE_URL_FOUND = 1;
inline constexpr int32_t _GAME_STAGE_PARAMETERS = 2;


class IWebHostServices {
public:
    virtual ~IWebHostServices() = default;

    // Launcher state shared with the run loop.
    virtual int32_t RunState() const { return mRunState; }
    virtual void SetRunState(int32_t state) { mRunState = state; }
    virtual int32_t Mode() const { return mMode; }
    virtual void SetMode(int32_t mode) { mMode = mode; }
    virtual int32_t GameStage() const { return mGameStage; }
    virtual void SetGameStage(int32_t stage) { mGameStage = stage; }

    // The run loop's loading size, taken from the "w=" and "h=" values of the game URL.
    virtual void TakeLoadingSizeFromUrl(const String& url) { (void)url; }
    // The URL start-up navigates the login page to.
    virtual void SetStartPageUrl(const String& url) { (void)url; }
    // Restarts the wait for the game parameters.
    virtual void ResetParameterWait() {}
    // Clears the refresh guard of the menu command handler.
    virtual void ClearRefreshGuard() {}

    // The main window's title bar: an item's text (null: unchanged) and show
    // mask; the callers repaint. The IM item's blinking.
    virtual void UpdateTitleBarItem(int32_t id, const String* text, uint32_t showMask) {
        (void)id, (void)text, (void)showMask;
    }
    virtual void SetImBlinking(bool blinking) { (void)blinking; }
    // The screen rectangle of a title bar item; false when there is none.
    virtual bool TitleBarItemScreenRect(int32_t id, ui::RECT* rect) const { (void)id, (void)rect; return false; }
    // Runs a menu command as if chosen.
    virtual void MenuCommand(uint32_t id) { (void)id; }

    // Boss key: the toggle (with or without the tray icon), the settings
    // message of the settings window, and the values shown in it.
    virtual void BossToggle(bool withTrayIcon) { (void)withTrayIcon; }
    virtual void BossKeySettings(int32_t frameId, int32_t controlId) { (void)frameId, (void)controlId; }
    virtual bool BossKeyEnabled() const { return false; }
    virtual uint32_t BossHotKey() const { return 0; }

    virtual void CleanCache() {}

    // The render window of the game stage (null outside it).
    virtual ui::HWND RenderWindow() const { return nullptr; }
    // Offers a message to the loader module's message function; true when it
    // took it. False when no loader is loaded and running.
    virtual bool PassToLoader(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
        (void)message, (void)wParam, (void)lParam;
        return false;
    }

    // The QQ game client: open a page, pay.
    virtual bool QqOpenPage(int32_t a, int32_t b, const String& c, const String& d) {
        (void)a, (void)b, (void)c, (void)d;
        return false;
    }
    virtual bool QqPay(const String& text) { (void)text; return false; }

private:
    int32_t mRunState = _RUN_RUNNING;
    int32_t mMode = _MODE_NONE;
    int32_t mGameStage = _GAME_STAGE_NONE;
};

// The process-wide settings record and the installed services (a default
// IWebHostServices until start-up installs its own; null restores it).
WebHostSettings& webHostSettings();
IWebHostServices& webHostServices();
void setWebHostServices(IWebHostServices* services);

} // namespace kavex
