#include "launcher/app/Backends.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/web/WebEngineHost.h"
#include "transfer/CookieSource.h"
#include "ui/headless/HeadlessBackend.h"
#include "ui/headless/HeadlessWebEngine.h"

namespace kavex {

namespace {

bool HeadlessAvailable() { return true; }

std::unique_ptr<ui::IWebEngine> MakeHeadlessEngine() { return std::make_unique<ui::HeadlessWebEngine>(); }

bool InstallHeadless() {
    ui::HeadlessBackend::Install();
    setWebEngineFactory(&MakeHeadlessEngine);
    return true;
}

// In order of preference: the desktop backend registers itself first here
// once it is part of the build; the simulator always runs.
const BackendChoice _BACKENDS[] = {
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
