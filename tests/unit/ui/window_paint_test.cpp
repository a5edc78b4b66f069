// Painting and composition checked pixel by pixel.
#include "window_fixture.h"

#include "ui/Canvas.h"

namespace kavex::ui::test {
namespace {

LRESULT PaintRedChildBlue(HWND hwnd, UINT m, WPARAM, LPARAM, bool* handled) {
    if (m != WM_PAINT) return 0;
    *handled = true;
    RECT area;
    Canvas* canvas = BeginPaint(hwnd, &area);
    RECT client;
    GetClientRect(hwnd, &client);
    bool child = GetStyle(hwnd) & WS_CHILD;
    // The child paints far beyond its own rectangle: composition must clip it.
    if (canvas != nullptr)
        canvas->FillRect(child ? RECT{-500, -500, 500, 500} : client, child ? 0x0000FF : 0xFF0000);
    EndPaint(hwnd);
    return 0;
}

TEST_F(WindowTest, CompositionPaintsParentsThenClippedChildrenAndPresents) {
    CurrentHook() = PaintRedChildBlue;
    HWND parent = Popup(RECT{0, 0, 100, 100});
    HWND child = CreateWindowEx(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 20, 20, 30, 30, parent);
    Drain();
    EXPECT_EQ(Rgb(mDesktop->PixelAt(parent, 10, 10)), 0xFF0000u);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(parent, 25, 25)), 0x0000FFu);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(parent, 60, 60)), 0xFF0000u);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(parent, 49, 49)), 0x0000FFu);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(parent, 50, 50)), 0xFF0000u);

    // Painting is asked for once per invalidation and nothing more is left afterwards.
    Log().clear();
    Drain();
    EXPECT_EQ(Count(parent, WM_PAINT) + Count(child, WM_PAINT), 0u);
    // Hiding the child repaints the parent beneath it.
    int presents = mDesktop->Find(parent)->presentCount;
    ShowWindow(child, SW_HIDE);
    Drain();
    EXPECT_EQ(Rgb(mDesktop->PixelAt(parent, 25, 25)), 0xFF0000u);
    EXPECT_GT(mDesktop->Find(parent)->presentCount, presents);
    Surface captured;
    ASSERT_TRUE(CaptureWindow(parent, &captured));
    EXPECT_EQ(Rgb(captured.PixelAt(25, 25)), 0xFF0000u);
}

TEST_F(WindowTest, DefaultFrameIsDrawnAroundAWhiteClientArea) {
    HWND hwnd = Popup(RECT{0, 0, 200, 120}, WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    Drain();
    RECT bar;
    ASSERT_TRUE(GetTitleBarRect(hwnd, &bar));
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, 0, 0)), 0x404040u); // border
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, bar.left + 2, bar.bottom - 2)), 0x2B5797u); // active caption
    POINT inside{10, 10};
    ClientToScreen(hwnd, &inside);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, inside.x, inside.y)), 0xFFFFFFu);
    // Losing the activation repaints the caption in the inactive colour.
    HWND other = Popup(RECT{300, 0, 400, 100});
    Drain();
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, bar.left + 2, bar.bottom - 2)), 0x8C8C8Cu);
}

TEST_F(WindowTest, DirectDrawingThroughTheWindowCanvasShowsAtOnce) {
    HWND hwnd = Popup(RECT{0, 0, 50, 50});
    Drain();
    Canvas* canvas = GetWindowDC(hwnd);
    ASSERT_NE(canvas, nullptr);
    canvas->FillRect(RECT{0, 0, 10, 10}, 0x00FF00);
    ReleaseDC(hwnd, canvas);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, 5, 5)), 0x00FF00u);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, 20, 20)), 0xFFFFFFu);
}

// A layered window's picture reaches the desktop as it was handed over, and
// a region cuts what of it is shown.
TEST_F(WindowTest, LayeredPicturesReachTheDesktopCutToTheirRegion) {
    HWND hwnd = Popup(RECT{0, 0, 40, 40});
    Drain();
    Surface picture(40, 40);
    {
        Canvas canvas(picture);
        canvas.FillRect(RECT{0, 0, 40, 40}, 0x00FF00);
    }
    const int presents = mDesktop->Find(hwnd)->presentCount;
    ASSERT_TRUE(UpdateLayeredWindow(hwnd, nullptr, picture));
    EXPECT_GT(mDesktop->Find(hwnd)->presentCount, presents);
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, 30, 20)), 0x00FF00u);

    // The caller's picture was copied: drawing on it afterwards shows nothing.
    {
        Canvas canvas(picture);
        canvas.FillRect(RECT{0, 0, 40, 40}, 0x0000FF);
    }
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, 30, 20)), 0x00FF00u);
    // A picture handed over is shown as it is.
    ASSERT_TRUE(UpdateLayeredWindow(hwnd, nullptr, std::move(picture)));
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, 30, 20)), 0x0000FFu);

    ASSERT_TRUE(SetWindowRgn(hwnd, {RECT{0, 0, 20, 40}}, true));
    Drain();
    EXPECT_EQ(Rgb(mDesktop->PixelAt(hwnd, 10, 20)), 0x0000FFu);
    EXPECT_EQ(mDesktop->PixelAt(hwnd, 30, 20) >> 24, 0u);
}

} // namespace
} // namespace kavex::ui::test
