// Text: alignment inside a rectangle, wrapping, clipping, measuring, face
// fallback and the logical font heights of labels.
#include <gtest/gtest.h>

#include "canvas_test_pictures.h"
#include "ui/Canvas.h"

namespace kavex::ui {
namespace {

using test::InkBounds;

// Several thresholds below, such as the 24-pixel line box and the 2 * 16 wrapped height, are sized
// for this 16-pixel face, so changing the size means revisiting them.
const SkinFont _FONT{u"Arial", 16};

// Draws on a fresh surface and returns the box of every pixel with non-zero alpha. The default 300
// x 120 surface is larger than every rectangle used here, so the surface edge never trims the ink.
RECT DrawnInk(const String& text, const SkinFont& font, const RECT& rect, Align h, Align v, bool wrap = false,
              int32_t width = 300, int32_t height = 120)
{
    Surface surface(width, height);
    Canvas canvas(surface);
    // Only alpha counts for InkBounds, so the white colour is arbitrary here.
    canvas.DrawText(text, font, rect, h, v, 0xFFFFFF, wrap);
    return InkBounds(surface);
}

TEST(CanvasText, InkLandsWhereTheAlignmentSays)
{
    const RECT box{20, 20, 260, 100};
    // Six of the nine pairs are covered; vertical Far is tried only together with horizontal Far.
    const struct {
        Align h, v;
    } cases[] = {
        {Align::Near, Align::Near},   {Align::Center, Align::Near}, {Align::Far, Align::Near},
        {Align::Near, Align::Center}, {Align::Center, Align::Center}, {Align::Far, Align::Far},
    };
    // MeasureText gives the ink size, so each drawing's ink width is compared with this one
    // measurement.
    const SIZE measured = MeasureText(_FONT, u"Aligned");
    for (const auto& c : cases) {
        const RECT ink = DrawnInk(u"Aligned", _FONT, box, c.h, c.v);
        SCOPED_TRACE(testing::Message() << "h " << int(c.h) << " v " << int(c.v));
        // Nothing drawn gives an empty RECT, so this assert stops the case before the position
        // checks read zeros.
        ASSERT_GT(ink.Width(), 0);
        EXPECT_GE(ink.left, box.left);
        EXPECT_LE(ink.right, box.right);
        EXPECT_NEAR(ink.Width(), measured.cx, 2);
        switch (c.h) {
        case Align::Near:
            // The 3-pixel slack allows for the glyph's side bearing.
            EXPECT_LE(ink.left, box.left + 3);
            break;
        case Align::Center:
            // Compared as doubles: the box 20..260 has centre 140, and the ink's midpoint must
            // fall within 2.5 of it.
            EXPECT_NEAR((ink.left + ink.right) / 2.0, (box.left + box.right) / 2.0, 2.5);
            break;
        case Align::Far:
            EXPECT_GE(ink.right, box.right - 3);
            break;
        }
        // Vertically the line box is placed, so the ink sits inside it.
        switch (c.v) {
        case Align::Near:
            EXPECT_LE(ink.bottom, box.top + 24);
            break;
        case Align::Center:
            // The slack is wider than horizontally because the line box, not the ink, is centred,
            // so the ascent and descent shift the ink's midpoint.
            EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (box.top + box.bottom) / 2.0, 4);
            break;
        case Align::Far:
            EXPECT_GE(ink.top, box.bottom - 24);
            break;
        }
    }
}

TEST(CanvasText, TextIsOpaqueInTheGivenColourAndClipped)
{
    Surface surface(120, 40);
    Canvas canvas(surface);
    // 32 capitals at size 30 are far wider than the 50-pixel rectangle. The empty face name tests
    // the fallback path as well.
    canvas.DrawText(u"IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII", SkinFont{u"", 30}, RECT{10, 5, 60, 35}, Align::Near,
                    Align::Center, 0x3366CC);
    const RECT ink = InkBounds(surface);
    EXPECT_GE(ink.left, 10);
    // An exact match: the clip falls at the right side of the rectangle, not near it.
    EXPECT_EQ(ink.right, 60) << "a line longer than the rectangle is cut at its edge";
    // Only fully opaque pixels must equal the colour with alpha FF. Antialiased edge pixels are
    // skipped, and solid makes sure at least one opaque pixel was checked.
    bool solid = false;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 120; ++x)
            if (surface.PixelAt(x, y) >> 24 == 0xFF) {
                solid = true;
                ASSERT_EQ(surface.PixelAt(x, y), 0xFF3366CCu);
            }
    EXPECT_TRUE(solid);
}

TEST(CanvasText, WrappingBreaksBetweenWordsInsideTheRectangle)
{
    const String text = u"several short words that cannot fit on one line";
    // The box is 100 pixels wide, much narrower than the sentence on one line.
    const RECT box{10, 10, 110, 115};
    const RECT single = DrawnInk(text, _FONT, box, Align::Near, Align::Near, false);
    const RECT wrapped = DrawnInk(text, _FONT, box, Align::Near, Align::Near, true);
    // Unwrapped, the text stays one line, and the overflow is clipped at the box's right side.
    EXPECT_LT(single.Height(), 24);
    EXPECT_GT(wrapped.Height(), 2 * 16) << "three lines or more";
    EXPECT_LE(wrapped.right, box.right);

    // Wrapped lines are aligned one by one: right-aligned lines all end at the edge.
    const RECT right = DrawnInk(text, _FONT, box, Align::Far, Align::Near, true);
    EXPECT_GE(right.right, box.right - 3);
    EXPECT_GT(right.left, box.left) << "the widest line does not fill the whole width";
}

