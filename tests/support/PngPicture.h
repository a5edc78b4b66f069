// A PNG file read into memory for tests that compare pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace kavex::test {

struct PngPicture {
    cairo_surface_t* mSurface = nullptr;
    explicit PngPicture(const std::filesystem::path& path) : mSurface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~PngPicture() { cairo_surface_destroy(mSurface); }
    PngPicture(const PngPicture&) = delete;
    PngPicture& operator=(const PngPicture&) = delete;
    bool Valid() const { return cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(mSurface); }
    int Height() const { return cairo_image_surface_get_height(mSurface); }
    // Premultiplied 0xAARRGGBB.
    uint32_t At(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
};

// The largest difference between two 0xAARRGGBB colours in one channel.
inline int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        if (d > worst) worst = d;
    }
    return worst;
}

} // namespace kavex::test
