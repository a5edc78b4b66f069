// Picture decoding: PNG alpha, every frame of an animated GIF, and refusal
// of bytes that are no picture.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "canvas_test_pictures.h"
#include "ui/Canvas.h"

namespace kavex::ui {
namespace {

using test::GifFrame;
using test::MakeGif;
using test::MakePng;
using test::SolidFrame;

constexpr uint32_t _RED = 0xFFFF0000, _GREEN = 0xFF00FF00, _BLUE = 0xFF0000FF;

// The active frame drawn unscaled onto a transparent surface of its size.
Surface Render(const Image& image)
{
    Surface surface(image.Width(), image.Height());
    Canvas canvas(surface);
    canvas.DrawImage(&image, 0, 0, image.Width(), image.Height());
    return surface;
}

TEST(ImageDecode, PngKeepsItsAlphaWhenDrawn)
{
    // Left column opaque red, middle half-transparent green, right fully transparent.
    const auto png = MakePng(3, 2, [](int32_t x, int32_t) -> uint32_t {
        return x == 0 ? _RED : x == 1 ? 0x8000FF00 : 0x00000000;
    });
    auto image = Image::FromBytes(png.data(), png.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 3);
    EXPECT_EQ(image->Height(), 2);
    EXPECT_EQ(image->FrameCount(), 1u);

    const Surface onTransparent = Render(*image);
    EXPECT_EQ(onTransparent.PixelAt(0, 1), _RED);
    EXPECT_EQ(onTransparent.PixelAt(1, 1), 0x8000FF00u);
    EXPECT_EQ(onTransparent.PixelAt(2, 1), 0u) << "transparent pixels must stay transparent";

    // Over an opaque background the transparent part shows the background
    // and the half-transparent one blends with it.
    Surface onBlue(3, 2);
    Canvas canvas(onBlue);
    canvas.FillRect(RECT{0, 0, 3, 2}, 0x0000FF);
    canvas.DrawImage(image.get(), 0, 0, 3, 2);
    EXPECT_EQ(onBlue.PixelAt(0, 0), _RED);
    EXPECT_EQ(onBlue.PixelAt(2, 0), _BLUE);
    const uint32_t blended = onBlue.PixelAt(1, 0);
    EXPECT_EQ(blended >> 24, 0xFFu);
    EXPECT_NEAR(int((blended >> 8) & 0xFF), 128, 2);
    EXPECT_NEAR(int(blended & 0xFF), 127, 2);
}

// PNG pictures are read by Cairo; every pixel must come out as gdk-pixbuf
// gives it, premultiplied, for pictures with and without alpha.
TEST(ImageDecode, PngPixelsMatchTheGeneralDecoderWithAndWithoutAlpha)
{
    for (const bool alpha : {true, false}) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 37, 5);
        ASSERT_NE(pixbuf, nullptr);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < channels; ++c)
                    pixels[y * stride + x * channels + c] = guchar((x * 53 + y * 97 + c * 31) & 0xFF);
        gchar* buffer = nullptr;
        gsize size = 0;
        ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
        auto image = Image::FromBytes(buffer, size);
        g_free(buffer);
        ASSERT_NE(image, nullptr) << alpha;
        ASSERT_EQ(image->Width(), 37);
        ASSERT_EQ(image->Height(), 5);
        cairo_surface_t* frame = image->FrameSurface();
        ASSERT_EQ(cairo_image_surface_get_format(frame), CAIRO_FORMAT_ARGB32);
        const unsigned char* data = cairo_image_surface_get_data(frame);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 37; ++x) {
                const guchar* in = pixels + y * stride + x * channels;
                const uint32_t a = alpha ? in[3] : 255;
                auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
                const uint32_t expected =
                    (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) | premultiply(in[2]);
                const uint32_t got =
                    reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(frame))[x];
                ASSERT_EQ(got, expected) << "alpha " << alpha << " at " << x << "," << y;
            }
        }
        g_object_unref(pixbuf);
    }
}

