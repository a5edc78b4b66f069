#include "launcher/web/WebEngineHost.h"

#include <thread>
#include <vector>

#include "common/Log.h"
#include "launcher/web/PageManager.h"
#include "ui/DeferredWebView.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

constexpr const char16_t* _DISPATCH_WINDOW_CLASS = u"Kavex3D Web Dispatch";
constexpr uintptr_t _DISPATCH_TIMER = 1;
constexpr uintptr_t _REALIZE_TIMER = 2;
// Short enough that pages load without a visible delay, long enough that a
// program waiting for a page does not spin. The timer runs only while the
// engine has work in flight: an idle program has no reason to wake up.
constexpr uint32_t _DISPATCH_INTERVAL_MS = 10;

WebEngineFactory gFactory = nullptr;
WebEnginePreparation gPreparation = nullptr;
std::unique_ptr<IWebEngine> gEngine;
HWND gDispatchWindow = nullptr;
std::thread::id gUiThread;
bool gDispatchArmed = false;

// Views handed out while deferring, with what tells whether each is still there.
struct DeferredEntry {
    DeferredWebView* view;
    std::weak_ptr<bool> alive;
};
bool gDeferring = false;
std::vector<DeferredEntry> gDeferred;

void ArmDispatch() {
    if (gDispatchArmed || gDispatchWindow == nullptr) return;
    gDispatchArmed = SetTimer(gDispatchWindow, _DISPATCH_TIMER, _DISPATCH_INTERVAL_MS) != 0;
}

// Work starts on the user-interface thread (a navigation, a fetch), which
// arms the timer; other threads only finish work the armed timer already
// waits for, and wake the pump so that it does not sleep past it.
void OnEngineWake() {
    if (std::this_thread::get_id() == gUiThread) {
        ArmDispatch();
    } else {
        WakeUiThread();
    }
}

LRESULT DispatchWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == _DISPATCH_TIMER) {
        pumpWebEngine();
        if (gDispatchArmed && (!gEngine || !gEngine->HasPendingWork())) {
            KillTimer(hwnd, _DISPATCH_TIMER);
            gDispatchArmed = false;
        }
        return 0;
    }
    if (message == WM_TIMER && wParam == _REALIZE_TIMER) {
        KillTimer(hwnd, _REALIZE_TIMER);
        realizeWebViews();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The engine's own view, or null without an engine.
std::unique_ptr<IWebView> EngineView(HWND host, const RECT& area) {
    IWebEngine* engine = webEngine();
    return engine != nullptr ? engine->CreateView(host, area) : nullptr;
}

// Lets the engine wake the dispatch window once both exist.
void ConnectDispatch() {
    if (!gEngine || gDispatchWindow == nullptr) return;
    gEngine->SetDispatchWake(&OnEngineWake);
    // Work the engine took on before the window existed.
    if (gEngine->HasPendingWork()) ArmDispatch();
}

} // namespace

void setWebEngineFactory(WebEngineFactory factory, WebEnginePreparation preparation) {
    gFactory = factory;
    gPreparation = preparation;
}

IWebEngine* webEngine() {
    if (!gEngine && gFactory != nullptr) {
        gEngine = gFactory();
        if (!gEngine) Failure(u"[MC] The web engine could not be created");
        ConnectDispatch();
    }
    return gEngine.get();
}

void deferWebViews() { gDeferring = true; }

void realizeWebViews() {
    if (gDispatchWindow != nullptr && IsWindow(gDispatchWindow)) KillTimer(gDispatchWindow, _REALIZE_TIMER);
    gDeferring = false;
    std::vector<DeferredWebView*> views;
    for (const DeferredEntry& entry : gDeferred) {
        if (std::shared_ptr<bool> alive = entry.alive.lock(); alive && *alive) views.push_back(entry.view);
    }
    gDeferred.clear();
    // Pages that went before their view came need no engine.
    if (views.empty()) return;
    for (DeferredWebView* view : views) {
        std::unique_ptr<IWebView> made = EngineView(view->HostWindow(), view->Placement());
        if (!made) {
            Failure(u"[MC] No browser in web window 0x%x", uint32_t(reinterpret_cast<uintptr_t>(view->HostWindow())));
        }
        view->Realize(std::move(made));
    }
}

void realizeWebViewsSoon() {
    if (!gDeferring) return;
    if (gDispatchWindow == nullptr || !IsWindow(gDispatchWindow) ||
        SetTimer(gDispatchWindow, _REALIZE_TIMER, 0) == 0) {
        realizeWebViews();
    }
}

std::unique_ptr<IWebView> createWebView(HWND host, const RECT& area) {
    if (gDeferring) {
        auto view = std::make_unique<DeferredWebView>(host, area);
        gDeferred.push_back(DeferredEntry{view.get(), view->Alive()});
        return view;
    }
    return EngineView(host, area);
}

void prepareWebEngine() {
    if (gPreparation != nullptr) gPreparation();
}

bool startWebEngine() {
    if (gFactory == nullptr) return false;
    prepareWebEngine();
    if (gDispatchWindow == nullptr || !IsWindow(gDispatchWindow)) {
        RegisterClass(_DISPATCH_WINDOW_CLASS, 0, &DispatchWindowProc);
        gDispatchWindow = CreateWindowEx(0, _DISPATCH_WINDOW_CLASS, u"", WS_POPUP, 0, 0, 0, 0, nullptr);
        if (gDispatchWindow == nullptr) {
            Failure(u"[MC] The web dispatch window could not be created");
            return false;
        }
        gUiThread = std::this_thread::get_id();
        gDispatchArmed = false;
        ConnectDispatch();
    }
    return true;
}

uint32_t pumpWebEngine() { return gEngine ? gEngine->DispatchPending() : 0; }

void stopWebEngine() {
    // Views must go before their engine.
    pageManager().destroyFloatingWindows();
    pageManager().destroyAllPages();
    gDeferring = false;
    gDeferred.clear();
    if (gEngine) gEngine->SetDispatchWake(nullptr);
    if (gDispatchWindow != nullptr && IsWindow(gDispatchWindow)) {
        KillTimer(gDispatchWindow, _DISPATCH_TIMER);
        KillTimer(gDispatchWindow, _REALIZE_TIMER);
        DestroyWindow(gDispatchWindow);
    }
    gDispatchWindow = nullptr;
    gDispatchArmed = false;
    gEngine.reset();
}

} // namespace kavex
