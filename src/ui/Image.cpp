// Image: pictures decoded with gdk-pixbuf into premultiplied Cairo surfaces.
//
// Only the picture formats a skin uses are accepted (PNG, GIF, JPEG, BMP),
// each recognised by its signature and handed to that one loader, so that
// arbitrary bytes never reach the rarer gdk-pixbuf loaders. Every frame of an
// animated GIF is composited to a whole canvas at load time; selecting a
// frame later is then only an index change.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "common/Memory.h"
#include "platform/Resources.h"
#include "ui/Canvas.h"

namespace kavex::ui {
namespace {

// Cairo's image surfaces stop at this size in either direction.
constexpr int32_t _MAX_IMAGE_SIDE = 32767;
// Every frame of an animation is kept as a whole canvas, so a small GIF of
// many frames on a large canvas could ask for any amount of memory. No skin
// comes anywhere near this; a picture that would is refused.
constexpr uint64_t _MAX_DECODED_BYTES = 256ull << 20;

const char* LoaderTypeFor(const uint8_t* bytes, size_t size)
{
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= sizeof(png) && std::memcmp(bytes, png, sizeof(png)) == 0)
        return "png";
    if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
        return "gif";
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return "jpeg";
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return "bmp";
    return nullptr;
}

// Skips a chain of GIF data sub-blocks starting at `pos`; false when the
// chain runs past the end of the bytes.
bool SkipGifSubBlocks(const uint8_t* bytes, size_t size, size_t& pos)
{
    while (pos < size) {
        const size_t length = bytes[pos++];
        if (length == 0)
            return true;
        if (length > size - pos)
            return false;
        pos += length;
    }
    return false;
}

// The number of complete images in a GIF stream. gdk-pixbuf's animation
// iterator wraps around after the last frame without saying so, so the
// frame count is read from the stream itself.
uint32_t CountGifFrames(const uint8_t* bytes, size_t size)
{
    if (size < 13)
        return 0;
    size_t pos = 13;
    if (bytes[10] & 0x80)
        pos += 3u * (1u << ((bytes[10] & 7) + 1));
    uint32_t frames = 0;
    while (pos < size) {
        const uint8_t introducer = bytes[pos++];
        if (introducer == 0x3B) // trailer
            break;
        if (introducer == 0x21) { // extension: label, then sub-blocks
            if (pos >= size)
                break;
            ++pos;
            if (!SkipGifSubBlocks(bytes, size, pos))
                break;
            continue;
        }
        if (introducer != 0x2C) // anything else is damage; keep what came before
            break;
        if (size - pos < 10) // descriptor (9) and the LZW code size (1)
            break;
        const uint8_t flags = bytes[pos + 8];
        pos += 9;
        if (flags & 0x80) {
            const size_t table = 3u * (1u << ((flags & 7) + 1));
            if (table >= size - pos)
                break;
            pos += table;
        }
        ++pos; // LZW minimum code size
        if (!SkipGifSubBlocks(bytes, size, pos))
            break;
        ++frames;
    }
    return frames;
}

// A copy of the pixbuf's pixels as a premultiplied ARGB32 surface.
cairo_surface_t* SurfaceFromPixbuf(const GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        channels != (alpha ? 4 : 3))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const uint8_t* source = gdk_pixbuf_read_pixels(pixbuf);
    const size_t sourceStride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
    uint8_t* target = cairo_image_surface_get_data(surface);
    const size_t targetStride = size_t(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source + size_t(y) * sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(target + size_t(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            const uint32_t a = alpha ? in[3] : 255;
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// A PNG picture is read by Cairo itself, straight into a premultiplied
// surface (with the same rounding as SurfaceFromPixbuf): skins are mostly
// PNG, and the way through gdk-pixbuf cleared a pixbuf, filled it and copied
// it once more, which was most of the program's own work before its first
// window. Null when Cairo cannot read it, or gives a form other than the
// two 8-bit ones, in which case gdk-pixbuf takes the bytes as before.
struct PngBytes {
    const uint8_t* bytes;
    size_t size;
    size_t pos;
};

cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* source = static_cast<PngBytes*>(closure);
    if (length > source->size - source->pos)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, source->bytes + source->pos, length);
    source->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

uint32_t LoadBigEndian(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

cairo_surface_t* SurfaceFromPng(const uint8_t* bytes, size_t size)
{
    // The header chunk comes first; a picture larger than a surface can be
    // is refused before anything is decoded.
    if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return nullptr;
    const uint32_t width = LoadBigEndian(bytes + 16), height = LoadBigEndian(bytes + 20);
    if (width == 0 || height == 0 || width > uint32_t(_MAX_IMAGE_SIDE) || height > uint32_t(_MAX_IMAGE_SIDE))
        return nullptr;
    PngBytes source{bytes, size, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadPngBytes, &source);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format == CAIRO_FORMAT_ARGB32)
        return surface;
    cairo_surface_t* result = nullptr;
    if (format == CAIRO_FORMAT_RGB24) {
        // Every picture is kept with its alpha, as gdk-pixbuf's were: an
        // opaque one is painted into a surface that has it.
        result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
        if (cairo_surface_status(result) == CAIRO_STATUS_SUCCESS) {
            cairo_t* cr = cairo_create(result);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(result);
        } else {
            cairo_surface_destroy(result);
            result = nullptr;
        }
    }
    cairo_surface_destroy(surface);
    return result;
}

// Walks the animation frame by frame: starting at time zero, each step moves
// the clock on by exactly the current frame's delay, which lands on the
// first instant of the next frame.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
bool DecodeAnimationFrames(GdkPixbufAnimation* animation, uint32_t frameCount, std::vector<cairo_surface_t*>& frames)
{
    GTimeVal clock = {0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &clock);
    if (iter == nullptr)
        return false;
    bool ok = true;
    for (uint32_t i = 0; i < frameCount; ++i) {
        GdkPixbuf* pixbuf = gdk_pixbuf_animation_iter_get_pixbuf(iter);
        cairo_surface_t* surface = pixbuf != nullptr ? SurfaceFromPixbuf(pixbuf) : nullptr;
        if (surface == nullptr) {
            ok = false;
            break;
        }
        frames.push_back(surface);
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
        if (delay < 0) // shown forever: the decoder has no further frame
            break;
        g_time_val_add(&clock, glong(delay) * 1000);
        gdk_pixbuf_animation_iter_advance(iter, &clock);
    }
    g_object_unref(iter);
    return ok && !frames.empty();
}
G_GNUC_END_IGNORE_DEPRECATIONS

} // namespace

std::unique_ptr<Image> Image::FromBytes(const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    const auto* data = static_cast<const uint8_t*>(bytes);
    const char* type = LoaderTypeFor(data, size);
    if (type == nullptr)
        return nullptr;
    if (std::strcmp(type, "png") == 0) {
        if (cairo_surface_t* surface = SurfaceFromPng(data, size)) {
            std::unique_ptr<Image> image(new Image());
            image->mWidth = cairo_image_surface_get_width(surface);
            image->mHeight = cairo_image_surface_get_height(surface);
            image->mFrames.push_back(surface);
            return image;
        }
    }

    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (loader == nullptr)
        return nullptr;
    // The loader takes the bytes in pieces it can count with a gsize, and
    // keeps what it needs; the caller's buffer is not referred to afterwards.
    bool ok = gdk_pixbuf_loader_write(loader, data, size, nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbufAnimation* animation = ok ? gdk_pixbuf_loader_get_animation(loader) : nullptr;

    std::unique_ptr<Image> image;
    if (animation != nullptr) {
        const int width = gdk_pixbuf_animation_get_width(animation);
        const int height = gdk_pixbuf_animation_get_height(animation);
        if (width > 0 && height > 0 && width <= _MAX_IMAGE_SIDE && height <= _MAX_IMAGE_SIDE) {
            image.reset(new Image());
            image->mWidth = width;
            image->mHeight = height;
            bool decoded = false;
            if (gdk_pixbuf_animation_is_static_image(animation)) {
                GdkPixbuf* pixbuf = gdk_pixbuf_animation_get_static_image(animation);
                cairo_surface_t* surface = pixbuf != nullptr ? SurfaceFromPixbuf(pixbuf) : nullptr;
                if (surface != nullptr) {
                    image->mFrames.push_back(surface);
                    decoded = true;
                }
            } else {
                const uint32_t count = CountGifFrames(data, size);
                const uint64_t bytes = uint64_t(count) * uint64_t(width) * uint64_t(height) * 4;
                decoded = count > 0 && bytes <= _MAX_DECODED_BYTES &&
                          DecodeAnimationFrames(animation, count, image->mFrames);
            }
            if (!decoded)
                image.reset();
        }
    }
    g_object_unref(loader);
    return image;
}

Image::~Image()
{
    for (cairo_surface_t* frame : mFrames)
        cairo_surface_destroy(frame);
}

void Image::SelectFrame(uint32_t index)
{
    if (!mFrames.empty())
        mActive = index % uint32_t(mFrames.size());
}

cairo_surface_t* Image::FrameSurface() const
{
    return mActive < mFrames.size() ? mFrames[mActive] : nullptr;
}

std::unique_ptr<Image> ImageFromResource(const String& name)
{
    ByteBuffer bytes;
    if (!LoadResource(name, bytes))
        return nullptr;
    return Image::FromBytes(bytes.Data(), bytes.Size());
}

} // namespace kavex::ui
