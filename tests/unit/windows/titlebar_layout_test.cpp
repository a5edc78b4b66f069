// The custom title band's layout and pixels: border, pieces, caption
// buttons, left and right items, in a normal and a maximised window.
#include <tuple>

#include "titlebar_fixture.h"

namespace kavex::test {
namespace {

using ui::RECT;

class TitleBarLayout : public TitleBarFixture {
protected:
    void AddItems() {
        MainWindow& w = *mWindow;
        addTitleBarItem(w, false, 0, 1, u"item.png", u"itemhover.png", u"", u"http://a/", _SHOW_ALWAYS, u"Home", 3,
                        u"blur.png", u"");
        addTitleBarItem(w, false, 1014, 3, u"item.png", u"itemhover.png", u"", u"", _SHOW_ALWAYS, u"", 0, u"", u"");
        // Right items: added with orders 7 and 1, and a hidden one between.
        addTitleBarItem(w, true, 1017, 7, u"item.png", u"itemhover.png", u"", u"", _SHOW_ALWAYS, u"", 0, u"", u"");
        addTitleBarItem(w, true, 1012, 5, u"item.png", u"itemhover.png", u"", u"", 0, u"VIP", 2, u"blur.png",
                        u"blur.png");
        addTitleBarItem(w, true, 1001, 1, u"item.png", u"itemhover.png", u"", u"", _SHOW_ALWAYS, u"Go", 2,
                        u"blur.png", u"");
        // Neither a picture nor a text: never drawn, takes no space.
        addTitleBarItem(w, true, 5, 0, u"missing.png", u"", u"", u"", _SHOW_ALWAYS, u"", 0, u"", u"");
    }
};

TEST_F(TitleBarLayout, NormalWindowBandButtonsAndItems) {
    AddChrome();
    AddItems();
    Create();
    ASSERT_FALSE(ui::IsZoomed(mWindow->mHwnd));
    const int32_t w = Outer().Width(), h = Outer().Height();
    ASSERT_EQ(w, 800);

    // The border on all four edges, then the band from top = border width.
    for (auto [x, y] : {std::pair{0, 0}, {1, 300}, {798, 300}, {400, 599}, {400, 1}})
        EXPECT_EQ(RgbOf(Pixel(x, y)), _BORDER) << x << "," << y;
    EXPECT_EQ(Pixel(2 + 5, 2 + 20), _LEFT_PIECE);
    EXPECT_EQ(Pixel(12 + 3, 2 + 35), _MIDDLE_PIECE);
    EXPECT_EQ(Pixel(400, 2 + 35), _MIDDLE_PIECE);
    EXPECT_EQ(Pixel(w - 2 - 12 + 3, 2 + 35), _RIGHT_PIECE);
    EXPECT_EQ(Pixel(2 + 4 + 2, 2 + 4 + 2), _ICON);
    EXPECT_EQ(RgbOf(Pixel(400, h - 1)), _BORDER);

    // Buttons right to left in ascending order from the right edge minus
    // top, margin3 = 2 before each; the restore button is hidden, and the two
    // of order 3 stand side by side.
    const int32_t right = w - 2;
    EXPECT_EQ(Rect(Item(1010)), (RECT{right - 2 - 16, 2, right - 2, 18}));
    EXPECT_EQ(Rect(Item(1008)), (RECT{right - 20 - 18, 2, right - 20, 18}));
    EXPECT_EQ(Rect(Item(1009)), (RECT{-100, -100, -100, -100}));
    EXPECT_EQ(Rect(Item(1007)), (RECT{right - 40 - 20, 2, right - 40, 18}));
    EXPECT_EQ(Rect(Item(1011)), (RECT{right - 62 - 16, 2, right - 62, 18}));
    EXPECT_EQ(Pixel(right - 10, 10), _BUTTON);

    // Left items from top + margin1, y = top + margin0.
    const TitleBarItem& home = Item(0);
    const int32_t homeText = TextWidth(u"Home");
    EXPECT_EQ(home.x1, 2 + 150 + 2);
    EXPECT_EQ(home.y1, 2 + 24);
    EXPECT_EQ(home.x2, home.x1 + 14 + homeText);
    EXPECT_EQ(home.y2, home.y1 + std::max(12, measureMenuText(*mWindow, u"Home").cy));
    EXPECT_EQ(Pixel(home.x1 + 3, home.y1 + 3), _ITEM_PIXEL);
    // The blur picture behind the text, as high as the item picture.
    EXPECT_EQ(Pixel(home.x2 - 1, home.y1 + 1), _BLUR);
    EXPECT_EQ(Rect(Item(1014)), (RECT{home.x2 + 2, 26, home.x2 + 2 + 14, 38}));

    // Right items from right to left in the order they were added; the
    // hidden one and the empty one take no space.
    const int32_t start = w - 97 - 2;
    EXPECT_EQ(Rect(Item(1017)), (RECT{start - 2 - 14, 26, start - 2, 38}));
    EXPECT_EQ(Rect(Item(1012)), (RECT{-100, -100, -100, -100}));
    const int32_t goText = TextWidth(u"Go");
    const TitleBarItem& go = Item(1001);
    EXPECT_EQ(go.x2, start - 16 - 2);
    EXPECT_EQ(go.x1, go.x2 - goText - 14);
    EXPECT_EQ(Pixel(go.x1 + 3, go.y1 + 3), _ITEM_PIXEL);
    EXPECT_EQ(Rect(Item(5)), (RECT{-100, -100, -100, -100}));

    // The client area below the band is not the band's.
    EXPECT_NE(Pixel(400, 2 + _BAND_HEIGHT + 1), _MIDDLE_PIECE);
}

// On a HiDPI desktop the band keeps its logical layout (the items' places,
// which clicks are tested against) and is drawn with twice the pixels.
TEST_F(TitleBarLayout, AtDeviceScaleTwoTheBandKeepsItsLayoutWithTwiceThePixels) {
    mDesktop->SetDeviceScale(2);
    AddChrome();
    AddItems();
    Create();
    const int32_t w = Outer().Width(), h = Outer().Height();
    ASSERT_EQ(w, 800);
    const auto* native = mDesktop->Find(mWindow->mHwnd);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->pixels.PixelWidth(), w * 2);
    EXPECT_EQ(native->pixels.PixelHeight(), h * 2);
    const TitleBarItem& home = Item(0);
    EXPECT_EQ(home.x1, 2 + 150 + 2);
    EXPECT_EQ(home.y1, 2 + 24);
    EXPECT_EQ(home.x2, home.x1 + 14 + TextWidth(u"Home"));
    for (auto [x, y, expected] : {std::tuple{0, 0, uint32_t(_BORDER)}, {3, 600, _BORDER}, {800, 2 * 2 + 70, RgbOf(_MIDDLE_PIECE)},
                                  {2 * (home.x1 + 3), 2 * (home.y1 + 3), RgbOf(_ITEM_PIXEL)},
                                  {2 * (home.x1 + 3) + 1, 2 * (home.y1 + 3) + 1, RgbOf(_ITEM_PIXEL)},
                                  {2 * (w - 2) - 20, 20, RgbOf(_BUTTON)}}) {
        EXPECT_EQ(RgbOf(Pixel(x, y)), expected) << x << "," << y;
    }
    // The item answers the pointer at its logical place.
    mDesktop->MoveMouse(ScreenPointIn(home, 4, 4));
    Drain();
    EXPECT_EQ(RgbOf(Pixel(2 * (home.x1 + 3), 2 * (home.y1 + 3))), RgbOf(_ITEM_HOVER_PIXEL));
}

TEST_F(TitleBarLayout, MaximisedWindowSwapsMaximiseForRestore) {
    AddChrome();
    AddItems();
    Create();
    const RECT normalMax = Rect(Item(1008));
    ui::ShowWindow(mWindow->mHwnd, ui::SW_SHOWMAXIMIZED);
    Drain();
    Repaint();
    ASSERT_TRUE(ui::IsZoomed(mWindow->mHwnd));
    const RECT outer = Outer();
    const int32_t w = outer.Width();
    RECT bar;
    ASSERT_TRUE(ui::GetTitleBarRect(mWindow->mHwnd, &bar));
    const int32_t top = bar.top - outer.top;
    EXPECT_GT(top, 0);

    EXPECT_EQ(Rect(Item(1008)), (RECT{-100, -100, -100, -100}));
    const RECT restore = Rect(Item(1009));
    // The restore button stands where the maximise button stood, measured from the band's corner.
    EXPECT_EQ(restore, (RECT{w - top - (800 - 2 - normalMax.left), top, w - top - (800 - 2 - normalMax.right),
                             top + 16}));
    EXPECT_EQ(Pixel(restore.left + 3, restore.top + 3), _BUTTON);
    // No border in this mode: the band starts at the frame's edge on the screen.
    EXPECT_EQ(Pixel(top + 3, top + 3), _LEFT_PIECE);
    EXPECT_EQ(Item(0).x1, top + 150 + 2);
    EXPECT_EQ(Item(0).y1, top + 24);

    ui::ShowWindow(mWindow->mHwnd, ui::SW_RESTORE);
    Drain();
    Repaint();
    EXPECT_EQ(Rect(Item(1008)), normalMax);
    EXPECT_EQ(Rect(Item(1009)), (RECT{-100, -100, -100, -100}));
}

TEST_F(TitleBarLayout, WithoutMiddlePictureNothingIsDrawn) {
    AddItems();
    Create();
    EXPECT_FALSE(mWindow->CustomTitleBar());
    EXPECT_EQ(Rect(Item(0)), (RECT{-100, -100, -100, -100}));
    EXPECT_NE(Pixel(10, 10), _LEFT_PIECE);
}

TEST_F(TitleBarLayout, UpdateShowsItemAndScreenRectFollowsWindow) {
    AddChrome();
    AddItems();
    Create();
    EXPECT_FALSE(titleBarItemScreenRect(*mWindow, 1010).has_value()) << "buttons are not searched";
    EXPECT_FALSE(updateTitleBarItem(*mWindow, 4242, u"", u"", 255));
    ASSERT_TRUE(updateTitleBarItem(*mWindow, 1012, u"http://im/", u"", _SHOW_ALWAYS));
    EXPECT_EQ(Item(1012).text, String(u"VIP")) << "an empty text keeps the old one";
    EXPECT_EQ(Item(1012).url, String(u"http://im/"));
    Repaint();
    const TitleBarItem& im = Item(1012);
    ASSERT_NE(im.x1, -100);
    EXPECT_EQ(im.x2, Item(1017).x1 - 2);
    const RECT outer = Outer();
    EXPECT_EQ(titleBarItemScreenRect(*mWindow, 1012),
              (RECT{im.x1 + outer.left, im.y1 + outer.top, im.x2 + outer.left, im.y2 + outer.top}));
}

} // namespace
} // namespace kavex::test
