// The boss key: one action that makes the whole program vanish and brings
// it back, triggered by a global hot key, a click on the tray icon and the
// tray caption button; and the settings window (frame window 2) where the
// player picks the hot key.
//
// The boss key reaches the launcher's settings and the web pages through
// BossKeyHooks, which start-up fills once:
//   - `hotkey`, `enabled`: the launcher object's boss hot key (hot-key box
//     value: virtual key low byte, HOTKEYF_ modifiers second byte; 0 none)
//     and whether it is registered;
//   - `title`: the launcher title (tray tip, message box caption);
//   - `warningText`: the prompt text shown when a key without modifier is chosen;
//   - `configPath`: the full path of "mcconfig.ini" in the data folder;
//   - `imWindow`: the IM page's window, null when there is none;
//   - `setIMWindowShown`: the IM page's own bookkeeping when the boss key
//     hides (false) or brings back (true) its window: the page's show/hide
//     log line (force 1 when showing) and its `shown` flag;
//   - `destroyVideoWindow`: destroys and forgets the video page, if any;
//   - `showPromptMessage`: the text in the prompt window (frame window 3)
//     with no pending action.
#pragma once

#include <cstdint>
#include <functional>

#include "common/String.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/MainWindow.h"
#include "ui/WinTypes.h"

namespace kavex {

// The settings window's OK button sends MSG_SETBOSS to the main window with
// (frame id, control id).
// The boss hot key's id on the main window.
inline constexpr int32_t _BOSS_HOTKEY_ID = 0;
// Shown in the hot-key box while no hot key is set: Control without a key.
inline constexpr uint32_t _BOSS_HOTKEY_PLACEHOLDER = 512;

struct BossKeyHooks {
    int32_t* hotkey = nullptr;
    bool* enabled = nullptr;
    std::function<String()> title;
    std::function<String()> warningText;
    std::function<String()> configPath;
    std::function<ui::HWND()> imWindow;
    std::function<void(bool shown)> setIMWindowShown;
    std::function<void()> destroyVideoWindow;
    std::function<void(const String& text)> showPromptMessage;
};
void setBossKeyHooks(const BossKeyHooks& hooks);
const BossKeyHooks& bossKeyHooks();

// The HOTKEYF_ modifiers of a hot-key box value as MOD_ flags (Alt, Control, Shift; other bits dropped).
uint32_t bossHotkeyModifiers(uint32_t value);
// Whether the value holds Alt, Control or Shift.
bool bossHotkeyHasModifier(uint32_t value);

// Unregisters hot key 0 of the main window, then registers the value's key
// with its modifiers. False for 0 (nothing registered) and when the
// desktop refuses the key (another program holds it).
bool registerBossHotkey(ui::HWND mainWindow, uint32_t value);

// Hides the main window, the IM window, the video window (destroyed, it
// never comes back) and frame windows 1 to 6, or brings back the main
// window and the IM window if it was visible before. Nothing happens while
// the launcher window (frame window 0) is visible. With `withTray` the tray
// icon goes and comes with the windows.
void bossToggle(bool withTray);

// Fills the settings window with the current settings (the hot-key box
// shows 512 while none is set), centres it on the main window and shows it.
void showBossKeySettings();
// Menu command 1017: hides the settings window when visible, else shows it as above.
void toggleBossKeySettings();
// The OK button of the settings window (frame `frameId`, widgets with id
// `controlId`). A checked box with a key without modifier shows the warning
// and changes nothing; otherwise the settings are taken, the hot key
// registered or unregistered, "mcconfig.ini" saved and the window hidden.
// Frame ids from 7 on are ignored.
void applyBossKeySettings(uint32_t frameId, int32_t controlId);

} // namespace kavex
