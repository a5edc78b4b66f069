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
#endif

namespace kavex {

namespace {

bool HeadlessAvailable() { return true; }

std::unique_ptr<ui::IWebEngine> MakeHeadlessEngine() { return std::make_unique<ui::HeadlessWebEngine>(); }

bool InstallHeadless() {
    ui::HeadlessBackend::Install();
    setWebEngineFactory(&MakeHeadlessEngine);
    return true;
}

#if KAVEX_WITH_GTK
bool GtkAvailable() { return ui::GtkDisplayAvailable(); }

std::unique_ptr<ui::IWebEngine> MakeWebKitEngine() { return ui::CreateWebKitEngine(); }

bool InstallGtk() {
    std::unique_ptr<ui::IWindowBackend> backend = ui::CreateGtkBackend();
    if (backend == nullptr) return false;
    ui::SetWindowBackend(std::move(backend));
    setWebEngineFactory(&MakeWebKitEngine);
    return true;
}
#endif

// In order of preference: the desktop when a display can be opened, else the
// simulator, which always runs.
const BackendChoice _BACKENDS[] = {
#if KAVEX_WITH_GTK
    {"gtk", &GtkAvailable, &InstallGtk},
#endif
    {"headless", &HeadlessAvailable, &InstallHeadless},
};

} // namespace

const char* InstallBackend() {
    const char* wanted = std::getenv("KAVEX_BACKEND");
    for (const BackendChoice& choice : _BACKENDS) {
        bool named = wanted != nullptr && *wanted != '\0';
        if (named && std::strcmp(wanted, choice.mName) != 0) continue;
        if (!choice.mAvailable()) {
            if (named) {
                std::fprintf(stderr, "kavex: the %s backend cannot run here\n", choice.mName);
                return nullptr;
            }
            continue;
        }
        return choice.mInstall() ? choice.mName : nullptr;
    }
    std::fprintf(stderr, "kavex: no window system backend %s\n", wanted != nullptr ? wanted : "can run here");
    return nullptr;
}

} // namespace kavex
