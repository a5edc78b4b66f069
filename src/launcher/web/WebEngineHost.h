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
// Work an engine can begin before its first use, off the window thread (the
// desktop engine's libraries being loaded); optional.
using WebEnginePreparation = void (*)();
void setWebEngineFactory(WebEngineFactory factory, WebEnginePreparation preparation = nullptr);

// The engine, created from the factory on first call; null without a factory
// or when the factory fails.
ui::IWebEngine* webEngine();
// Begins the engine's preparation, once; start-up calls it as early as it can.
void prepareWebEngine();
// Readies the engine's start: begins its preparation and makes the dispatch
// window. The engine itself is made by the first webEngine(), i.e. with the
// first page; false without a factory or a dispatch window.
bool startWebEngine();
// Delivers the engine's pending events now; the number of pieces handled.
uint32_t pumpWebEngine();
// Destroys the page manager's pages, the dispatch window and the engine.
void stopWebEngine();

} // namespace kavex
