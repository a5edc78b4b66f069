// Drawing of the frame widgets into an off-screen surface: progress bars,
// labels, button looks and the whole frame picture.
#include <gtest/gtest.h>

#include "launcher/windows/FrameWindow.h"
#include "launcher/windows/FrameWidgets.h"
#include "SkinFixture.h"

namespace kavex::test {
namespace {

using namespace ui;

// Fully opaque colours written as alpha, red, green and blue. The tests compare them exactly with
// PixelAt results.
constexpr uint32_t _RED = 0xFFFF0000u;
constexpr uint32_t _BLUE = 0xFF0000FFu;
constexpr uint32_t _GREEN = 0xFF00FF00u;

class FrameWidgetsTest : public SkinFixture {
protected:
    // The pictures must be added before Install. Later calls to loadSkinPicture in these tests
    // find only pictures registered here.
    void SetUp() override {
        SkinFixture::SetUp();
        AddSolid("done.png", 100, 20, _RED);
        AddSolid("rest.png", 100, 20, _BLUE);
        AddSolid("up.png", 10, 10, _RED);
        AddSolid("hover.png", 10, 10, _GREEN);
        AddSolid("pressed.png", 10, 10, _BLUE);
        Install();
    }

    // The bar covers x 10 to 109 and y 5 to 24 (FromSize takes a position and a size, with
    // exclusive ends). The done and rest pictures are 100 x 20, the same as the bar, so one
    // picture pixel is one bar pixel.
    FrameProgressBar MakeBar(float progress, int32_t align) {
        FrameProgressBar bar;
        bar.mRect = WidgetRect::FromSize(10, 5, 100, 20);
        bar.mColor = 0xFFFFFF;
        bar.mSize = 12;
        bar.mAlign = align;
        bar.mImageDone = loadSkinPicture(u"DONE.PNG"); // names are found without regard to case
        bar.mImageRest = loadSkinPicture(u"rest.png");
        bar.mProgress = progress;
        return bar;
    }
};

TEST_F(FrameWidgetsTest, ProgressBarShowsDoneAndRestPicturesAndPaddedPercent) {
    struct Case {
        float progress;
        const char16_t* text;
        uint32_t left, right; // colour near the bar's left and right ends
    } cases[] = {
        {0.0f, u"  0%", _BLUE, _BLUE},
        {1.0f, u"100%", _RED, _RED},
        {0.5f, u" 50%", _RED, _BLUE},
        {0.05f, u"  5%", _RED, _BLUE}, // five pixels of a hundred are done
        // Out-of-range values draw as their nearest end instead of reading past the pictures.
        {1.7f, u"100%", _RED, _RED},
        {-0.3f, u"  0%", _BLUE, _BLUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "progress " << c.progress);
        FrameProgressBar bar = MakeBar(c.progress, 0);
        // PercentText pads to four characters with leading spaces, and clamps out-of-range
        // progress to 0 or 100.
        EXPECT_EQ(String(c.text).View(), bar.PercentText().View());
        Surface target(130, 40);
        Canvas canvas(target);
        canvas.Clear(RECT{0, 0, 130, 40}, _GREEN);
        bar.Draw(canvas);
        // Bottom row of the bar: below the text.
        EXPECT_EQ(c.left, target.PixelAt(12, 23));
        // Row 23 is inside the bar but below the text. Column 107 is near the right end. At 0.05,
        // columns 10 to 14 are done, so (12,23) is red and (107,23) is blue.
        EXPECT_EQ(c.right, target.PixelAt(107, 23));
        // Nothing outside the bar's rectangle changes.
        EXPECT_EQ(_GREEN, target.PixelAt(9, 10));
        EXPECT_EQ(_GREEN, target.PixelAt(110, 10));
        EXPECT_EQ(_GREEN, target.PixelAt(50, 25));
    }
}

// InkColumns looks for pixels unlike blue, the rest picture shown at progress 0, so its first
// value is the leftmost text column. previous starts at -1, so align 0 only has to find text, and
// each later align must move it strictly right.
TEST_F(FrameWidgetsTest, ProgressTextFollowsItsAlignment) {
    int32_t previous = -1;
    for (int32_t align : {0, 1, 2}) {
        FrameProgressBar bar = MakeBar(0.0f, align);
        Surface target(130, 40);
        Canvas canvas(target);
        bar.Draw(canvas);
        auto ink = InkColumns(target, RECT{10, 5, 110, 25}, _BLUE);
        ASSERT_GE(ink.first, 0) << "align " << align;
        EXPECT_GT(ink.first, previous) << "align " << align;
        previous = ink.first;
    }
}

// The label spans columns 20 to 299. Left text must start within a few pixels of 20, right text
// must end between 290 and 300, and centred text lies in between.
TEST_F(FrameWidgetsTest, LabelsAlignLeftCentreAndRight) {
    struct Case {
        int32_t align;
        int32_t minFirst, maxFirst, minLast, maxLast;
    } cases[] = {
        {0, 20, 24, 20, 120},
        {1, 60, 160, 140, 240},
        {2, 100, 299, 290, 300},
        {7, 20, 24, 20, 120}, // unknown values align left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align);
        FrameLabel label;
        label.mRect = WidgetRect::FromSize(20, 10, 280, 40);
        label.mText = u"Kavex";
        label.mColor = 0x000000;
        label.mSize = 16;
        label.mAlign = c.align;
        Surface target(320, 60);
        Canvas canvas(target);
        canvas.Clear(RECT{0, 0, 320, 60}, 0xFFFFFFFFu);
        label.Draw(canvas);
        auto ink = InkColumns(target, RECT{0, 0, 320, 60}, 0xFFFFFFFFu);
        ASSERT_GE(ink.first, 0);
        EXPECT_GE(ink.first, c.minFirst);
        EXPECT_LE(ink.first, c.maxFirst);
        EXPECT_GE(ink.second, c.minLast);
        EXPECT_LE(ink.second, c.maxLast);
        if (c.align == 1) {
            // Centred text must have its middle within 4 pixels of 160, the label's centre (20
            // plus half of 280).
            EXPECT_NEAR((ink.first + ink.second) / 2, 160, 4);
        }
    }
}

// State 9 is outside the known states and draws the up look. The button with only an up picture
// shows it for hover and pressed as well.
TEST_F(FrameWidgetsTest, ButtonLookFollowsStateWithUpStandingIn) {
    FrameButton full;
    full.mImageUp = loadSkinPicture(u"up.png");
    full.mImageHover = loadSkinPicture(u"hover.png");
    full.mImagePressed = loadSkinPicture(u"pressed.png");
    FrameButton upOnly;
    upOnly.mImageUp = loadSkinPicture(u"up.png");
    upOnly.mImageHover = loadSkinPicture(u"missing.png"); // a missing picture leaves the look empty
    ASSERT_EQ(nullptr, upOnly.mImageHover);

    struct Case {
        FrameButton* button;
        int32_t state;
        uint32_t colour;
    } cases[] = {
        {&full, 0, _RED}, {&full, 1, _GREEN}, {&full, 2, _BLUE}, {&full, 9, _RED},
        {&upOnly, 0, _RED}, {&upOnly, 1, _RED}, {&upOnly, 2, _RED},
    };
    for (const Case& c : cases) {
        c.button->mState = c.state;
        // A 20 x 20 button at (4,4). (14,14) is its centre, and (2,2) lies outside it, where a
        // fresh surface still reads 0.
        c.button->mRect = WidgetRect::FromSize(4, 4, 20, 20);
        Surface target(30, 30);
        Canvas canvas(target);
        c.button->Draw(canvas);
        EXPECT_EQ(c.colour, target.PixelAt(14, 14)) << "state " << c.state;
        EXPECT_EQ(0u, target.PixelAt(2, 2));
    }

    FrameButton bare; // no pictures: draws nothing
    bare.mRect = WidgetRect::FromSize(0, 0, 30, 30);
    Surface target(30, 30);
    Canvas canvas(target);
    bare.Draw(canvas);
    EXPECT_EQ(0u, target.PixelAt(15, 15));
}

TEST(FrameWidgetRectTest, ContainmentIsStrict) {
    const WidgetRect rect = WidgetRect::FromSize(10, 20, 30, 40);
    EXPECT_TRUE(rect.StrictlyContains(11, 21));
    EXPECT_TRUE(rect.StrictlyContains(39, 59));
    // In order: the left edge, the right edge, the top edge, the bottom edge, and the top-left and
    // bottom-right corners.
    for (auto [x, y] : {std::pair{10, 30}, {40, 30}, {20, 20}, {20, 60}, {10, 20}, {40, 60}}) {
        EXPECT_FALSE(rect.StrictlyContains(x, y)) << x << ", " << y;
    }
}

class FramePictureTest : public SkinFixture {};

TEST_F(FramePictureTest, TransparentSkinPixelsStayTransparent) {
    // A round-cornered skin: the corners are fully transparent, the edge half.
    AddPicture("skin.png", 40, 30, [](int32_t x, int32_t y) -> uint32_t {
        // The 4 x 4 corners are fully transparent, and row 15 is half-alpha blue.
        if ((x < 4 || x >= 36) && (y < 4 || y >= 26)) return 0x00000000u;
        if (y == 15) return 0x800000FFu;
        return 0xFF336699u;
    });
    AddSolid("button.png", 10, 10, _RED);
    Install();

    FrameWindow frame;
    frame.mBackground = loadSkinPicture(u"skin.png");
    FrameButton button;
    button.mRect = WidgetRect::FromSize(20, 2, 10, 10);
    button.mImageUp = loadSkinPicture(u"button.png");
    frame.mButtons.push_back(std::move(button));

    Surface pixels(40, 30);
    Canvas canvas(pixels);
    // The target is the skin's own 40 x 30, so the background is not stretched and each skin pixel
    // can be checked where it was defined.
    paintFrame(frame, canvas, 40, 30);
    EXPECT_EQ(0u, Alpha(pixels.PixelAt(0, 0)));
    EXPECT_EQ(0u, Alpha(pixels.PixelAt(39, 29)));
    EXPECT_EQ(0xFF336699u, pixels.PixelAt(10, 10));
    // An alpha near 0x80 shows the half-transparent row is kept as it is and not made opaque. A
    // tolerance of 2 allows for rounding.
    EXPECT_NEAR(0x80, int(Alpha(pixels.PixelAt(2, 15))), 2);
    // The button covers (20,2) to (29,11), so (25,7) shows its red up picture over the skin.
    EXPECT_EQ(_RED, pixels.PixelAt(25, 7));
}

} // namespace
} // namespace kavex::test
