// The loading screen: where the picture, the percentage and the message go,
// and how the animation clock moves the frames on.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "canvas_test_pictures.h"
#include "ui/Canvas.h"
#include "ui/LoadingScreen.h"

namespace kavex::ui {
namespace {

// The background is the opaque dark colour the loading screen clears to.
constexpr uint32_t _BACKGROUND = 0xFF111111, _RED = 0xFFFF0000;

// A threshold of 0x60 rejects both the 0x11 background and the dark red picture, whose green and
// blue are zero. Only bright text ink passes.
bool IsWhitish(uint32_t argb)
{
    // Text ink over the dark background: every channel well above 0x11.
    return ((argb >> 16) & 0xFF) > 0x60 && ((argb >> 8) & 0xFF) > 0x60 && (argb & 0xFF) > 0x60;
}

// The bounding box of text ink (whitish pixels) inside `area`.
RECT WhiteInk(const Surface& surface, const RECT& area)
{
    // The box starts inverted, so the first hit sets all four edges. The loop bounds clamp `area`
    // to the surface, so an area reaching past the surface reads nothing outside it.
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = std::max(0, area.top); y < std::min(surface.Height(), area.bottom); ++y)
        for (int32_t x = std::max(0, area.left); x < std::min(surface.Width(), area.right); ++x)
            if (IsWhitish(surface.PixelAt(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                // Right and bottom are exclusive, so a single pixel at (x, y) gives a box of width
                // 1.
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    // When no ink is found, an empty RECT is returned, which the tests compare against RECT{}.
    return box.left == INT32_MAX ? RECT{} : box;
}

class LoadingScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Dark red, so that white text stands out on it as well.
        const auto png = test::SolidPng(60, 20, 0xFF800000);
        // A 60 x 20 dark red picture is shared by every test in this fixture.
        mPicture = Image::FromBytes(png.data(), png.size());
        ASSERT_NE(mPicture, nullptr);
    }
    // Paints onto a fresh, transparent surface of the given size and returns that surface.
    Surface Paint(int32_t width, int32_t height, double progress, const String& message, bool showMessage)
    {
        Surface surface(width, height);
        Canvas canvas(surface);
        PaintLoadingScreen(canvas, width, height, mPicture.get(), progress, message, showMessage);
        return surface;
    }
    std::unique_ptr<Image> mPicture;
};

TEST_F(LoadingScreenTest, PictureCornerSitsByTheMiddle)
{
    // Each expected corner equals (width - 2) / 2 and (height - 2) / 2 with integer division: 400
    // and 401 both give 199, and 1 gives -1 / 2 = 0.
    const struct {
        int32_t width, height, x, y;
    } cases[] = {
        {400, 300, 199, 149}, {401, 301, 199, 149}, {200, 100, 99, 49}, {3, 3, 0, 0},
        {1, 1, 0, 0}, // (1 - 2) / 2 truncates towards zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Surface s = Paint(c.width, c.height, 0.0, u"", false);
        EXPECT_EQ(s.PixelAt(c.x, c.y), 0xFF800000u) << "the picture's corner";
        // The neighbour probes run only when they fall on the surface. For 3 x 3 and 1 x 1, only
        // the corner itself is checked.
        if (c.x > 0) {
            EXPECT_EQ(s.PixelAt(c.x - 1, c.y), _BACKGROUND);
        }
        if (c.y > 0) {
            EXPECT_EQ(s.PixelAt(c.x, c.y - 1), _BACKGROUND);
        }
        if (c.x + 60 < c.width) {
            EXPECT_EQ(s.PixelAt(c.x + 60, c.y), _BACKGROUND);
        }
        if (c.x + 59 < c.width && c.y + 19 < c.height) {
            EXPECT_EQ(s.PixelAt(c.x + 59, c.y + 19), 0xFF800000u) << "drawn in its own size";
        }
    }
}

TEST_F(LoadingScreenTest, BackgroundIsOpaqueAndPercentCentredOnThePicture)
{
    // With showMessage false, the message text must leave no ink anywhere.
    const Surface s = Paint(400, 300, 0.42, u"never shown", false);
    EXPECT_EQ(s.PixelAt(0, 0), _BACKGROUND);
    EXPECT_EQ(s.PixelAt(399, 299), _BACKGROUND);

    // This is the corner (199, 149) for a 400 x 300 screen plus the picture's 60 x 20 size.
    const RECT picture{199, 149, 259, 169};
    const RECT ink = WhiteInk(s, picture);
    ASSERT_GT(ink.Width(), 0) << "the percentage is drawn";
    EXPECT_NEAR((ink.left + ink.right) / 2.0, (picture.left + picture.right) / 2.0, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (picture.top + picture.bottom) / 2.0, 3);
    // The ink over the whole screen equals the ink inside the picture, so no other white is drawn.
    EXPECT_EQ(WhiteInk(s, RECT{0, 0, 400, 300}), ink) << "nothing white outside the picture";

    // It is exactly the percentage text in white 10-pixel Arial.
    Surface expected(400, 300);
    Canvas canvas(expected);
    canvas.Clear(RECT{0, 0, 400, 300}, _BACKGROUND);
    canvas.DrawImage(mPicture.get(), 199, 149, 60, 20);
    // The exact pixel match holds only if the screen draws this same string, font, rectangle and
    // centring. 0.42 shows as " 42%" with a leading space.
    canvas.DrawText(u" 42%", SkinFont{u"Arial", 10}, picture, Align::Center, Align::Center, 0xFFFFFF);
    for (int32_t y = picture.top; y < picture.bottom; ++y)
        for (int32_t x = picture.left; x < picture.right; ++x)
            ASSERT_EQ(s.PixelAt(x, y), expected.PixelAt(x, y)) << x << "," << y;
}

TEST_F(LoadingScreenTest, MessageGoesInTheBoxUnderThePicture)
{
    const Surface quiet = Paint(800, 600, 1.0, u"Invalid loader, contact support", false);
    const Surface told = Paint(800, 600, 1.0, u"Invalid loader, contact support", true);
    // Picture at (399, 299), 60 x 20: the box is (229, 319) to (629, 379).
    const RECT box{399 + 30 - 200, 299 + 20, 399 + 30 + 200, 299 + 20 + 60};
    EXPECT_EQ(WhiteInk(quiet, box), RECT{});
    const RECT ink = WhiteInk(told, box);
    ASSERT_GT(ink.Width(), 100);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, (box.left + box.right) / 2.0, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (box.top + box.bottom) / 2.0, 4);
    // Nothing is drawn below the message box.
    EXPECT_EQ(WhiteInk(told, RECT{0, box.bottom, 800, 600}), RECT{});
}

TEST_F(LoadingScreenTest, WithoutPictureTheTextStillCentresOnTheCorner)
{
    Surface s(200, 100);
    Canvas canvas(s);
    // Without a picture, the percentage still centres on the corner point (99, 49) of a 200 x 100
    // screen.
    PaintLoadingScreen(canvas, 200, 100, nullptr, 1.0, u"", false);
    const RECT ink = WhiteInk(s, RECT{0, 0, 200, 100});
    ASSERT_GT(ink.Width(), 0);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 99, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 49, 3);
}

