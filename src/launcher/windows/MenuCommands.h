// The menu command handler: what a click on a custom menu item or caption
// button, or a choice in the native menu bar, does. Start-up installs
// menuCommandHandler as the main window's command handler.
//
// Command ids:
//   0            open the URL with the shell (nothing for an empty URL)
//   1..999       show the page with that id (the "other" row below)
//   1000         show the game
//   1001         refresh
//   1002         create the desktop shortcut named by the URL
//   1003         clean the game cache after the player confirms
//   1007         close (the exit confirmation)
//   1008, 1009   maximise when not maximised, restore when maximised
//   1010         hide frame windows 1 to 3 and the IM window, minimise
//   1011         boss toggle without the tray icon
//   1012         open or toggle the IM window
//   1014, 1015   toggle the server list (frame window 1) below item 1014
//   1017         toggle the boss key settings (frame window 2)
//   other        show the page with that id and the URL
//
// The actions that belong to the launcher and the web host go through
// MenuCommandHooks, which start-up fills; a hook left empty makes its
// command do nothing:
//   - `openWithShell`(url): "open" through the shell, the first word as the
//     file and the others as its parameters;
//   - `showGame`(): in loader mode show the render window; show the main
//     page (id -1), creating it unless in loader mode; focus the render window;
//   - `refresh`(): the refresh of the game or of the first visible page;
//   - `createDesktopShortcut`(name);
//   - `cleanCacheTitle`(), `cleanCacheText`(): the question's texts;
//     `showPrompt`(action, text): the question in the prompt window (frame
//     window 3) with the pending action (2 = clean the cache), used when
//     that window exists; `cleanCache`(): the clean itself after a Yes;
//   - `exit`(): the game's own close handling or the exit confirmation;
//   - `hideIMWindow`(): hides the IM window, if any;
//   - `openIMWindow`(url): opens or toggles the IM window;
//   - `showPage`(id, url): in loader mode hides the render window and
//     clears the focus, then shows the page, creating it when missing.
#pragma once

#include <cstdint>
#include <functional>

#include "common/String.h"
#include "launcher/windows/MenuIds.h"

namespace kavex {

// The prompt window's pending action that cleans the cache.
inline constexpr int32_t _PROMPT_ACTION_CLEAN_CACHE = 2;

struct MenuCommandHooks {
    std::function<void(const String& url)> openWithShell;
    std::function<void()> showGame;
    std::function<void()> refresh;
    std::function<void(const String& name)> createDesktopShortcut;
    std::function<String()> cleanCacheTitle;
    std::function<String()> cleanCacheText;
    std::function<void(int32_t action, const String& text)> showPrompt;
    std::function<void()> cleanCache;
    std::function<void()> exit;
    std::function<void()> hideIMWindow;
    std::function<void(const String& url)> openIMWindow;
    std::function<void(int32_t id, const String& url)> showPage;
};
void setMenuCommandHooks(const MenuCommandHooks& hooks);

// The handler of the table above, for the current main window.
void menuCommandHandler(uint32_t id, const String& text, const String& url);

} // namespace kavex