TEST(ImageDecode, AnimatedGifFramesAreWholeCanvasesAndSelectable)
{
    // Frame 0 red, frame 1 green, frame 2 blue on the left half with the
    // right half transparent, so that frame 1 shows through there.
    GifFrame third;
    third.transparentZero = true;
    third.indexes = {3, 3, 0, 0, 3, 3, 0, 0};
    const auto gif = MakeGif(4, 2, {SolidFrame(8, 1), SolidFrame(8, 2), third});
    auto image = Image::FromBytes(gif.data(), gif.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 4);
    EXPECT_EQ(image->Height(), 2);
    ASSERT_EQ(image->FrameCount(), 3u);

    EXPECT_EQ(image->ActiveFrame(), 0u);
    EXPECT_EQ(Render(*image).PixelAt(3, 1), _RED);
    image->SelectFrame(1);
    EXPECT_EQ(Render(*image).PixelAt(3, 1), _GREEN);
    image->SelectFrame(2);
    const Surface third2 = Render(*image);
    EXPECT_EQ(third2.PixelAt(0, 0), _BLUE);
    EXPECT_EQ(third2.PixelAt(3, 0), _GREEN) << "the previous frame shows through transparent pixels";

    // Indexes wrap around the frame count, and the frames stay usable over
    // many redraws, as the loading animation uses them.
    const uint32_t expected[3] = {_RED, _GREEN, _BLUE};
    for (uint32_t i = 0; i < 60; ++i) {
        image->SelectFrame(i);
        EXPECT_EQ(image->ActiveFrame(), i % 3);
        ASSERT_EQ(Render(*image).PixelAt(0, 1), expected[i % 3]) << "frame " << i;
    }
}

TEST(ImageDecode, GifWithoutLoopingAndSingleFrameGifs)
{
    const auto twice = MakeGif(2, 2, {SolidFrame(4, 2), SolidFrame(4, 3)}, false);
    auto animation = Image::FromBytes(twice.data(), twice.size());
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->FrameCount(), 2u);
    animation->SelectFrame(1);
    EXPECT_EQ(Render(*animation).PixelAt(1, 1), _BLUE);

    const auto once = MakeGif(2, 2, {SolidFrame(4, 1)});
    auto still = Image::FromBytes(once.data(), once.size());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->FrameCount(), 1u);
    EXPECT_EQ(Render(*still).PixelAt(0, 0), _RED);
}

TEST(ImageDecode, JpegAndBmpPicturesAreAcceptedToo)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
    ASSERT_NE(pixbuf, nullptr);
    gdk_pixbuf_fill(pixbuf, 0x2040C0FF);
    for (const char* type : {"jpeg", "bmp"}) {
        gchar* buffer = nullptr;
        gsize size = 0;
        ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr)) << type;
        auto image = Image::FromBytes(buffer, size);
        g_free(buffer);
        ASSERT_NE(image, nullptr) << type;
        EXPECT_EQ(image->Width(), 16);
        EXPECT_EQ(image->Height(), 8);
        const uint32_t pixel = Render(*image).PixelAt(8, 4);
        EXPECT_EQ(pixel >> 24, 0xFFu) << type;
        EXPECT_NEAR(int(pixel & 0xFF), 0xC0, 6) << type;
    }
    g_object_unref(pixbuf);
}

TEST(ImageDecode, BytesThatAreNoPictureGiveNoImage)
{
    const auto png = test::SolidPng(8, 8, _RED);
    const auto gif = MakeGif(4, 4, {SolidFrame(16, 1), SolidFrame(16, 2)});
    const std::string text = "just some text, not a picture at all";
    std::vector<uint8_t> damagedPng = png;
    for (size_t i = 40; i < damagedPng.size() - 12; ++i)
        damagedPng[i] ^= 0x5A;

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"png cut in half", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2))},
        {"png with damaged data", damagedPng},
        {"gif header only", std::vector<uint8_t>(gif.begin(), gif.begin() + 13)},
        {"gif cut inside the first frame", std::vector<uint8_t>(gif.begin(), gif.begin() + 50)},
        {"jpeg signature with junk", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7}},
        {"bmp signature with junk", {'B', 'M', 9, 9, 9, 9, 9, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Image::FromBytes(c.bytes.data(), c.bytes.size()), nullptr) << c.name;
    EXPECT_EQ(Image::FromBytes(nullptr, 100), nullptr);
}

