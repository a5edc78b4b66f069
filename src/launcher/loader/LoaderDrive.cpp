// Driving the loader from the idle turn, and the loading screen.
#include <cairo.h>

#include <chrono>
#include <thread>

#include "launcher/loader/LoaderState.h"
#include "platform/Clock.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// Without the focus the game yields the processor. In the background it is
// seen only in passing while the player works in another window, so it turns
// as often as when minimised (with the pump's own rest, about three times a
// second), which keeps a game that draws its frames itself under two percent
// of a core. The first click on its window gives it the focus back, and with
// it the full pace.
constexpr _dword _BACKGROUND_SLEEP_MS = 280;
constexpr _dword _MINIMISED_SLEEP_MS = 100;

} // namespace

void LoaderState::Drive() {
    const _dword now = Clock::Tick();
    const _dword delta = now - mLastTick;
    mLastTick = now;
    if (mReportClient) mReportClient->Pump();

    if (mExports.mUpdate != nullptr && !mBlacklisted) {
        TellDeviceScale();
        UpdateFocus();
        if (mExports.mUpdate(LoaderWindow(), delta) != 0) {
            if (!mRendering) {
                if (mRenderWindow != nullptr) ui::KillTimer(mRenderWindow, _LOADING_TIMER_ID);
                mTimerRunning = false;
                mRendering = true;
                // From its first frame on the desktop shows the loader's own
                // pixels where it shows the loading screen until now.
                if (mRenderWindow != nullptr) ui::SetNativeAreaDrawn(mRenderWindow, true);
            }
            mExports.mRender(LoaderWindow());
        }
    }
    CheckBlacklistAnswer();
    if (mRendering && !mBlacklisted) return;
    // A refused loader's last frame gives way to the loading screen's message.
    if (mRendering && mRenderWindow != nullptr) ui::SetNativeAreaDrawn(mRenderWindow, false);
    PaintLoadingScreen(delta);
}

// The loader hears of focus changes itself, before its first frame too: a
// game that starts with the focus must know it has it, and the window system
// tells only once.
void LoaderState::UpdateFocus() {
    if (mRenderWindow == nullptr) return;
    const ui::HWND focus = ui::GetFocus();
    if (focus == mRenderWindow) {
        if (mFocusState != 1) {
            mFocusState = 1;
            if (mExports.mMessage) mExports.mMessage(LoaderWindow(), _LOADER_MSG_ACTIVATE, 1, 0);
        }
        return;
    }
    if (focus != nullptr && ui::IsChild(focus, mRenderWindow)) return;
    if (mFocusState != 0) {
        mFocusState = 0;
        if (mExports.mMessage) mExports.mMessage(LoaderWindow(), _LOADER_MSG_ACTIVATE, 0, 0);
    }
    const bool minimised = mTopWindow != nullptr && ui::IsIconic(mTopWindow);
    std::this_thread::sleep_for(std::chrono::milliseconds(minimised ? _MINIMISED_SLEEP_MS : _BACKGROUND_SLEEP_MS));
}

void LoaderState::PaintLoadingScreen(_dword delta) {
    if (mRenderWindow == nullptr || !ui::IsWindow(mRenderWindow)) return;
    ui::RECT client{};
    ui::GetClientRect(mRenderWindow, &client);
    const int32_t width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    mAnimation.Advance(delta, mLoadingImage.get());
    // Drawn off-screen and copied in one go, so the window never shows a
    // half-painted screen.
    ui::Surface frame(width, height, ui::GetDeviceScale(mRenderWindow));
    {
        ui::Canvas canvas(frame);
        const bool showMessage = (!IsLoaded() && mProgress.load() >= 1.0f) || mBlacklisted;
        ui::PaintLoadingScreen(canvas, width, height, mLoadingImage.get(), mProgress.load(), mStatusText, showMessage);
    }
    ui::Canvas* target = ui::GetDC(mRenderWindow);
    if (target == nullptr) return;
    cairo_t* cairo = target->Native();
    cairo_save(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cairo, frame.Native(), 0, 0);
    cairo_paint(cairo);
    cairo_restore(cairo);
    ui::ReleaseDC(mRenderWindow, target);
}

} // namespace kavex
