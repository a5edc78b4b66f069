/*
 * Implements the boss key: reading the hot-key box value, registering it as a global hot key,
 * hiding and restoring the program's windows, and running the settings window. Every function
 * reads the module's `gHooks`, which `setBossKeyHooks` copies in. Hooks that are not set are
 * skipped or give empty values. The main window's `mImVisibleBeforeBoss` carries the IM window's
 * visibility from `HideEverything` to `BringBack`, so a bring-back only shows the IM window if the
 * earlier hide saw it visible. `applyBossKeySettings` reads the settings frame's widgets, stores
 * the result through the hook pointers, registers the key and writes "mcconfig.ini".
 */
#include "launcher/windows/BossKey.h"

#include "common/Log.h"
#include "launcher/windows/BossKeyConfig.h"
#include "launcher/windows/FrameControls.h"
#include "launcher/windows/FrameIds.h"
#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/TrayIcon.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// Each function member is tested before it is called, and the `hotkey` and `enabled` pointers are
// tested against null, so an unset hook drops only its own part of the work.
BossKeyHooks gHooks;
// Whether the IM window was visible when the boss key hid it.


String Title() { return gHooks.title ? gHooks.title() : String(); }

// Null when there is no hook, and also when the hook returns a handle that no longer names a live
// window, so the show and hide calls below only get real windows.
HWND IMWindow() {
    if (!gHooks.imWindow) return nullptr;
    HWND hwnd = gHooks.imWindow();
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Null both for an empty table slot and for a frame whose window has not been created.
HWND FrameHandle(int32_t id) {
    FrameWindow* frame = frameWindowTable().Get(id);
    return frame != nullptr ? frame->mHwnd : nullptr;
}

void HideEverything(MainWindow& window, bool withTray) {
    HWND main = window.mHwnd;
    if (withTray) removeTrayIcon(main);
    ShowWindow(main, SW_HIDE);
    if (HWND im = IMWindow()) {
        // Taken before the SW_HIDE below; read afterwards it would always be false.
        window.mImVisibleBeforeBoss = IsWindowVisible(im);
        if (gHooks.setIMWindowShown) gHooks.setIMWindowShown(false);
        ShowWindow(im, SW_HIDE);
    }
    // The video window is destroyed rather than hidden, so `BringBack` has nothing of it to
    // restore.
    if (gHooks.destroyVideoWindow) gHooks.destroyVideoWindow();
    // Starts at 1: slot 0 is the launcher frame, and `bossToggle` returns early whenever that
    // frame is visible.
    for (int32_t id = 1; id < FrameWindowTable::_SLOT_COUNT; ++id) {
        if (HWND frame = FrameHandle(id)) ShowWindow(frame, SW_HIDE);
    }
}

// Brings back only the main window and, if it was visible before, the IM window; frames hidden by
// `HideEverything` stay hidden.
void BringBack(MainWindow& window, bool withTray) {
    HWND main = window.mHwnd;
    if (withTray) addTrayIcon(main, Title());
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    // SW_SHOW keeps a window that was minimised before the hide minimised; SW_RESTORE returns it
    // to its normal size.
    if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
    HWND im = IMWindow();
    if (im != nullptr && window.mImVisibleBeforeBoss) {
        if (gHooks.setIMWindowShown) gHooks.setIMWindowShown(true);
        ShowWindow(im, SW_SHOW);
    }
}

// Uses the prompt frame when it exists and the hook is set; otherwise shows a message box owned by
// the settings window. Its OK/Cancel answer is not read, and the caller stops either way.
void ShowWarning(HWND settingsWindow) {
    const String text = gHooks.warningText ? gHooks.warningText() : String();
    if (frameWindowTable().Get(_PROMPT_FRAME) == nullptr || !gHooks.showPromptMessage) {
        MessageBox(settingsWindow, text.c_str(), Title().c_str(), MB_OKCANCEL);
        return;
    }
    gHooks.showPromptMessage(text);
}

} // namespace

void setBossKeyHooks(const BossKeyHooks& hooks) {
    gHooks = hooks;
}

const BossKeyHooks& bossKeyHooks() { return gHooks; }

uint32_t bossHotkeyModifiers(uint32_t value) {
    // Example: value 0x0241 gives flags 0x02 (HOTKEYF_CONTROL), so the result is MOD_CONTROL;
    // other flag bits such as HOTKEYF_EXT are dropped.
    const uint32_t flags = (value >> 8) & 0xFF;
    uint32_t modifiers = 0;
    if (flags & HOTKEYF_ALT) modifiers |= MOD_ALT;
    if (flags & HOTKEYF_CONTROL) modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_SHIFT) modifiers |= MOD_SHIFT;
    return modifiers;
}

bool bossHotkeyHasModifier(uint32_t value) { return bossHotkeyModifiers(value) != 0; }

