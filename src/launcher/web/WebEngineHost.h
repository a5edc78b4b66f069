// The one web engine of the program.
//
// The window-system backend chosen at start provides the engine through a
// factory (the headless engine, or WebKitGTK on the desktop); start-up
// installs it with setWebEngineFactory before the first page is made. The
// engine is created on first use and lives until stopWebEngine.
//
// Engines whose work finishes on other threads (the headless engine's
// fetches) deliver it from DispatchPending on the user-interface thread.
// startWebEngine installs a small dispatch window whose timer calls it from
// the message pump while the engine has work in flight, so any pump serves
// the pages and an idle pump sleeps; the run loop's idle turn may also call
// pumpWebEngine directly.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/WebEngine.h"

namespace kavex {

using WebEngineFactory = std::unique_ptr<ui::IWebEngine> (*)();
void setWebEngineFactory(WebEngineFactory factory);

// The engine, created from the factory on first call; null without a factory
// or when the factory fails.
ui::IWebEngine* webEngine();
// Starts the engine (as webEngine) and its dispatch window.
bool startWebEngine();
// Delivers the engine's pending events now; the number of pieces handled.
uint32_t pumpWebEngine();
// Destroys the page manager's pages, the dispatch window and the engine.
void stopWebEngine();

} // namespace kavex
