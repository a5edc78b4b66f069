// Fills, stretched and partial pictures, surfaces and canvas state, checked
// pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <utility>

#include "canvas_test_pictures.h"
#include "ui/Canvas.h"

namespace kavex::ui {
namespace {

constexpr uint32_t _RED = 0xFFFF0000, _GREEN = 0xFF00FF00, _BLUE = 0xFF0000FF, _WHITE = 0xFFFFFFFF;

// A picture of four single-colour quadrants: red, green / blue, white.
std::unique_ptr<Image> Quadrants(int32_t side)
{
    const auto png = test::MakePng(side, side, [side](int32_t x, int32_t y) -> uint32_t {
        const bool right = x >= side / 2, bottom = y >= side / 2;
        return bottom ? (right ? _WHITE : _BLUE) : (right ? _GREEN : _RED);
    });
    return Image::FromBytes(png.data(), png.size());
}

TEST(CanvasFill, ClearReplacesAndFillsBlend)
{
    Surface surface(6, 2);
    Canvas canvas(surface);
    canvas.FillRect(RECT{0, 0, 6, 2}, 0x123456);
    EXPECT_EQ(surface.PixelAt(5, 1), 0xFF123456u) << "script colours are drawn opaque";

    canvas.Clear(RECT{0, 0, 2, 2});
    EXPECT_EQ(surface.PixelAt(1, 1), 0u) << "clearing replaces alpha too";
    canvas.Clear(RECT{2, 0, 4, 2}, 0x40FFFFFF);
    EXPECT_EQ(surface.PixelAt(3, 0) >> 24, 0x40u);

    // A translucent fill blends with what is there: half white over the blue-green.
    canvas.FillRectArgb(RECT{4, 0, 6, 2}, 0x80FFFFFF);
    const uint32_t blended = surface.PixelAt(4, 0);
    EXPECT_EQ(blended >> 24, 0xFFu);
    EXPECT_NEAR(int((blended >> 16) & 0xFF), (0x12 + 0xFF) / 2, 2);
    EXPECT_EQ(surface.PixelAt(3, 1) >> 24, 0x40u) << "nothing outside the rectangle changes";
}

TEST(CanvasImage, StretchedPictureFillsExactlyItsRectangle)
{
    auto image = Quadrants(2);
    ASSERT_NE(image, nullptr);
    Surface surface(40, 30);
    Canvas canvas(surface);
    // Each quadrant becomes 10 x 5. Smooth scaling blends neighbouring
    // colours only around the middle lines; the outer half of every quadrant
    // and the picture's own edges keep the exact colours.
    canvas.DrawImage(image.get(), 5, 5, 20, 10);

    const struct {
        int32_t x, y;
        uint32_t colour;
    } probes[] = {
        {5, 5, _RED},      {9, 6, _RED},     {8, 7, _RED},        // top-left
        {20, 6, _GREEN},   {24, 5, _GREEN},                       // top-right
        {7, 13, _BLUE},    {5, 14, _BLUE},                        // bottom-left
        {22, 12, _WHITE},  {24, 14, _WHITE},                      // bottom-right, last pixel
        {4, 5, 0},         {25, 5, 0},       {5, 4, 0}, {5, 15, 0} // just outside on every side
    };
    for (const auto& p : probes)
        EXPECT_EQ(surface.PixelAt(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

TEST(CanvasImage, StretchingByPointsMatchesTheRectangleForm)
{
    auto image = Quadrants(4);
    ASSERT_NE(image, nullptr);
    Surface byPoints(30, 20), byRect(30, 20);
    {
        Canvas canvas(byPoints);
        canvas.DrawImageStretched(image.get(), 30, 20);
    }
    {
        Canvas canvas(byRect);
        canvas.DrawImage(image.get(), 0, 0, 30, 20);
    }
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x)
            ASSERT_EQ(byPoints.PixelAt(x, y), byRect.PixelAt(x, y)) << x << "," << y;
    EXPECT_EQ(byPoints.PixelAt(0, 0), _RED);
    EXPECT_EQ(byPoints.PixelAt(29, 19), _WHITE);

    // Mirrored by its points: the right edge comes first.
    Surface mirrored(30, 20);
    Canvas canvas(mirrored);
    canvas.DrawImagePoints(image.get(), POINT{30, 0}, POINT{0, 0}, POINT{30, 20});
    EXPECT_EQ(mirrored.PixelAt(0, 0), _GREEN);
    EXPECT_EQ(mirrored.PixelAt(29, 0), _RED);
    // A flat parallelogram draws nothing and leaves the canvas working.
    canvas.DrawImagePoints(image.get(), POINT{0, 0}, POINT{10, 0}, POINT{20, 0});
    canvas.FillRect(RECT{0, 0, 1, 1}, 0x0000FF);
    EXPECT_EQ(mirrored.PixelAt(0, 0), _BLUE);
}

TEST(CanvasImage, PartIsDrawnUnscaledAndOnlyWhereThePictureIs)
{
    auto image = Quadrants(4);
    ASSERT_NE(image, nullptr);
    Surface surface(20, 20);
    Canvas canvas(surface);
    canvas.DrawImagePart(image.get(), 10, 10, 2, 0, 2, 2); // the green quadrant
    EXPECT_EQ(surface.PixelAt(10, 10), _GREEN);
    EXPECT_EQ(surface.PixelAt(11, 11), _GREEN);
    EXPECT_EQ(surface.PixelAt(12, 10), 0u);
    EXPECT_EQ(surface.PixelAt(10, 12), 0u);
    EXPECT_EQ(surface.PixelAt(9, 10), 0u);

    // A source rectangle reaching past the picture draws only the picture's part.
    canvas.DrawImagePart(image.get(), 0, 0, 2, 2, 10, 10);
    EXPECT_EQ(surface.PixelAt(0, 0), _WHITE);
    EXPECT_EQ(surface.PixelAt(1, 1), _WHITE);
    EXPECT_EQ(surface.PixelAt(2, 0), 0u);
    EXPECT_EQ(surface.PixelAt(0, 2), 0u);

    // A progress bar's split: the done part from one picture, the rest from another.
    Surface bar(10, 1);
    Canvas barCanvas(bar);
    const auto done = test::SolidPng(10, 1, _GREEN), rest = test::SolidPng(10, 1, _BLUE);
    auto doneImage = Image::FromBytes(done.data(), done.size());
    auto restImage = Image::FromBytes(rest.data(), rest.size());
    barCanvas.DrawImagePart(doneImage.get(), 0, 0, 0, 0, 3, 1);
    barCanvas.DrawImagePart(restImage.get(), 3, 0, 3, 0, 7, 1);
    EXPECT_EQ(bar.PixelAt(2, 0), _GREEN);
    EXPECT_EQ(bar.PixelAt(3, 0), _BLUE);
    EXPECT_EQ(bar.PixelAt(9, 0), _BLUE);
}

TEST(CanvasImage, NullPictureAndDegenerateSizesDrawNothing)
{
    auto image = Quadrants(2);
    Surface surface(4, 4);
    Canvas canvas(surface);
    canvas.DrawImage(nullptr, 0, 0, 4, 4);
    canvas.DrawImagePart(nullptr, 0, 0, 0, 0, 2, 2);
    canvas.DrawImageStretched(nullptr, 4, 4);
    canvas.DrawImage(image.get(), 0, 0, 0, 4);
    canvas.DrawImagePart(image.get(), 0, 0, 0, 0, 0, 2);
    canvas.DrawImage(image.get(), std::nan(""), 0, 4, 4);
    canvas.Translate(std::numeric_limits<double>::infinity(), 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            ASSERT_EQ(surface.PixelAt(x, y), 0u);
    // The context survived all of that.
    canvas.DrawImage(image.get(), 0, 0, 4, 4);
    EXPECT_EQ(surface.PixelAt(3, 3), _WHITE);
}

TEST(CanvasState, TranslationClipAndRestore)
{
    Surface surface(10, 10);
    Canvas canvas(surface);
    canvas.Save();
    canvas.Translate(5, 5);
    canvas.ClipRect(RECT{0, 0, 2, 2});
    canvas.FillRect(RECT{-5, -5, 5, 5}, 0xFF0000);
    canvas.Restore();
    EXPECT_EQ(surface.PixelAt(5, 5), _RED);
    EXPECT_EQ(surface.PixelAt(6, 6), _RED);
    EXPECT_EQ(surface.PixelAt(7, 7), 0u) << "clipped";
    EXPECT_EQ(surface.PixelAt(4, 4), 0u) << "clipped";

    // Restored: no translation, no clip; a stray Restore changes nothing.
    canvas.Restore();
    canvas.FillRect(RECT{0, 0, 1, 1}, 0x00FF00);
    EXPECT_EQ(surface.PixelAt(0, 0), _GREEN);
}

TEST(CanvasSurface, DrawBlendsAndCopyReplaces)
{
    Surface source(2, 1);
    {
        Canvas canvas(source);
        canvas.Clear(RECT{0, 0, 1, 1}, 0xFF0000FF);
        // pixel 1 stays transparent
    }
    Surface target(4, 1);
    Canvas canvas(target);
    canvas.FillRect(RECT{0, 0, 4, 1}, 0x00FF00);
    canvas.DrawSurface(source, 0, 0);
    EXPECT_EQ(target.PixelAt(0, 0), _BLUE);
    EXPECT_EQ(target.PixelAt(1, 0), _GREEN) << "transparent source pixels leave the target";
    canvas.CopySurface(source, 2, 0);
    EXPECT_EQ(target.PixelAt(2, 0), _BLUE);
    EXPECT_EQ(target.PixelAt(3, 0), 0u) << "a copy carries the source's alpha";
}

TEST(CanvasSurface, CanvasOverNothingIsHarmless)
{
    Surface none;
    Canvas overNone(none);
    overNone.FillRect(RECT{0, 0, 10, 10}, 0xFFFFFF);
    overNone.DrawText(u"text", SkinFont{u"", 12}, RECT{0, 0, 50, 20}, Align::Near, Align::Near, 0xFFFFFF);
    Canvas overNull(static_cast<cairo_t*>(nullptr));
    overNull.Clear(RECT{0, 0, 1, 1});
    EXPECT_FALSE(none.IsValid());
}

TEST(CanvasSurface, BorrowedContextIsLeftAsItWas)
{
    Surface surface(4, 4);
    cairo_t* cr = cairo_create(surface.Native());
    {
        Canvas canvas(cr);
        canvas.Translate(2, 2);
        canvas.Save();
        canvas.ClipRect(RECT{0, 0, 1, 1});
    }
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    EXPECT_EQ(surface.PixelAt(0, 0), _RED);
}

} // namespace
} // namespace kavex::ui

namespace kavex::ui {
namespace {

// The share of pixels whose channels differ by more than `tolerance` anywhere.
double DifferingShare(const Surface& a, const Surface& b, uint32_t tolerance)
{
    int64_t differing = 0;
    for (int32_t y = 0; y < a.PixelHeight(); ++y)
        for (int32_t x = 0; x < a.PixelWidth(); ++x) {
            const uint32_t p = a.PixelAt(x, y), q = b.PixelAt(x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                const int32_t d = int32_t((p >> shift) & 0xFF) - int32_t((q >> shift) & 0xFF);
                if (uint32_t(std::abs(d)) > tolerance) {
                    ++differing;
                    break;
                }
            }
        }
    return double(differing) / double(int64_t(a.PixelWidth()) * a.PixelHeight());
}

// Pixels that are neither transparent nor fully opaque: the soft edge.
int64_t PartialPixels(const Surface& surface)
{
    int64_t partial = 0;
    for (int32_t y = 0; y < surface.PixelHeight(); ++y)
        for (int32_t x = 0; x < surface.PixelWidth(); ++x) {
            const uint32_t a = surface.PixelAt(x, y) >> 24;
            partial += a != 0 && a != 255;
        }
    return partial;
}

// A HiDPI surface keeps logical coordinates for whoever draws and holds
// scale x scale device pixels for each: fills land on whole device pixels,
// text is rasterised at the device's resolution (as sharp as text drawn at
// twice the size on an ordinary surface, far sharper than a stretched
// one), and the logical size and the hit test stay those of the window.
TEST(CanvasScale, DrawsInLogicalCoordinatesAtDeviceResolution)
{
    Surface scaled(60, 30, 2);
    ASSERT_TRUE(scaled.IsValid());
    EXPECT_EQ(scaled.Width(), 60);
    EXPECT_EQ(scaled.Height(), 30);
    EXPECT_EQ(scaled.PixelWidth(), 120);
    EXPECT_EQ(scaled.PixelHeight(), 60);
    EXPECT_EQ(scaled.Scale(), 2);
    {
        Canvas canvas(scaled);
        EXPECT_EQ(canvas.DeviceScale(), 2);
        canvas.FillRect(RECT{10, 5, 11, 6}, 0x00FF00);
    }
    for (auto [x, y, expected] : {std::tuple{20, 10, _GREEN}, {21, 11, _GREEN}, {19, 10, 0u}, {22, 11, 0u},
                                  {20, 12, 0u}}) {
        EXPECT_EQ(scaled.PixelAt(x, y), expected) << x << ", " << y;
    }
    EXPECT_TRUE(scaled.CoversPoint(10, 5));
    EXPECT_FALSE(scaled.CoversPoint(11, 5));
    EXPECT_FALSE(scaled.CoversPoint(60, 5)) << "outside the logical size";

    // Text: the scaled surface against the same text at twice the size on
    // an ordinary surface, and against an ordinary rendering stretched.
    const String text = u"Kavex 登录 \U0001F600 \U00020000";
    Surface sharp(60, 30, 2), reference(120, 60), small(60, 30), stretched(120, 60);
    Canvas(sharp).DrawText(text, SkinFont{u"Sans", 12}, RECT{2, 2, 58, 28}, Align::Near, Align::Near, 0xFFFFFF);
    Canvas(reference).DrawText(text, SkinFont{u"Sans", 24}, RECT{4, 4, 116, 56}, Align::Near, Align::Near, 0xFFFFFF);
    Canvas(small).DrawText(text, SkinFont{u"Sans", 12}, RECT{2, 2, 58, 28}, Align::Near, Align::Near, 0xFFFFFF);
    {
        Canvas canvas(stretched);
        cairo_scale(canvas.Native(), 2, 2);
        cairo_set_source_surface(canvas.Native(), small.Native(), 0, 0);
        cairo_paint(canvas.Native());
    }
    ASSERT_GT(test::InkBounds(sharp).Width(), 0);
    EXPECT_LT(DifferingShare(sharp, reference, 48), 0.02) << "drawn like text of twice the size";
    EXPECT_LT(PartialPixels(sharp) * 3, PartialPixels(stretched) * 2) << "fewer soft pixels than stretched text";

    // A picture stretched onto the scaled surface is filtered, not blocky:
    // the edge between two colours gets intermediate device pixels.
    Surface picture(4, 2, 2);
    auto quadrants = Quadrants(2);
    Canvas(picture).DrawImage(quadrants.get(), 0, 0, 4, 2);
    EXPECT_EQ(picture.PixelAt(0, 0), _RED);
    EXPECT_EQ(picture.PixelAt(7, 0), _GREEN);
    const uint32_t middle = picture.PixelAt(3, 0);
    EXPECT_NE(middle, _RED);
    EXPECT_NE(middle, _GREEN);
}

TEST(CanvasScale, OutOfRangeScalesAreHeldToWhatASurfaceTakes)
{
    for (auto [asked, taken] : {std::pair{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {100, Surface::_MAX_SCALE}}) {
        Surface surface(5, 4, asked);
        ASSERT_TRUE(surface.IsValid()) << asked;
        EXPECT_EQ(surface.Scale(), taken) << asked;
        EXPECT_EQ(surface.Width(), 5);
        EXPECT_EQ(surface.PixelWidth(), 5 * taken);
    }
    EXPECT_FALSE(Surface(INT32_MAX / 2 + 1, 2, 2).IsValid()) << "device size overflows";
}

} // namespace
} // namespace kavex::ui
