// Pictures and pixel probes for the drawing tests: PNG bytes made with
// Cairo, GIF bytes written by hand, and the ink bounds of drawn text.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/Canvas.h"

namespace kavex::ui::test {

// PNG bytes of a width x height picture; pixel(x, y) gives un-premultiplied 0xAARRGGBB.
template <typename PixelFunction>
std::vector<uint8_t> MakePng(int32_t width, int32_t height, PixelFunction pixel)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t argb = pixel(x, y);
            const uint32_t a = argb >> 24;
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                (a << 24) | (pre((argb >> 16) & 0xFF) << 16) | (pre((argb >> 8) & 0xFF) << 8) | pre(argb & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface);
    std::vector<uint8_t> bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* chunk, unsigned int length) {
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), chunk, chunk + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

inline std::vector<uint8_t> SolidPng(int32_t width, int32_t height, uint32_t argb)
{
    return MakePng(width, height, [argb](int32_t, int32_t) { return argb; });
}

// A GIF89a with a four-colour global palette: index 0 black, 1 red, 2 green,
// 3 blue. Each frame covers the whole canvas, lasts 100 ms, is kept under
// the next one (disposal 1) and treats index 0 as transparent when asked.
struct GifFrame {
    std::vector<uint8_t> indexes; // width x height palette indexes
    bool transparentZero = false;
    uint16_t width = 0, height = 0; // 0: the canvas's
};

inline std::vector<uint8_t> MakeGif(uint16_t width, uint16_t height, const std::vector<GifFrame>& frames,
                                    bool looping = true)
{
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&out](uint16_t v) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t(v >> 8));
    };
    put16(width);
    put16(height);
    out.insert(out.end(), {0x91, 0, 0}); // global table of 4 colours, background 0, no aspect
    out.insert(out.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    if (looping) {
        out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    }
    for (const GifFrame& frame : frames) {
        out.insert(out.end(), {0x21, 0xF9, 4, uint8_t((1 << 2) | (frame.transparentZero ? 1 : 0)), 10, 0, 0, 0});
        out.push_back(0x2C);
        put16(0);
        put16(0);
        put16(frame.width != 0 ? frame.width : width);
        put16(frame.height != 0 ? frame.height : height);
        out.push_back(0);
        // LZW with a minimum code size of 2: a clear code before every
        // pixel keeps the code width at 3 bits and the table empty, which
        // every decoder accepts.
        out.push_back(2);
        std::vector<uint8_t> packed;
        uint32_t accumulator = 0, bits = 0;
        auto emit = [&](uint32_t code) {
            accumulator |= code << bits;
            bits += 3;
            while (bits >= 8) {
                packed.push_back(uint8_t(accumulator & 0xFF));
                accumulator >>= 8;
                bits -= 8;
            }
        };
        for (uint8_t index : frame.indexes) {
            emit(4);
            emit(index);
        }
        emit(5);
        if (bits > 0)
            packed.push_back(uint8_t(accumulator & 0xFF));
        for (size_t i = 0; i < packed.size(); i += 255) {
            const size_t n = std::min<size_t>(255, packed.size() - i);
            out.push_back(uint8_t(n));
            out.insert(out.end(), packed.begin() + long(i), packed.begin() + long(i + n));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

inline GifFrame SolidFrame(size_t pixels, uint8_t index)
{
    return GifFrame{std::vector<uint8_t>(pixels, index), false, 0, 0};
}

// The bounding box of every pixel whose alpha is not zero (ink on a
// transparent surface); an empty RECT when there is none.
inline RECT InkBounds(const Surface& surface)
{
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < surface.Height(); ++y) {
        for (int32_t x = 0; x < surface.Width(); ++x) {
            if ((surface.PixelAt(x, y) >> 24) == 0)
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box.left == INT32_MAX ? RECT{} : box;
}

} // namespace kavex::ui::test