// The PNG's chunks as (type, data) pairs, and the file made again from them
// with right check sums, or a wrong one for the chunk at `badSum`.
std::vector<std::pair<std::string, std::vector<uint8_t>>> PngChunks(const std::vector<uint8_t>& png)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const size_t length = (size_t(png[pos]) << 24) | (size_t(png[pos + 1]) << 16) | (size_t(png[pos + 2]) << 8) |
                              png[pos + 3];
        chunks.emplace_back(std::string(png.begin() + long(pos + 4), png.begin() + long(pos + 8)),
                            std::vector<uint8_t>(png.begin() + long(pos + 8), png.begin() + long(pos + 8 + length)));
        pos += length + 12;
    }
    return chunks;
}

std::vector<uint8_t> PngFromChunks(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks,
                                   size_t badSum = SIZE_MAX)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto put32 = [&out](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    };
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto& [type, data] = chunks[i];
        put32(uint32_t(data.size()));
        std::vector<uint8_t> summed(type.begin(), type.end());
        summed.insert(summed.end(), data.begin(), data.end());
        out.insert(out.end(), summed.begin(), summed.end());
        const uint32_t sum = uint32_t(crc32(0, summed.data(), uInt(summed.size())));
        put32(i == badSum ? sum ^ 1u : sum);
    }
    return out;
}

TEST(ImageDecode, PngChunksAreCheckedWhenThePictureIsMade)
{
    const auto chunks = PngChunks(test::SolidPng(6, 4, _GREEN));
    ASSERT_GE(chunks.size(), 3u);
    ASSERT_EQ(chunks.front().first, "IHDR");
    ASSERT_EQ(chunks.back().first, "IEND");
    const size_t data = chunks.size() - 2;
    ASSERT_EQ(chunks[data].first, "IDAT");

    // A note whose check sum is wrong is passed over, as the decoder does.
    auto noted = chunks;
    const char note[] = "Comment\0a note";
    noted.insert(noted.begin() + 1, {"tEXt", std::vector<uint8_t>(note, note + sizeof(note) - 1)});
    const auto notedBytes = PngFromChunks(noted, 1);
    auto image = Image::FromBytes(notedBytes.data(), notedBytes.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Render(*image).PixelAt(5, 3), _GREEN);

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"a wrong sum on the pixel data", PngFromChunks(chunks, data)},
        {"a wrong sum on the header", PngFromChunks(chunks, 0)},
        {"no end chunk", PngFromChunks({chunks.begin(), chunks.end() - 1})},
        {"no pixel data", PngFromChunks({chunks.front(), chunks.back()})},
        {"the header not first", PngFromChunks({chunks[data], chunks.front(), chunks.back()})},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Image::FromBytes(c.bytes.data(), c.bytes.size()), nullptr) << c.name;

    // Whole chunks around a header no decoder takes (eight-bit pixels
    // claimed at three bits): the picture is made with its size, its
    // pixels are refused when they are first wanted, and it draws as nothing.
    auto odd = chunks;
    odd.front().second[8] = 3;
    const auto bytes = PngFromChunks(odd);
    image = Image::FromBytes(bytes.data(), bytes.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 6);
    EXPECT_EQ(image->FrameSurface(), nullptr);
    EXPECT_EQ(image->FrameCount(), 0u);
    EXPECT_EQ(Render(*image).PixelAt(0, 0), 0u);
}

