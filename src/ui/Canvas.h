// Drawing: RGBA surfaces drawn with Cairo, text with Pango, pictures decoded
// with gdk-pixbuf. Every window paints into a Canvas; layered windows hand a
// whole Surface (premultiplied ARGB32, alpha kept) to the window system.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/String.h"
#include "ui/WinTypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kavex {
class ByteBuffer;
}

namespace kavex::ui {

// A pixel buffer: Cairo ARGB32 (premultiplied, native-endian 0xAARRGGBB words).
//
// Its size is given in the window system's logical pixels; a device scale
// above 1 (a HiDPI desktop) gives it scale x scale device pixels for each
// of them. Whatever draws on it works in logical coordinates while text,
// lines and pictures are rasterised at the device's resolution.
class Surface {
public:
    // The largest device scale taken; larger values are clamped to it.
    static constexpr int32_t _MAX_SCALE = 8;

    Surface() = default;
    // Cleared to transparent; a scale below 1 is taken as 1.
    Surface(int32_t width, int32_t height, int32_t scale = 1);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;

    bool IsValid() const { return mSurface != nullptr; }
    // The size in logical pixels.
    int32_t Width() const;
    int32_t Height() const;
    // Device pixels per logical pixel in each direction (1 unless HiDPI).
    int32_t Scale() const { return mScale; }
    // The size in device pixels (Width() and Height() times Scale()).
    int32_t PixelWidth() const;
    int32_t PixelHeight() const;
    // Un-premultiplied 0xAARRGGBB of the device pixel at (x, y); 0 outside.
    uint32_t PixelAt(int32_t x, int32_t y) const;
    // Whether any device pixel of the logical pixel at (x, y) is not fully
    // transparent (what a layered window's hit test and input shape ask).
    bool CoversPoint(int32_t x, int32_t y) const;
    // Device pixels, PixelHeight() rows of Stride() bytes.
    const uint8_t* Data() const;
    int32_t Stride() const;
    cairo_surface_t* Native() const { return mSurface; }
    // PNG file of the pixels (tests and screenshots).
    bool WritePng(const String& path) const;

private:
    cairo_surface_t* mSurface = nullptr;
    int32_t mScale = 1;
};

// A decoded picture: one frame for PNG, JPEG and BMP, every frame of an
// animated GIF, each frame a whole canvas of the picture's size (premultiplied
// ARGB32). Nothing refers to the caller's bytes afterwards.
//
// A PNG picture is checked whole when it is made (its chunks, their check
// sums, its header) and decoded on the picture decoder's thread meanwhile:
// start-up's scripts load the whole skin, most of it for windows shown later
// or never, and decoding was most of their time. The first use of its pixels
// waits for them, or decodes them right there when the thread has not begun
// them yet. A PNG whose chunks are whole but whose pixel data the decoder
// still refuses draws as nothing (and says so in the log).
class Image {
public:
    // Null for empty, undecodable or damaged bytes.
    static std::unique_ptr<Image> FromBytes(const void* bytes, size_t size);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    uint32_t FrameCount() const;
    // Selects the frame drawn next (index modulo the frame count).
    void SelectFrame(uint32_t index);
    uint32_t ActiveFrame() const { return mActive; }
    // Null when the picture's pixels could not be decoded.
    cairo_surface_t* FrameSurface() const;
    ~Image();

    // Starts the picture decoder's thread now instead of with the first
    // picture: starting a thread waits while another thread loads a library.
    static void StartDecoder();

    struct Decoding;

private:
    Image() = default;
    // Takes the pixels of a picture still being decoded.
    void Settle() const;
    int32_t mWidth = 0, mHeight = 0;
    uint32_t mActive = 0;
    mutable std::vector<cairo_surface_t*> mFrames;
    mutable std::shared_ptr<Decoding> mDecoding;
};

// A font face by name with a pixel size; an unknown face falls back to sans-serif.
struct SkinFont {
    String face;
    double pixelSize = 12;
};

// Makes this thread's font map now, which starts reading the font
// configuration on a thread of the text machinery's own; the first text drawn
// would otherwise start it and wait for it.
void PrepareText();

// The font a classic logical font height describes: negative is the
// character (em) height, positive the cell height (ascent plus descent of the
// face), 0 the default cell height of 16 pixels.
SkinFont LogicalFont(const String& face, int32_t height);

enum class Align : int32_t { Near = 0, Center = 1, Far = 2 };

// Colours in scripts and settings are 0xRRGGBB; drawing makes them opaque.
constexpr uint32_t OpaqueArgb(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

// A drawing context over a Surface (or a backend's own target), with a
// translation so that widgets can draw in their own coordinates.
class Canvas {
public:
    explicit Canvas(Surface& target);
    explicit Canvas(cairo_t* borrowed);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* Native() const { return mCairo; }
    // The device scale of the pixels under this canvas (1 unless HiDPI): an
    // off-screen picture meant for it is made at this scale.
    int32_t DeviceScale() const;
    void Save();
    void Restore();
    void Translate(double dx, double dy);
    void ClipRect(const RECT& rect);

    // Replaces the pixels of the rectangle (alpha included).
    void Clear(const RECT& rect, uint32_t argb = 0);
    void FillRect(const RECT& rect, uint32_t rgb);
    void FillRectArgb(const RECT& rect, uint32_t argb);
    // Image stretched into the rectangle; a null image draws nothing.
    void DrawImage(const Image* image, double x, double y, double width, double height);
    // Image mapped onto the parallelogram whose top-left, top-right and
    // bottom-left corners are given.
    void DrawImagePoints(const Image* image, POINT topLeft, POINT topRight, POINT bottomLeft);
    // Image stretched to (0, 0, width, height), as a background fills its window.
    void DrawImageStretched(const Image* image, int32_t width, int32_t height);
    // The source rectangle of the image drawn unscaled at (x, y).
    void DrawImagePart(const Image* image, double x, double y, double sourceX, double sourceY,
                       double sourceWidth, double sourceHeight);
    // Text in a rectangle with alignments, clipped to it; word breaking when
    // wrap is set. A rectangle of zero (or negative) width or height has no
    // limit in that direction: the text is aligned to its left or top edge
    // as to a point (Near starts there, Center centres on it, Far ends
    // there), which is how text is placed at a point.
    void DrawText(const String& text, const SkinFont& font, const RECT& rect, Align horizontal,
                  Align vertical, uint32_t rgb, bool wrap = false);
    // The surface composited over the target (source-over) at (x, y).
    void DrawSurface(const Surface& source, double x, double y);
    // The surface's pixels copied over the target's at (x, y), alpha included.
    void CopySurface(const Surface& source, double x, double y);

private:
    cairo_t* mCairo = nullptr;
    bool mOwned = false;
    int32_t mSaveDepth = 0; // an unbalanced Restore must not break the context
};

// Width and height of the text's ink bounds in the font, truncated to whole pixels.
SIZE MeasureText(const SkinFont& font, const String& text);

// A picture from the program's embedded resources; null when there is no
// resource of that name or it cannot be decoded.
std::unique_ptr<Image> ImageFromResource(const String& name);

// Progress 0..1 as the percentage text shown on progress bars and the
// loading screen: "%3.0f%%" of progress x 100, e.g. "  0%", " 42%", "100%".
String FormatPercent(double progress);

} // namespace kavex::ui
