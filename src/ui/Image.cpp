// Image: pictures decoded into premultiplied Cairo surfaces (PNG by Cairo, the rest by gdk-pixbuf).
//
// Only the picture formats a skin uses are accepted (PNG, GIF, JPEG, BMP),
// each recognised by its signature and handed to that one loader, so that
// arbitrary bytes never reach the rarer gdk-pixbuf loaders. Every frame of an
// animated GIF is composited to a whole canvas at load time; selecting a
// frame later is then only an index change.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/Log.h"
#include "common/Memory.h"
#include "platform/Resources.h"
#include "ui/Canvas.h"

namespace kavex::ui {

// A PNG picture on its way to pixels, shared by the picture and the decoder.
struct Image::Decoding {
    enum class State { Queued, Running, Done };

    explicit Decoding(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
    ~Decoding()
    {
        if (mSurface != nullptr)
            cairo_surface_destroy(mSurface);
    }

    std::vector<uint8_t> mBytes;
    // Both guarded by the decoder's lock.
    State mState = State::Queued;
    cairo_surface_t* mSurface = nullptr;
};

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

// The file is whole (PngIsWhole), so its size is one a surface can have.
cairo_surface_t* SurfaceFromPng(const uint8_t* bytes, size_t size)
{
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
        result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                            cairo_image_surface_get_height(surface));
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

// Whether a PNG file is whole: its chunks follow one another to an IEND,
// the header comes first and describes a picture a surface can hold, there
// is pixel data, and every critical chunk's check sum is right (the decoder
// passes over an ancillary chunk whose sum is wrong, and so does this). A
// file cut short or with a byte changed fails here, before any decoding.
bool PngIsWhole(const uint8_t* bytes, size_t size)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8 + 25 || std::memcmp(bytes, signature, 8) != 0)
        return false;
    size_t pos = 8;
    bool first = true, data = false;
    while (size - pos >= 12) {
        const uint32_t length = LoadBigEndian(bytes + pos);
        if (length > 0x7FFFFFFFu || length > size - pos - 12)
            return false;
        const uint8_t* type = bytes + pos + 4;
        const bool critical = (type[0] & 0x20) == 0;
        if (critical) {
            uLong crc = crc32(0L, Z_NULL, 0);
            crc = crc32(crc, type, uInt(length + 4));
            if (uint32_t(crc) != LoadBigEndian(type + 4 + length))
                return false;
        }
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return false;
            const uint32_t width = LoadBigEndian(type + 4), height = LoadBigEndian(type + 8);
            if (width == 0 || height == 0 || width > uint32_t(_MAX_IMAGE_SIDE) || height > uint32_t(_MAX_IMAGE_SIDE))
                return false;
            first = false;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            data = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return data;
        }
        pos += size_t(length) + 12;
    }
    return false;
}

// gdk-pixbuf's loader of `type` once it has taken all the bytes, or null when
// it refused them. The loader takes them in pieces it can count with a gsize
// and keeps what it needs; the caller's buffer is not referred to afterwards.
GdkPixbufLoader* LoadedPixbufLoader(const char* type, const uint8_t* bytes, size_t size)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (loader == nullptr)
        return nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes, size, nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    if (!ok) {
        g_object_unref(loader);
        return nullptr;
    }
    return loader;
}

// The pixels of a whole PNG file (PngIsWhole), or null. Cairo reads it; a
// form Cairo does not give as one of its two 8-bit surfaces goes to gdk-pixbuf.
cairo_surface_t* DecodePng(const uint8_t* bytes, size_t size)
{
    if (cairo_surface_t* surface = SurfaceFromPng(bytes, size))
        return surface;
    GdkPixbufLoader* loader = LoadedPixbufLoader("png", bytes, size);
    if (loader == nullptr)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    cairo_surface_t* surface = pixbuf != nullptr ? SurfaceFromPixbuf(pixbuf) : nullptr;
    g_object_unref(loader);
    return surface;
}

// One thread decodes the PNG pictures in the order they were made. A picture
// whose pixels are wanted before the thread has begun it is decoded by the
// thread that wants it. The decoder lives as long as the process: its thread
// may still be decoding when the process leaves.
class PictureDecoder {
public:
    void Start()
    {
        std::lock_guard<std::mutex> lock(mLock);
        StartLocked();
    }

