// The blinking of a right-side title bar item, which tells the player that
// a new message has arrived (the IM item). The game stage's idle function
// calls titleBarBlinkTick on every tick; every 500 ms the item switches
// between being covered by its blur picture and its normal look.
#pragma once

#include <cstdint>

#include "launcher/windows/MainWindow.h"

namespace kavex {

// Milliseconds between two blink phases.
inline constexpr uint32_t _BLINK_INTERVAL_MS = 500;

// Starts (id not 0) or stops (id 0) the blinking of the first right-side
// item with that id. When the last phase drawn was the cover, the item is
// first drawn normally again so that it is never left covered.
void setBlinkingItem(MainWindow& window, int32_t id);

// One idle tick: while an item blinks, the custom title bar is on and there
// are right-side items, the first tick after a phase remembers the time
// (Clock::Tick) and the first one at least 500 ms later draws the next
// phase: an even phase counter covers the item with its blur picture, an
// odd one draws it normally.
void titleBarBlinkTick(MainWindow& window);

// The blinking item's id (0 when none) and the phase counter.
int32_t blinkingItemId();
uint32_t blinkPhaseCounter();

// Forgets the blinking without drawing (the title bar is being torn down).
void stopTitleBarBlinking();

} // namespace kavex
