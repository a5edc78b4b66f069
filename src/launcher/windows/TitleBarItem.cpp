/*
 * Builds, finds and removes a MainWindow's title bar items and caption buttons. Items go into the
 * left or right list in call order, while buttons are kept sorted by their order value; pictures
 * are loaded from the skin resources by name. Lookups search the left items, then the right items,
 * then the buttons, and return the first id match. destroyTitleBar empties all of these lists and
 * pictures, but only after the native menu has been removed.
 */
#include "launcher/windows/TitleBarItem.h"

#include <algorithm>

#include "launcher/windows/MenuBar.h"
#include "launcher/windows/SkinPictures.h"
#include "launcher/windows/TitleBarBlink.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// An empty name gives no picture without reaching the resource set.
std::unique_ptr<ui::Image> Picture(const String& name) {
    if (name.IsEmpty()) return nullptr;
    return loadSkinPicture(name);
}

TitleBarItem* FindIn(const std::vector<std::shared_ptr<TitleBarItem>>& items, int32_t id) {
    for (const std::shared_ptr<TitleBarItem>& item : items)
        if (item != nullptr && item->id == id) return item.get();
    return nullptr;
}

} // namespace

// Items are not sorted here; a picture that is missing or fails to decode leaves its member null.
void addTitleBarItem(MainWindow& window, bool right, int32_t id, int16_t order, const String& normal,
                     const String& hover, const String& third, const String& url, uint8_t showMask,
                     const String& text, int32_t textOffsetY, const String& blur, const String& blurHover) {
    auto item = std::make_shared<TitleBarItem>();
    item->id = id;
    item->order = order;
    item->imageNormal = Picture(normal);
    item->imageHover = Picture(hover);
    item->imageThird = Picture(third);
    item->url = url;
    item->showMask = showMask;
    item->text = text;
    item->textOffsetY = textOffsetY;
    item->blurImage = Picture(blur);
    item->blurHoverImage = Picture(blurHover);
    (right ? window.mRightItems : window.mLeftItems).push_back(std::move(item));
}

void addCaptionButton(MainWindow& window, int32_t id, int16_t order, const String& normal, const String& hover,
                      const String& third, uint8_t showMask) {
    auto item = std::make_shared<TitleBarItem>();
    item->id = id;
    item->order = order;
    item->imageNormal = Picture(normal);
    item->imageHover = Picture(hover);
    item->imageThird = Picture(third);
    item->showMask = showMask;
    window.mButtons.push_back(std::move(item));
    // The stable sort keeps buttons of equal order in the order they were added: buttons added
    // with orders 2, 1, 2 end up as 1, 2, 2, with the two 2s still in their added order.
    std::stable_sort(window.mButtons.begin(), window.mButtons.end(),
                     [](const std::shared_ptr<TitleBarItem>& a, const std::shared_ptr<TitleBarItem>& b) {
                         return a->order < b->order;
                     });
}

// With duplicate ids, a left item wins over a right item, which wins over a button.
TitleBarItem* findTitleBarItem(MainWindow& window, int32_t id) {
    if (TitleBarItem* item = FindIn(window.mLeftItems, id)) return item;
    if (TitleBarItem* item = FindIn(window.mRightItems, id)) return item;
    return FindIn(window.mButtons, id);
}

// An empty url or text keeps the old value, while showMask is always replaced; false when no item
// has this id.
bool updateTitleBarItem(MainWindow& window, int32_t id, const String& url, const String& text, uint8_t showMask) {
    TitleBarItem* item = findTitleBarItem(window, id);
    if (item == nullptr) return false;
    if (!url.IsEmpty()) item->url = url;
    if (!text.IsEmpty()) item->text = text;
    item->showMask = showMask;
    return true;
}

// Buttons are not searched. Item coordinates are relative to the window's outer rectangle, so an
// item at x1 = 40 in a window whose left edge is 100 starts at screen x 140.
std::optional<ui::RECT> titleBarItemScreenRect(const MainWindow& window, int32_t id) {
    const TitleBarItem* item = FindIn(window.mLeftItems, id);
    if (item == nullptr) item = FindIn(window.mRightItems, id);
    ui::RECT outer;
    if (item == nullptr || window.mHwnd == nullptr || !ui::GetWindowRect(window.mHwnd, &outer)) return std::nullopt;
    return ui::RECT{item->x1 + outer.left, item->y1 + outer.top, item->x2 + outer.left, item->y2 + outer.top};
}

void destroyTitleBar(MainWindow& window) {
    // When the native menu cannot be removed, nothing else is cleared.
    if (!removeNativeMenu(window)) return;
    // The blinking is forgotten without drawing, since the items it would draw are about to be
    // dropped.
    stopTitleBarBlinking();
    window.mLeftItems.clear();
    window.mRightItems.clear();
    window.mButtons.clear();
    window.mCommands.clear();
    window.mTitleIcon.reset();
    window.mBackgroundLogo.reset();
    window.mTitleLeft.reset();
    window.mTitleMiddle.reset();
    window.mTitleRight.reset();
}

} // namespace kavex
