// Surface: an owned Cairo image surface in premultiplied ARGB32.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui/Canvas.h"

namespace kavex::ui {

Surface::Surface(int32_t width, int32_t height, int32_t scale)
{
    if (width < 0 || height < 0)
        return;
    scale = std::clamp(scale, 1, _MAX_SCALE);
    // A size whose device pixels overflow is as unmakeable as one Cairo refuses.
    if (int64_t(width) * scale > INT32_MAX || int64_t(height) * scale > INT32_MAX)
        return;
    // Cairo clears new image surfaces to transparent black. A surface it
    // cannot make (too large, out of memory) comes back in an error state,
    // which we turn into "no surface" so callers see it in IsValid().
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    // Cairo maps every drawing call through the device scale, so the code
    // that draws keeps its logical coordinates.
    cairo_surface_set_device_scale(surface, scale, scale);
    mSurface = surface;
    mScale = scale;
}

Surface::~Surface()
{
    if (mSurface != nullptr)
        cairo_surface_destroy(mSurface);
}

Surface::Surface(Surface&& other) noexcept
    : mSurface(std::exchange(other.mSurface, nullptr)), mScale(std::exchange(other.mScale, 1)) {}

Surface& Surface::operator=(Surface&& other) noexcept
{
    if (this != &other) {
        if (mSurface != nullptr)
            cairo_surface_destroy(mSurface);
        mSurface = std::exchange(other.mSurface, nullptr);
        mScale = std::exchange(other.mScale, 1);
    }
    return *this;
}

int32_t Surface::Width() const
{
    return PixelWidth() / mScale;
}

int32_t Surface::Height() const
{
    return PixelHeight() / mScale;
}

int32_t Surface::PixelWidth() const
{
    return mSurface != nullptr ? cairo_image_surface_get_width(mSurface) : 0;
}

int32_t Surface::PixelHeight() const
{
    return mSurface != nullptr ? cairo_image_surface_get_height(mSurface) : 0;
}

bool Surface::CoversPoint(int32_t x, int32_t y) const
{
    if (mSurface == nullptr || x < 0 || y < 0 || x >= Width() || y >= Height())
        return false;
    cairo_surface_flush(mSurface);
    const uint8_t* data = cairo_image_surface_get_data(mSurface);
    for (int32_t dy = 0; dy < mScale; ++dy) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y * mScale + dy) * size_t(Stride()));
        for (int32_t dx = 0; dx < mScale; ++dx)
            if ((row[x * mScale + dx] >> 24) != 0)
                return true;
    }
    return false;
}

uint32_t Surface::PixelAt(int32_t x, int32_t y) const
{
    if (mSurface == nullptr || x < 0 || y < 0 || x >= PixelWidth() || y >= PixelHeight())
        return 0;
    cairo_surface_flush(mSurface);
    const uint8_t* row = cairo_image_surface_get_data(mSurface) + size_t(y) * size_t(Stride());
    const uint32_t premultiplied = reinterpret_cast<const uint32_t*>(row)[x];
    const uint32_t a = premultiplied >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return premultiplied;
    // Undo the premultiplication with rounding, so that a colour written
    // with partial alpha reads back as close to the original as the 8 bits allow.
    auto channel = [&](int shift) {
        const uint32_t c = (premultiplied >> shift) & 0xFF;
        const uint32_t value = (c * 255 + a / 2) / a;
        return (value > 255 ? 255u : value) << shift;
    };
    return (a << 24) | channel(16) | channel(8) | channel(0);
}

const uint8_t* Surface::Data() const
{
    if (mSurface == nullptr)
        return nullptr;
    cairo_surface_flush(mSurface);
    return cairo_image_surface_get_data(mSurface);
}

int32_t Surface::Stride() const
{
    return mSurface != nullptr ? cairo_image_surface_get_stride(mSurface) : 0;
}

bool Surface::WritePng(const String& path) const
{
    if (mSurface == nullptr || path.IsEmpty())
        return false;
    return cairo_surface_write_to_png(mSurface, path.ToUtf8().c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace kavex::ui