TEST(LoadingAnimation, AdvancesOnceMoreThan83MsHaveGathered)
{
    const struct {
        std::vector<uint32_t> deltas;
        uint32_t frame;
    } cases[] = {
        {{83}, 0},
        {{84}, 1},
        {{40, 43}, 0},      // exactly 83 is not more
        {{40, 43, 1}, 1},
        {{50, 34}, 1},
        {{84, 83}, 1},      // the gathered time starts again after an advance
        {{84, 84}, 2},
        {{5000}, 1},        // a long pause moves on by one frame only
        {{0xFFFFFFFF, 0xFFFFFFFF}, 2}, // no wrap-around of the gathered time
    };
    for (const auto& c : cases) {
        LoadingAnimation animation;
        for (uint32_t delta : c.deltas)
            animation.Advance(delta);
        EXPECT_EQ(animation.Frame(), c.frame) << "after " << c.deltas.size() << " ticks starting " << c.deltas[0];
    }

    // Each 100 ms tick exceeds 83 ms, so it advances exactly one frame. After 24 ticks, 24 mod 24
    // brings the frame back to 0.
    LoadingAnimation animation;
    for (int i = 0; i < 24; ++i)
        animation.Advance(100);
    EXPECT_EQ(animation.Frame(), 0u) << "24 frames, then the first again";
    animation.Advance(100);
    EXPECT_EQ(animation.Frame(), 1u);
}

TEST(LoadingAnimation, SelectsTheFrameOnThePicture)
{
    const auto gif = test::MakeGif(2, 2, {test::SolidFrame(4, 1), test::SolidFrame(4, 2), test::SolidFrame(4, 3)});
    auto image = Image::FromBytes(gif.data(), gif.size());
    ASSERT_NE(image, nullptr);
    LoadingAnimation animation;
    const uint32_t expected[3] = {_RED, 0xFF00FF00, 0xFF0000FF};
    // Each 84 ms tick advances one frame, so tick t shows frame t mod 24 and the picture frame (t
    // mod 24) mod 3. For example, tick 25 gives frame 1, which is drawn green.
    for (uint32_t tick = 1; tick <= 30; ++tick) {
        const uint32_t frame = animation.Advance(84, image.get());
        EXPECT_EQ(frame, tick % 24);
        EXPECT_EQ(image->ActiveFrame(), frame % 3);
        Surface s(2, 2);
        Canvas canvas(s);
        canvas.DrawImage(image.get(), 0, 0, 2, 2);
        ASSERT_EQ(s.PixelAt(1, 1), expected[frame % 3]);
    }
}

} // namespace
} // namespace kavex::ui
