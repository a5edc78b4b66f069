#include "launcher/windows/TitleBarBlink.h"

#include "launcher/windows/TitleBarItem.h"
#include "launcher/windows/TitleBarPaint.h"
#include "platform/Clock.h"

namespace kavex {

namespace {

struct BlinkState {
    int32_t id = 0;
    uint32_t phase = 0;
    // The tick of the first idle turn after the last phase; unset right after a phase.
    bool timeStored = false;
    uint32_t storedTick = 0;
};

BlinkState gBlink;

TitleBarItem* BlinkingItem(MainWindow& window) {
    for (const std::shared_ptr<TitleBarItem>& item : window.mRightItems)
        if (item != nullptr && item->id == gBlink.id) return item.get();
    return nullptr;
}

void DrawPhase(MainWindow& window) {
    if (TitleBarItem* item = BlinkingItem(window)) {
        if (gBlink.phase % 2 == 0) coverTitleBarItem(window, *item);
        else redrawTitleBarItem(window, *item, false);
    }
    ++gBlink.phase;
    gBlink.timeStored = false;
}

} // namespace

void titleBarBlinkTick(MainWindow& window) {
    if (gBlink.id == 0 || !window.CustomTitleBar() || window.mRightItems.empty()) return;
    const uint32_t now = Clock::Tick();
    if (!gBlink.timeStored) {
        gBlink.timeStored = true;
        gBlink.storedTick = now;
        return;
    }
    // Unsigned subtraction: the tick wraps every 49.7 days.
    if (now - gBlink.storedTick >= _BLINK_INTERVAL_MS) DrawPhase(window);
}

void setBlinkingItem(MainWindow& window, int32_t id) {
    // The last phase drawn was the cover: show the item again before switching.
    if (gBlink.phase % 2 == 1 && gBlink.id != 0 && window.CustomTitleBar()) DrawPhase(window);
    gBlink = BlinkState{};
    gBlink.id = id;
}

int32_t blinkingItemId() { return gBlink.id; }

uint32_t blinkPhaseCounter() { return gBlink.phase; }

void stopTitleBarBlinking() { gBlink = BlinkState{}; }

} // namespace kavex