TEST(ImageDecode, PicturesDecodedMeanwhileKeepTheirOwnPixels)
{
    // Many pictures at once, as a skin loads them: some go before they are
    // drawn, the rest are drawn last first, so that some are taken from the
    // decoder's queue, some waited for and some already done.
    const uint32_t colours[] = {_RED, _GREEN, _BLUE, 0x80FF8000};
    std::vector<std::unique_ptr<Image>> images;
    for (int32_t i = 0; i < 48; ++i) {
        const auto png = test::SolidPng(40 + i, 30 + i % 7, colours[i % 4]);
        images.push_back(Image::FromBytes(png.data(), png.size()));
        ASSERT_NE(images.back(), nullptr);
        EXPECT_EQ(images.back()->Width(), 40 + i);
    }
    for (size_t i = 0; i < images.size(); i += 3)
        images[i].reset();
    for (size_t i = images.size(); i-- > 0;) {
        if (images[i] == nullptr)
            continue;
        const Surface drawn = Render(*images[i]);
        EXPECT_EQ(drawn.PixelAt(drawn.Width() - 1, drawn.Height() - 1), colours[i % 4]) << i;
    }
}

TEST(ImageDecode, AnimationTooLargeToKeepIsRefused)
{
    // A couple of kilobytes of GIF: a hundred one-pixel frames on a
    // 1000 x 1000 canvas, which as whole canvases would take 400 MB.
    const GifFrame dot{{1}, false, 1, 1};
    const auto gif = MakeGif(1000, 1000, std::vector<GifFrame>(100, dot));
    EXPECT_EQ(Image::FromBytes(gif.data(), gif.size()), nullptr);
    // The same frames on a canvas of sensible size are fine.
    const auto small = MakeGif(500, 500, {dot, dot, dot});
    auto image = Image::FromBytes(small.data(), small.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->FrameCount(), 3u);
}

TEST(ImageDecode, DecodedImageOwnsItsPixels)
{
    // The caller's buffer is gone before the image is drawn.
    std::unique_ptr<Image> image;
    {
        auto gif = MakeGif(2, 1, {SolidFrame(2, 1), SolidFrame(2, 3)});
        image = Image::FromBytes(gif.data(), gif.size());
        std::fill(gif.begin(), gif.end(), 0);
    }
    ASSERT_NE(image, nullptr);
    image->SelectFrame(1);
    EXPECT_EQ(Render(*image).PixelAt(1, 0), _BLUE);
}

TEST(ImageDecode, MissingResourceGivesNoImage)
{
    EXPECT_EQ(ImageFromResource(u"no-such-picture.png"), nullptr);
    EXPECT_EQ(ImageFromResource(u""), nullptr);
}

TEST(SurfacePixels, ReadsUnpremultipliedAndGuardsItsEdges)
{
    Surface surface(4, 3);
    ASSERT_TRUE(surface.IsValid());
    EXPECT_EQ(surface.Width(), 4);
    EXPECT_EQ(surface.Height(), 3);
    EXPECT_GE(surface.Stride(), 16);
    EXPECT_EQ(surface.PixelAt(0, 0), 0u) << "new surfaces are transparent";

    Canvas canvas(surface);
    canvas.Clear(RECT{0, 0, 4, 3}, 0x80FF8040);
    const uint32_t pixel = surface.PixelAt(3, 2);
    EXPECT_EQ(pixel >> 24, 0x80u);
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 0xFF, 1);
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), 0x80, 2);
    EXPECT_NEAR(int(pixel & 0xFF), 0x40, 2);
    // The stored word is premultiplied.
    const uint32_t stored = reinterpret_cast<const uint32_t*>(surface.Data())[0];
    EXPECT_EQ(stored >> 24, 0x80u);
    EXPECT_NEAR(int((stored >> 16) & 0xFF), 0x80, 1);

    for (const POINT p : {POINT{-1, 0}, POINT{0, -1}, POINT{4, 0}, POINT{0, 3}})
        EXPECT_EQ(surface.PixelAt(p.x, p.y), 0u);

    Surface moved(std::move(surface));
    EXPECT_FALSE(surface.IsValid());
    EXPECT_EQ(surface.PixelAt(0, 0), 0u);
    EXPECT_EQ(moved.PixelAt(3, 2), pixel);

    EXPECT_FALSE(Surface(-1, 5).IsValid());
    EXPECT_FALSE(Surface(40000, 2).IsValid());
}

} // namespace
} // namespace kavex::ui