    void Add(const std::shared_ptr<Image::Decoding>& decoding)
    {
        std::lock_guard<std::mutex> lock(mLock);
        StartLocked();
        if (!mStarted) {
            // Without a thread the picture waits for its first use.
            return;
        }
        mQueue.push_back(decoding);
        mWork.notify_one();
    }

    // The pixels, decoded here or waited for; the caller owns them.
    cairo_surface_t* Take(Image::Decoding& decoding)
    {
        std::unique_lock<std::mutex> lock(mLock);
        if (decoding.mState == Image::Decoding::State::Queued)
            return Decode(lock, decoding);
        mDone.wait(lock, [&] { return decoding.mState == Image::Decoding::State::Done; });
        cairo_surface_t* surface = decoding.mSurface;
        decoding.mSurface = nullptr;
        return surface;
    }

    // A picture that goes before its pixels were wanted: what is not begun
    // is not done at all.
    void Drop(Image::Decoding& decoding)
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (decoding.mState == Image::Decoding::State::Queued)
            decoding.mState = Image::Decoding::State::Done;
    }

private:
    // Decodes a queued picture with the lock let go meanwhile.
    static cairo_surface_t* Decode(std::unique_lock<std::mutex>& lock, Image::Decoding& decoding)
    {
        decoding.mState = Image::Decoding::State::Running;
        lock.unlock();
        cairo_surface_t* surface = DecodePng(decoding.mBytes.data(), decoding.mBytes.size());
        lock.lock();
        decoding.mState = Image::Decoding::State::Done;
        return surface;
    }

    void StartLocked()
    {
        if (mStarted || mFailed)
            return;
        try {
            std::thread(&PictureDecoder::Run, this).detach();
            mStarted = true;
        } catch (const std::system_error&) {
            mFailed = true;
        }
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            mWork.wait(lock, [&] { return !mQueue.empty(); });
            std::shared_ptr<Image::Decoding> decoding = std::move(mQueue.front());
            mQueue.pop_front();
            if (decoding->mState != Image::Decoding::State::Queued)
                continue;
            decoding->mSurface = Decode(lock, *decoding);
            mDone.notify_all();
        }
    }

    std::mutex mLock;
    std::condition_variable mWork, mDone;
    std::deque<std::shared_ptr<Image::Decoding>> mQueue;
    bool mStarted = false, mFailed = false;
};

PictureDecoder& Decoder()
{
    // Never destroyed: its thread may outlive static destruction.
    static PictureDecoder* decoder = new PictureDecoder();
    return *decoder;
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
        if (!PngIsWhole(data, size))
            return nullptr;
        std::unique_ptr<Image> image(new Image());
        image->mWidth = int32_t(LoadBigEndian(data + 16));
        image->mHeight = int32_t(LoadBigEndian(data + 20));
        image->mDecoding = std::make_shared<Decoding>(std::vector<uint8_t>(data, data + size));
        Decoder().Add(image->mDecoding);
        return image;
    }

    GdkPixbufLoader* loader = LoadedPixbufLoader(type, data, size);
    if (loader == nullptr)
        return nullptr;
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader);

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
    if (mDecoding != nullptr)
        Decoder().Drop(*mDecoding);
    for (cairo_surface_t* frame : mFrames)
        cairo_surface_destroy(frame);
}

void Image::StartDecoder() { Decoder().Start(); }

void Image::Settle() const
{
    if (mDecoding == nullptr)
        return;
    cairo_surface_t* surface = Decoder().Take(*mDecoding);
    mDecoding.reset();
    if (surface != nullptr && cairo_image_surface_get_width(surface) == mWidth &&
        cairo_image_surface_get_height(surface) == mHeight) {
        mFrames.push_back(surface);
        return;
    }
    if (surface != nullptr)
        cairo_surface_destroy(surface);
    Failure(u"[MC] A PNG picture of %d x %d pixels could not be decoded", int(mWidth), int(mHeight));
}

uint32_t Image::FrameCount() const
{
    Settle();
    return uint32_t(mFrames.size());
}

void Image::SelectFrame(uint32_t index)
{
    Settle();
    if (!mFrames.empty())
        mActive = index % uint32_t(mFrames.size());
}

cairo_surface_t* Image::FrameSurface() const
{
    Settle();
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