bool registerBossHotkey(HWND mainWindow, uint32_t value) {
    // Unregistering first keeps an older key from staying active next to the new one under the
    // same id. With value 0 this line is the whole effect.
    UnregisterHotKey(mainWindow, _BOSS_HOTKEY_ID);
    if (value == 0) return false;
    // The low byte is the virtual key, e.g. 0x41 from 0x0241.
    return RegisterHotKey(mainWindow, _BOSS_HOTKEY_ID, bossHotkeyModifiers(value), value & 0xFF);
}

void bossToggle(bool withTray) {
    // The toggle belongs to the game stage: the launcher window stands for the stages before it.
    HWND launcher = FrameHandle(_LAUNCHER_FRAME);
    if (launcher != nullptr && IsWindowVisible(launcher)) return;
    MainWindow* window = currentMainWindow();
    if (window == nullptr || window->mHwnd == nullptr || !IsWindow(window->mHwnd)) return;
    // Whether to hide or bring back depends only on whether the main window is visible now.
    if (IsWindowVisible(window->mHwnd)) HideEverything(*window, withTray);
    else BringBack(*window, withTray);
}

void showBossKeySettings() {
    FrameWindow* frame = frameWindowTable().Get(_BOSS_SETTINGS_FRAME);
    if (frame == nullptr || frame->mHwnd == nullptr) return;
    MainWindow* main = currentMainWindow();
    RECT mainRect, frameRect;
    if (main != nullptr && main->mHwnd != nullptr && GetWindowRect(main->mHwnd, &mainRect) &&
        GetWindowRect(frame->mHwnd, &frameRect)) {
        // Example: main window left 100 and width 800, settings width 300, so x = 100 + (800 −
        // 300) / 2 = 350. If either rectangle cannot be read, the window is shown where it already
        // is.
        const int32_t x = mainRect.left + (mainRect.Width() - frameRect.Width()) / 2;
        const int32_t y = mainRect.top + (mainRect.Height() - frameRect.Height()) / 2;
        MoveWindow(frame->mHwnd, x, y, frameRect.Width(), frameRect.Height(), true);
    }
    // Null hook pointers read as disabled and no key.
    const bool enabled = gHooks.enabled != nullptr && *gHooks.enabled;
    const uint32_t hotkey = gHooks.hotkey != nullptr ? uint32_t(*gHooks.hotkey) : 0;
    // `setCheckBox` and `setHotkey` always address the widget with id 0 of the settings frame.
    setCheckBox(_BOSS_SETTINGS_FRAME, enabled);
    setHotkey(_BOSS_SETTINGS_FRAME, hotkey != 0 ? hotkey : _BOSS_HOTKEY_PLACEHOLDER);
    ShowWindow(frame->mHwnd, SW_SHOW);
    UpdateWindow(frame->mHwnd);
    SetFocus(frame->mHwnd);
}

void toggleBossKeySettings() {
    HWND settings = FrameHandle(_BOSS_SETTINGS_FRAME);
    if (settings != nullptr && IsWindowVisible(settings)) {
        ShowWindow(settings, SW_HIDE);
        return;
    }
    showBossKeySettings();
}

void applyBossKeySettings(uint32_t frameId, int32_t controlId) {
    if (frameId >= uint32_t(FrameWindowTable::_SLOT_COUNT)) return;
    const int32_t frame = int32_t(frameId);
    const uint32_t value = getHotkey(frame, controlId);
    const bool checked = isChecked(frame, controlId);
    // A key without Alt, Control or Shift would be taken from every other program.
    if (checked && !bossHotkeyHasModifier(value)) {
        ShowWarning(FrameHandle(frame));
        return;
    }
    // A key without a modifier is stored as 0. Example: box value 0x0041 with the box unchecked
    // saves hotkey 0 and enabled false.
    const int32_t hotkey = bossHotkeyHasModifier(value) ? int32_t(value) : 0;
    if (gHooks.hotkey != nullptr) *gHooks.hotkey = hotkey;
    if (gHooks.enabled != nullptr) *gHooks.enabled = checked;
    MainWindow* main = currentMainWindow();
    HWND mainHwnd = main != nullptr ? main->mHwnd : nullptr;
    if (mainHwnd != nullptr) {
        // A key another program holds is not reported; the choice is saved all the same.
        if (checked) registerBossHotkey(mainHwnd, uint32_t(hotkey));
        else UnregisterHotKey(mainHwnd, _BOSS_HOTKEY_ID);
    }
    // Without the hook, the bare file name is passed as the path.
    const String path = gHooks.configPath ? gHooks.configPath() : String(_BOSS_CONFIG_FILE_NAME);
    writeBossKeyConfig(path, BossKeyConfig{hotkey, checked});
    // The window is hidden only after the save attempt, and the result of the save is not checked
    // here.
    if (HWND settings = FrameHandle(frame)) ShowWindow(settings, SW_HIDE);
}

} // namespace kavex
