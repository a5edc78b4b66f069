// The main window: the captioned window that hosts the game and the in-game
// web pages, with a drawn border, a minimum size, optional maximising at
// start and the custom-drawn title bar and menu bar (TitleBar*.h).
//
// Exactly one exists; it is created when the game stage begins. The fields
// that scripts set exist before the window and take effect at its creation
// or next repaint.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "common/String.h"
#include "ui/Canvas.h"
#include "ui/WinTypes.h"

namespace kavex {

// Owned by the title bar and menu bar code.
struct MenuCommand;
struct TitleBarItem;

inline constexpr const char16_t* _MAIN_WINDOW_CLASS = u"Kavex3D Main Window";

// Bits of the launcher's flags word that shape the main window.
inline constexpr uint32_t _MAIN_FLAG_CAPTION = 0x1;
inline constexpr uint32_t _MAIN_FLAG_SYSTEM_MENU = 0x10;
inline constexpr uint32_t _MAIN_FLAG_MINIMIZE_BOX = 0x40;
inline constexpr uint32_t _MAIN_FLAG_MAXIMIZE_BOX = 0x20;
inline constexpr uint32_t _MAIN_FLAG_NOT_RESIZABLE = 0x80;
inline constexpr uint32_t _MAIN_FLAG_MAXIMIZE_AT_START = 0x100;
inline constexpr uint32_t _MAIN_FLAGS_DEFAULT = 0x71;

struct MainWindow {
    ui::HWND mHwnd = nullptr;
    // Called once after a successful creation; its result decides success.
    std::function<bool()> mOnCreated;
    // Called with the handle just before the window is destroyed.
    std::function<void(ui::HWND)> mOnDestroying;
    // Sees every message first (the host message handler); true means handled.
    std::function<bool(ui::UINT, ui::WPARAM, ui::LPARAM)> mMessageHook;
    // The game stage's idle function.
    std::function<bool(uint32_t)> mTickHook;
    // Native and custom menu commands: (command id, text, URL).
    std::function<void(uint32_t, const String&, const String&)> mCommandHandler;

    String mMenuFont = u"\u9ed1\u4f53"; // 黑体
    uint32_t mMenuTextColor = 0xC6AA66;
    uint32_t mMenuTextHoverColor = 0xE8B978;
    int32_t mMenuFontSize = 13;
    int32_t mMinWidth = 0, mMinHeight = 0;
    String mTitleFont;
    uint32_t mTitleColor = 0;
    int32_t mBorderWidth = 0;
    uint32_t mBorderColor = 0xFFFFFF;
    // Top offset of the menu row, start of the left items, space kept free
    // at the right, gap between items.
    std::array<int32_t, 4> mMenuBarMargins{};
    // The last computed extra height of the non-client top edge.
    int32_t mCaptionHeight = 0;
    std::unique_ptr<ui::Image> mBackgroundLogo;
    std::unique_ptr<ui::Image> mTitleMiddle, mTitleLeft, mTitleRight;
    bool mShowLogo = false;
    bool mResizable = true;
    // Created at the loading size: no custom title bar drawing, no minimum size.
    bool mLoadingMode = false;
    std::unique_ptr<ui::Image> mTitleIcon;
    std::vector<std::shared_ptr<MenuCommand>> mCommands;
    // Set while the native menu bar built from the registered entries is
    // attached to this window.
    bool mHasNativeMenu = false;
    // Whether the IM window showed when the boss key hid this window, so
    // that bringing it back shows the IM window only then.
    bool mImVisibleBeforeBoss = false;
    std::vector<std::shared_ptr<TitleBarItem>> mLeftItems, mRightItems, mButtons;

    // A non-empty middle title picture switches the custom title bar on.
    bool CustomTitleBar() const { return mTitleMiddle != nullptr && mTitleMiddle->Height() > 0; }
    void SetBorderColor(uint32_t rgb) { mBorderColor = rgb & 0xFFFFFFu; }
};

// The title bar and menu bar code serves the main window's non-client area
// through these hooks, which start-up installs.
struct MainWindowChromeHooks {
    // WM_NCPAINT, WM_NCACTIVATE, the non-client mouse messages,
    // WM_NCLBUTTONDBLCLK and WM_COMMAND; true when it produced *result.
    bool (*handleMessage)(MainWindow& window, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam,
                          ui::LRESULT* result) = nullptr;
    // Destroys the native menu and every custom title bar item and picture.
    void (*teardown)(MainWindow& window) = nullptr;
};
void setMainWindowChromeHooks(const MainWindowChromeHooks& hooks);

// The engine's current main window record: the MainWindow once it exists.
MainWindow* currentMainWindow();
void setCurrentMainWindow(MainWindow* window);

// Creates the main window with the style the flags word asks for. The outer
// size equals (width, height) unless the window maximises at start.
bool createMainWindow(MainWindow& window, int32_t x, int32_t y, int32_t width, int32_t height, const String& title,
                      uint32_t flags);
void destroyMainWindow(MainWindow& window);

// The thread that created the main or render window.
void recordUserInterfaceThread();
bool isUserInterfaceThread();

} // namespace kavex