TEST(CanvasText, EmptyRectangleSidesAnchorTheTextAtAPoint)
{
    // Zero width and height: Near starts at the point, Far ends there, unclipped.
    const RECT point{150, 60, 150, 60};
    // Near/Near puts the ink right of and below the point.
    const RECT nearInk = DrawnInk(u"Point", _FONT, point, Align::Near, Align::Near);
    EXPECT_NEAR(nearInk.left, 150, 3);
    EXPECT_GE(nearInk.top, 60);
    // Far/Far puts the ink left of and above the point.
    const RECT farInk = DrawnInk(u"Point", _FONT, point, Align::Far, Align::Far);
    EXPECT_NEAR(farInk.right, 150, 3);
    EXPECT_LE(farInk.bottom, 60);
    const RECT centred = DrawnInk(u"Point", _FONT, point, Align::Center, Align::Center);
    EXPECT_NEAR((centred.left + centred.right) / 2.0, 150, 2.5);
}

TEST(CanvasText, MeasuringGivesTheInkSize)
{
    // Empty text measures 0 x 0; a zero or negative size gives zero width rather than an error.
    EXPECT_EQ(MeasureText(_FONT, u"").cx, 0);
    EXPECT_EQ(MeasureText(_FONT, u"").cy, 0);
    EXPECT_EQ(MeasureText(SkinFont{u"Arial", 0}, u"x").cx, 0);
    EXPECT_EQ(MeasureText(SkinFont{u"Arial", -3}, u"x").cx, 0);

    const SIZE word = MeasureText(_FONT, u"Menu");
    // A zero-size rectangle anchors the text without clipping, so the whole ink is on the surface.
    const RECT ink = DrawnInk(u"Menu", _FONT, RECT{10, 10, 10, 10}, Align::Near, Align::Near);
    EXPECT_NEAR(word.cx, ink.Width(), 2);
    EXPECT_NEAR(word.cy, ink.Height(), 2);
    // The ink of lower-case letters without ascenders is shorter than the em.
    EXPECT_LT(MeasureText(_FONT, u"acemnorsuvwxz").cy, MeasureText(_FONT, u"Hg").cy);
    EXPECT_GT(MeasureText(_FONT, u"Menu items").cx, word.cx);
    // Doubling the size roughly doubles the width; 3 pixels cover the rounding.
    const SIZE doubled = MeasureText(SkinFont{u"Arial", 32}, u"Menu");
    EXPECT_NEAR(doubled.cx, 2 * word.cx, 3);
}

TEST(CanvasText, MissingFacesFallBackAndChineseTextIsDrawn)
{
    // An uninstalled face measures like the sans-serif default.
    const SIZE fallback = MeasureText(SkinFont{u"No Such Face 9731", 14}, u"Fallback text");
    const SIZE sans = MeasureText(SkinFont{u"sans-serif", 14}, u"Fallback text");
    // Exact equality: the missing face resolves to the same face as "sans-serif".
    EXPECT_EQ(fallback.cx, sans.cx);
    EXPECT_EQ(fallback.cy, sans.cy);

    // The skin's default label face names a Chinese font; its text must come
    // out as glyphs of roughly one em each, not as missing-glyph boxes of nothing.
    const String chinese = u"\u9ed1\u4f53\u6587\u5b57"; // 黑体文字
    const SkinFont heiti{u"\u9ed1\u4f53", 20};
    const SIZE size = MeasureText(heiti, chinese);
    // Four glyphs at 20 pixels must measure between 64 and 88 pixels wide.
    EXPECT_GT(size.cx, 4 * 20 * 0.8);
    EXPECT_LT(size.cx, 4 * 20 * 1.1);
    const RECT ink = DrawnInk(chinese, heiti, RECT{0, 0, 300, 120}, Align::Center, Align::Center);
    EXPECT_NEAR(ink.Width(), size.cx, 2);
    // Taller than 14 pixels, so real glyphs were drawn, not empty boxes.
    EXPECT_GT(ink.Height(), 14);
}

TEST(CanvasText, LogicalHeightsOfLabels)
{
    // A negative height is the em itself: -12 gives 12 pixels.
    EXPECT_EQ(LogicalFont(u"Arial", -12).pixelSize, 12);
    EXPECT_EQ(LogicalFont(u"Arial", -12).face, String(u"Arial"));

    // A positive height is the cell: ascent plus descent, so the em is smaller.
    const double cell = LogicalFont(u"Arial", 20).pixelSize;
    // For 20 the em must fall between 12 and 20 pixels.
    EXPECT_LT(cell, 20);
    EXPECT_GT(cell, 20 * 0.6);
    // A height of 0 gives the same size as 16.
    EXPECT_DOUBLE_EQ(LogicalFont(u"Arial", 0).pixelSize, LogicalFont(u"Arial", 16).pixelSize);
    // Exact doubling: the cell-to-em conversion is a pure ratio with no rounding.
    EXPECT_DOUBLE_EQ(LogicalFont(u"Arial", 40).pixelSize, 2 * cell);
}

TEST(CanvasText, PercentTextIsThreeWideWithoutDecimals)
{
    const struct {
        double progress;
        const char16_t* text;
    } cases[] = {
        {0.0, u"  0%"}, {0.05, u"  5%"}, {0.123, u" 12%"}, {0.5, u" 50%"}, {0.996, u"100%"}, {1.0, u"100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPercent(c.progress), String(c.text)) << c.progress;
}

} // namespace
} // namespace kavex::ui
