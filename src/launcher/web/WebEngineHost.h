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
// From now until realizeWebViews, pages get views that keep what is asked of
// them (ui/DeferredWebView.h) and no engine is made: start-up asks for this
// before its scripts add their pages, so that the engine's start does not
// stand between the player and the launcher window.
void deferWebViews();
// Makes the engine and gives every deferred view that is still there its
// engine's view; from then on pages get the engine's views at once.
void realizeWebViews();
// The same from the next turn of the message pump, once what the window
// thread shows now has gone out to the display; at once without a dispatch
// window.
void realizeWebViewsSoon();
// A view for a page placed at `area` of `host`: the engine's, or a deferred
// one (see deferWebViews); null when there is no engine to make one.
std::unique_ptr<ui::IWebView> createWebView(ui::HWND host, const ui::RECT& area);
// Delivers the engine's pending events now; the number of pieces handled.
uint32_t pumpWebEngine();
// Destroys the page manager's pages, the dispatch window and the engine.
void stopWebEngine();

} // namespace kavex
