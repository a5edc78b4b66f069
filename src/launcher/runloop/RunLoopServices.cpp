/*
 * Implements the web host's service interface for the launcher. Each method forwards to a
 * launcher-state field, the run loop's render window, the loader state, or a title-bar, menu,
 * boss-key, cache or client-bridge helper. Many methods read and write the launcher state from
 * GetLauncherState, so a value the page side sets is the one the run loop reads next.
 * installRunLoopServices registers a single function-local static instance with the web host.
 */
#include "launcher/runloop/RunLoopServices.h"

#include "launcher/install/Housekeeping.h"
#include "launcher/loader/LoaderState.h"
#include "launcher/runloop/RunLoop.h"
#include "launcher/services/TencentBridge.h"
#include "launcher/state/LauncherState.h"
#include "launcher/windows/BossKey.h"
#include "launcher/windows/MenuCommands.h"
#include "launcher/windows/TitleBarBlink.h"
#include "launcher/windows/TitleBarItem.h"
#include "ui/Window.h"

namespace kavex {

// The six accessors below read and write the launcher state's fields directly, with no checks, so
// any value a page sends is stored as given.
int32_t RunLoopServices::RunState() const { return GetLauncherState().mRunState; }
void RunLoopServices::SetRunState(int32_t state) { GetLauncherState().mRunState = state; }
int32_t RunLoopServices::Mode() const { return GetLauncherState().mMode; }
void RunLoopServices::SetMode(int32_t mode) { GetLauncherState().mMode = mode; }
int32_t RunLoopServices::GameStage() const { return GetLauncherState().mGameStage; }
void RunLoopServices::SetGameStage(int32_t stage) { GetLauncherState().mGameStage = stage; }

void RunLoopServices::TakeLoadingSizeFromUrl(const String& url) { loadingSizeFromUrl(url); }

void RunLoopServices::SetStartPageUrl(const String& url) { GetLauncherState().mWebWindowAddress = url; }

void RunLoopServices::ResetParameterWait() { GetLauncherState().mWaitStart = 0; }

void RunLoopServices::ClearRefreshGuard() { GetLauncherState().mRefreshGuard = 0; }

void RunLoopServices::UpdateTitleBarItem(int32_t id, const String* text, uint32_t showMask) {
    MainWindow& main = GetLauncherState().mMainWindow;
    // A null text becomes an empty string, and the mask keeps only its low eight bits, so 0x1FF
    // arrives as 0xFF.
    updateTitleBarItem(main, id, String(), text != nullptr ? *text : String(), uint8_t(showMask));
}

bool RunLoopServices::TitleBarItemScreenRect(int32_t id, ui::RECT* rect) const {
    std::optional<ui::RECT> found = titleBarItemScreenRect(GetLauncherState().mMainWindow, id);
    // Returns false when the item has no screen rectangle; when it has one, a null rect still gets
    // the true answer.
    if (!found) return false;
    if (rect != nullptr) *rect = *found;
    return true;
}

void RunLoopServices::MenuCommand(uint32_t id) { menuCommandHandler(id, String(), String()); }

ui::HWND RunLoopServices::RenderWindow() const {
    ui::HWND render = runLoopState().mRenderWindow.mHwnd;
    // A handle that no longer names a window is reported as null, so callers do not receive a
    // destroyed render window.
    return render != nullptr && ui::IsWindow(render) ? render : nullptr;
}

bool RunLoopServices::PassToLoader(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    // Any non-zero result of the loader's forward counts as handled.
    return GetLoaderState().ForwardMessage(message, wParam, lParam) != 0;
}

void RunLoopServices::SetImBlinking(bool blinking) {
    // Passing zero as the blinking item stops the blinking; true selects the _CMD_IM item.
    setBlinkingItem(GetLauncherState().mMainWindow, blinking ? _CMD_IM : 0);
}

void RunLoopServices::BossToggle(bool withTrayIcon) { bossToggle(withTrayIcon); }

void RunLoopServices::BossKeySettings(int32_t frameId, int32_t controlId) {
    applyBossKeySettings(uint32_t(frameId), controlId);
}

bool RunLoopServices::BossKeyEnabled() const { return GetLauncherState().mBossKeyEnabled; }

uint32_t RunLoopServices::BossHotKey() const { return uint32_t(GetLauncherState().mBossKey); }

void RunLoopServices::CleanCache() {
    LauncherState& state = GetLauncherState();
    ui::HWND main = state.mMainWindow.mHwnd;
    // The main window owns the cache notice only while it is visible; otherwise a null owner is
    // passed.
    cleanGameCacheAndTell(state, main != nullptr && ui::IsWindowVisible(main) ? main : nullptr);
}

bool RunLoopServices::QqOpenPage(int32_t a, int32_t b, const String& c, const String& d) {
    return openQQPage(a, b, c, d);
}

bool RunLoopServices::QqPay(const String& text) { return sendQQPayment(text); }

void installRunLoopServices() {
    static RunLoopServices services;
    // Registers only when another object is current, so repeated calls leave the same static
    // instance in place.
    if (&webHostServices() != &services) setWebHostServices(&services);
}

} // namespace kavex
