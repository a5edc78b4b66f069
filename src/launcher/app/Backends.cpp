/*
 * Chooses the window-system backend at start from a fixed table. Each entry pairs a test of
 * whether it can run here with an installer that sets up the window backend and registers the web
 * engine factory that goes with it. InstallBackend walks the table once and stops at the entry
 * KAVEX_BACKEND names or, without that variable, the one marked as default. A matching entry that
 * cannot run or fails to install ends the choice with null; the next entry is not tried.
 */
#include "launcher/app/Backends.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/web/WebEngineHost.h"
#include "transfer/CookieSource.h"
#include "ui/headless/HeadlessBackend.h"
#include "ui/headless/HeadlessWebEngine.h"
#if KAVEX_WITH_GTK
#include "ui/gtk/GtkBackend.h"
#include "ui/gtk/WebKitModule.h"
#endif

namespace kavex {

namespace {

bool HeadlessAvailable() { return true; }

std::unique_ptr<ui::IWebEngine> MakeHeadlessEngine() { return std::make_unique<ui::HeadlessWebEngine>(); }

bool InstallHeadless() {
    ui::HeadlessBackend* desktop = ui::HeadlessBackend::Install();
    // The simulated desktop can be a HiDPI one, so that automation sees the
    // pixels such a desktop shows.
    if (const char* scale = std::getenv("KAVEX_HEADLESS_SCALE"); scale != nullptr && *scale != '\0')
        desktop->SetDeviceScale(std::atoi(scale));
    setWebEngineFactory(&MakeHeadlessEngine);
    return true;
}

#if KAVEX_WITH_GTK
bool GtkAvailable() { return ui::GtkDisplayAvailable(); }

std::unique_ptr<ui::IWebEngine> MakeWebKitEngine() { return ui::CreateLoadedWebKitEngine(); }

bool InstallGtk() {
    std::unique_ptr<ui::IWindowBackend> backend = ui::CreateGtkBackend();
    // When no desktop backend could be made, the install fails before any web engine factory is
    // registered.
    if (backend == nullptr) return false;
    ui::SetWindowBackend(std::move(backend));
    setWebEngineFactory(&MakeWebKitEngine, &ui::PrepareWebKitEngine);
    return true;
}
#endif

// The desktop unless the simulator is asked for by name.
const BackendChoice _BACKENDS[] = {
#if KAVEX_WITH_GTK
    {"gtk", &GtkAvailable, &InstallGtk, true},
    {"headless", &HeadlessAvailable, &InstallHeadless, false},
#else
    // A build without the desktop has nothing else to offer.
    {"headless", &HeadlessAvailable, &InstallHeadless, true},
#endif
};

void SayNoDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        std::fprintf(stderr, "kavex: cannot open display: DISPLAY is not set "
                             "(KAVEX_BACKEND=headless runs the program on a simulated desktop)\n");
    else
        std::fprintf(stderr, "kavex: cannot open display \"%s\"\n", display);
}

} // namespace

const char* InstallBackend() {
    const char* wanted = std::getenv("KAVEX_BACKEND");
    for (const BackendChoice& choice : _BACKENDS) {
        bool named = wanted != nullptr && *wanted != '\0';
        // With a name, only the entry of exactly that name is tried (strcmp, so letter case
        // matters); without one, only default entries are, so a desktop build never falls back to
        // the simulator unasked.
        if (named ? std::strcmp(wanted, choice.mName) != 0 : !choice.mByDefault) continue;
        if (!choice.mAvailable()) {
            if (std::strcmp(choice.mName, "gtk") == 0) SayNoDisplay();
            else std::fprintf(stderr, "kavex: the %s backend cannot run here\n", choice.mName);
            return nullptr;
        }
        return choice.mInstall() ? choice.mName : nullptr;
    }
    // Reached only when no entry matched, for example KAVEX_BACKEND=wayland, which prints "no
    // window system backend named wayland".
    bool named = wanted != nullptr && *wanted != '\0';
    std::fprintf(stderr, "kavex: no window system backend %s%s\n", named ? "named " : "can run here",
                 named ? wanted : "");
    return nullptr;
}

} // namespace kavex
