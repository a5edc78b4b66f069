#include "launcher/windows/TitleBarPaint.h"

#include <algorithm>

#include "ui/Window.h"

namespace kavex {

using ui::Canvas;
using ui::Image;
using ui::RECT;

namespace {

int32_t WidthOf(const Image* image) { return image != nullptr ? image->Width() : 0; }
int32_t HeightOf(const Image* image) { return image != nullptr ? image->Height() : 0; }

void DrawAt(Canvas& canvas, const Image* image, int32_t x, int32_t y) {
    if (image != nullptr) canvas.DrawImage(image, x, y, image->Width(), image->Height());
}

int32_t ItemTextWidth(const MainWindow& window, const TitleBarItem& item) {
    if (item.text.IsEmpty()) return 0;
    return measureMenuText(window, item.text).cx + _MENU_TEXT_PADDING;
}

// One look of an item with its picture at (imageX, y): the picture in its
// own size, then, with a text, the blur picture behind the text (as wide as
// the text, as high as the picture, or its own height without a picture)
// and the text itself.
void DrawLook(Canvas& canvas, const MainWindow& window, const TitleBarItem& item, int32_t imageX, int32_t y,
              bool hover) {
    const Image* image = hover ? item.imageHover.get() : item.imageNormal.get();
    DrawAt(canvas, image, imageX, y);
    if (item.text.IsEmpty()) return;
    const Image* blur = hover ? item.blurHoverImage.get() : item.blurImage.get();
    const int32_t textX = imageX + WidthOf(image);
    const int32_t textWidth = ItemTextWidth(window, item);
    if (blur != nullptr) {
        const int32_t height = image != nullptr ? image->Height() : blur->Height();
        canvas.DrawImage(blur, textX, y, textWidth, height);
    }
    const int32_t textY = y + item.textOffsetY;
    // A rectangle of no size places the text at its corner.
    canvas.DrawText(item.text, menuFont(window), RECT{textX, textY, textX, textY}, ui::Align::Near, ui::Align::Near,
                    hover ? window.mMenuTextHoverColor : window.mMenuTextColor);
}

// Lays out and draws one row of items from x, storing each rectangle.
void DrawRow(Canvas& canvas, const MainWindow& window, const std::vector<std::shared_ptr<TitleBarItem>>& items,
             int32_t x, int32_t y, bool rightToLeft, int32_t mode) {
    const int32_t gap = window.mMenuBarMargins[3];
    for (const std::shared_ptr<TitleBarItem>& pointer : items) {
        if (pointer == nullptr) continue;
        TitleBarItem& item = *pointer;
        if ((item.showMask & mode) == 0) {
            item.MarkNotDrawn();
            continue;
        }
        // Nothing to show: skipped without taking space, its rectangle as it was.
        if (!titleBarItemDrawable(item, mode)) continue;
        const bool hover = item.state == _ITEM_HOVER;
        const Image* image = item.StateImage();
        const int32_t imageWidth = WidthOf(image);
        const int32_t textWidth = ItemTextWidth(window, item);
        const int32_t textHeight = item.text.IsEmpty() ? 0 : measureMenuText(window, item.text).cy;
        const int32_t height = std::max(HeightOf(image), textHeight);
        if (rightToLeft) {
            x -= gap + textWidth;
            DrawLook(canvas, window, item, x - imageWidth, y, hover);
            item.x1 = x - imageWidth;
            item.x2 = x + textWidth;
            x = item.x1;
        } else {
            x += gap;
            DrawLook(canvas, window, item, x, y, hover);
            item.x1 = x;
            item.x2 = x + imageWidth + textWidth;
            x = item.x2;
        }
        item.y1 = y;
        item.y2 = y + height;
    }
}

// The title band into its own picture: background pieces, icon, caption
// text, buttons and items.
void DrawBand(Canvas& canvas, MainWindow& window, int32_t winW, int32_t top, int32_t mode) {
    const Image* left = window.mTitleLeft.get();
    const Image* middle = window.mTitleMiddle.get();
    const Image* right = window.mTitleRight.get();
    const int32_t leftWidth = WidthOf(left), middleWidth = WidthOf(middle), rightWidth = WidthOf(right);
    DrawAt(canvas, left, top, top);
    if (middleWidth > 0) {
        // Enough copies to reach the right piece, the last one running under it.
        const int32_t span = winW - 2 * top - rightWidth - leftWidth;
        const int32_t whole = span >= 0 ? span / middleWidth : -((-span + middleWidth - 1) / middleWidth);
        for (int32_t i = 0; i < whole + 1; ++i) DrawAt(canvas, middle, top + leftWidth + i * middleWidth, top);
    }
    DrawAt(canvas, right, winW - rightWidth - top, top);

    const Image* icon = window.mTitleIcon.get();
    DrawAt(canvas, icon, top + 4, top + 4);
    const auto& margins = window.mMenuBarMargins;
    if (!window.mTitleFont.IsEmpty()) {
        String caption = ui::GetWindowText(window.mHwnd);
        if (caption.Length() > 1024) caption = caption.Sub(0, 1024);
        canvas.Save();
        const RECT box{WidthOf(icon) + top + 8, top + 4, winW - 2 * top, top + margins[0]};
        if (box.Width() > 0 && box.Height() > 0) canvas.ClipRect(box);
        canvas.DrawText(caption, ui::LogicalFont(window.mTitleFont, 0), RECT{box.left, box.top, box.left, box.top},
                        ui::Align::Near, ui::Align::Near, window.mTitleColor);
        canvas.Restore();
    }
    DrawRow(canvas, window, window.mButtons, winW - top, top, true, mode);
    DrawRow(canvas, window, window.mLeftItems, top + margins[1], top + margins[0], false, mode);
    DrawRow(canvas, window, window.mRightItems, winW - margins[2] - top, top + margins[0], true, mode);
}

} // namespace

int32_t titleBarMode(const MainWindow& window) {
    return window.mHwnd != nullptr && ui::IsZoomed(window.mHwnd) ? _TITLE_MODE_MAXIMIZED : _TITLE_MODE_NORMAL;
}

int32_t titleBarTop(const MainWindow& window, int32_t mode) {
    if (mode != _TITLE_MODE_MAXIMIZED) return window.mBorderWidth;
    // The part of the frame that lies above the screen's edge.
    RECT bar, outer;
    if (!ui::GetTitleBarRect(window.mHwnd, &bar) || !ui::GetWindowRect(window.mHwnd, &outer)) return 0;
    return bar.top - outer.top;
}

ui::SkinFont menuFont(const MainWindow& window) { return ui::SkinFont{window.mMenuFont, double(window.mMenuFontSize)}; }

ui::SIZE measureMenuText(const MainWindow& window, const String& text) {
    if (text.IsEmpty()) return ui::SIZE{};
    return ui::MeasureText(menuFont(window), text);
}

bool titleBarItemDrawable(const TitleBarItem& item, int32_t mode) {
    if ((item.showMask & mode) == 0) return false;
    return item.StateImage() != nullptr || !item.text.IsEmpty();
}

void paintTitleBar(MainWindow& window) {
    const ui::HWND hwnd = window.mHwnd;
    RECT outer;
    if (hwnd == nullptr || !ui::GetWindowRect(hwnd, &outer)) return;
    Canvas* dc = ui::GetWindowDC(hwnd);
    if (dc == nullptr) return;
    const int32_t winW = outer.Width(), winH = outer.Height();
    const int32_t mode = titleBarMode(window);
    const int32_t top = titleBarTop(window, mode);
    const int32_t border = window.mBorderWidth;
    if (mode == _TITLE_MODE_NORMAL && border > 0) {
        const RECT edges[] = {{0, 0, winW, border}, {0, 0, border, winH}, {winW - border, 0, winW, winH},
                              {0, winH - border, winW, winH}};
        for (const RECT& edge : edges) dc->FillRect(edge, window.mBorderColor);
    }
    if (!window.mLoadingMode && window.CustomTitleBar()) {
        const int32_t bandHeight = top + window.mTitleMiddle->Height();
        ui::Surface band(winW, bandHeight, dc->DeviceScale());
        if (band.IsValid()) {
            Canvas canvas(band);
            // A fresh off-screen picture is black where nothing covers it.
            canvas.Clear(RECT{0, 0, winW, bandHeight}, 0xFF000000u);
            DrawBand(canvas, window, winW, top, mode);
            // Only the band itself goes to the window: the border stays, and
            // the client area below the band is not touched.
            const int32_t e = mode == _TITLE_MODE_NORMAL ? border : 0;
            dc->Save();
            dc->ClipRect(RECT{e, e, winW - e, bandHeight});
            dc->CopySurface(band, 0, 0);
            dc->Restore();
        }
    }
    ui::ReleaseDC(hwnd, dc);
}

void redrawTitleBarItem(MainWindow& window, const TitleBarItem& item, bool hover) {
    if (window.mHwnd == nullptr || item.x1 == _ITEM_NOT_DRAWN) return;
    Canvas* dc = ui::GetWindowDC(window.mHwnd);
    if (dc == nullptr) return;
    DrawLook(*dc, window, item, item.x1, item.y1, hover);
    ui::ReleaseDC(window.mHwnd, dc);
}

void coverTitleBarItem(MainWindow& window, const TitleBarItem& item) {
    const Image* blur = item.blurImage.get();
    if (window.mHwnd == nullptr || blur == nullptr || item.x1 == _ITEM_NOT_DRAWN) return;
    Canvas* dc = ui::GetWindowDC(window.mHwnd);
    if (dc == nullptr) return;
    dc->DrawImage(blur, item.x1, item.y1, item.x2 - item.x1, blur->Height());
    ui::ReleaseDC(window.mHwnd, dc);
}

} // namespace kavex
