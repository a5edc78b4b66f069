// Canvas: fills, pictures and surfaces drawn with Cairo. Text is in Text.cpp.
#include <cairo.h>

#include <cmath>

#include "common/Log.h"
#include "ui/Canvas.h"

namespace kavex::ui {
namespace {

// A context over an empty surface: every drawing call on it is a harmless
// no-op, so a canvas over a missing surface or a null borrowed context still
// behaves like a canvas.
cairo_t* CreateInertContext()
{
    cairo_surface_t* empty = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    cairo_t* cr = cairo_create(empty);
    cairo_surface_destroy(empty); // the context holds its own reference
    return cr;
}

void SetSourceArgb(cairo_t* cr, uint32_t argb)
{
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

void AddRect(cairo_t* cr, const RECT& rect)
{
    cairo_rectangle(cr, rect.left, rect.top, double(rect.right) - rect.left, double(rect.bottom) - rect.top);
}

// Cairo turns a non-finite coordinate into a permanent error of the whole
// context, so such calls are dropped before they reach it.
template <typename... T>
bool AllFinite(T... values)
{
    return (std::isfinite(values) && ...);
}

bool IsDrawable(const Image* image)
{
    return image != nullptr && image->FrameSurface() != nullptr && image->Width() > 0 && image->Height() > 0;
}

// Draws the image's active frame through the transform that maps image
// pixels to the target. Pixels at the picture's edges are padded outwards
// and the fill stops exactly at the picture's outline, so a stretched skin
// keeps crisp, fully opaque borders instead of fading into its surroundings.
void PaintImage(cairo_t* cr, const Image* image, const cairo_matrix_t& imageToTarget)
{
    cairo_save(cr);
    cairo_transform(cr, &imageToTarget);
    cairo_set_source_surface(cr, image->FrameSurface(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, image->Width(), image->Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace

Canvas::Canvas(Surface& target)
{
    mCairo = target.IsValid() ? cairo_create(target.Native()) : CreateInertContext();
    mOwned = true;
}

Canvas::Canvas(cairo_t* borrowed)
{
    if (borrowed != nullptr) {
        mCairo = borrowed;
        // The owner's state is left as we found it when we are done.
        cairo_save(mCairo);
    } else {
        mCairo = CreateInertContext();
        mOwned = true;
    }
}

Canvas::~Canvas()
{
    while (mSaveDepth > 0)
        Restore();
    if (mOwned) {
        cairo_surface_flush(cairo_get_target(mCairo));
        cairo_destroy(mCairo);
    } else {
        cairo_restore(mCairo);
    }
}

int32_t Canvas::DeviceScale() const
{
    double x = 1, y = 1;
    cairo_surface_get_device_scale(cairo_get_target(mCairo), &x, &y);
    return x >= 1 ? int32_t(std::lround(x)) : 1;
}

void Canvas::Save()
{
    cairo_save(mCairo);
    ++mSaveDepth;
}

void Canvas::Restore()
{
    // Cairo puts a context into a permanent error state on a restore without
    // a save; refuse it here so one caller's mistake cannot blank the window.
    KX_ASSERT(mSaveDepth > 0);
    if (mSaveDepth <= 0)
        return;
    cairo_restore(mCairo);
    --mSaveDepth;
}

void Canvas::Translate(double dx, double dy)
{
    if (!AllFinite(dx, dy))
        return;
    cairo_translate(mCairo, dx, dy);
}

void Canvas::ClipRect(const RECT& rect)
{
    AddRect(mCairo, rect);
    cairo_clip(mCairo);
}

void Canvas::Clear(const RECT& rect, uint32_t argb)
{
    cairo_save(mCairo);
    cairo_set_operator(mCairo, CAIRO_OPERATOR_SOURCE);
    SetSourceArgb(mCairo, argb);
    AddRect(mCairo, rect);
    cairo_fill(mCairo);
    cairo_restore(mCairo);
}

void Canvas::FillRect(const RECT& rect, uint32_t rgb)
{
    FillRectArgb(rect, OpaqueArgb(rgb));
}

void Canvas::FillRectArgb(const RECT& rect, uint32_t argb)
{
    cairo_save(mCairo);
    SetSourceArgb(mCairo, argb);
    AddRect(mCairo, rect);
    cairo_fill(mCairo);
    cairo_restore(mCairo);
}

void Canvas::DrawImage(const Image* image, double x, double y, double width, double height)
{
    if (!IsDrawable(image) || width == 0 || height == 0 || !AllFinite(x, y, width, height))
        return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, width / image->Width(), 0, 0, height / image->Height(), x, y);
    PaintImage(mCairo, image, m);
}

void Canvas::DrawImagePoints(const Image* image, POINT topLeft, POINT topRight, POINT bottomLeft)
{
    if (!IsDrawable(image))
        return;
    const double w = image->Width(), h = image->Height();
    cairo_matrix_t m;
    cairo_matrix_init(&m, (topRight.x - topLeft.x) / w, (topRight.y - topLeft.y) / w, (bottomLeft.x - topLeft.x) / h,
                      (bottomLeft.y - topLeft.y) / h, topLeft.x, topLeft.y);
    // A degenerate parallelogram covers no pixels; Cairo would refuse the
    // singular matrix by putting the context into an error state.
    if (m.xx * m.yy - m.xy * m.yx == 0)
        return;
    PaintImage(mCairo, image, m);
}

void Canvas::DrawImageStretched(const Image* image, int32_t width, int32_t height)
{
    DrawImagePoints(image, POINT{0, 0}, POINT{width, 0}, POINT{0, height});
}

void Canvas::DrawImagePart(const Image* image, double x, double y, double sourceX, double sourceY,
                           double sourceWidth, double sourceHeight)
{
    if (!IsDrawable(image) || !(sourceWidth > 0) || !(sourceHeight > 0) ||
        !AllFinite(x, y, sourceX, sourceY, sourceWidth, sourceHeight))
        return;
    // Only the part of the source rectangle that lies on the picture is
    // drawn; outside it there is nothing, not a smear of the edge pixels.
    cairo_save(mCairo);
    cairo_set_source_surface(mCairo, image->FrameSurface(), x - sourceX, y - sourceY);
    cairo_pattern_set_extend(cairo_get_source(mCairo), CAIRO_EXTEND_NONE);
    cairo_rectangle(mCairo, x, y, sourceWidth, sourceHeight);
    cairo_fill(mCairo);
    cairo_restore(mCairo);
}

void Canvas::DrawSurface(const Surface& source, double x, double y)
{
    if (!source.IsValid() || !AllFinite(x, y))
        return;
    cairo_save(mCairo);
    cairo_set_source_surface(mCairo, source.Native(), x, y);
    cairo_rectangle(mCairo, x, y, source.Width(), source.Height());
    cairo_fill(mCairo);
    cairo_restore(mCairo);
}

void Canvas::CopySurface(const Surface& source, double x, double y)
{
    if (!source.IsValid() || !AllFinite(x, y))
        return;
    cairo_save(mCairo);
    cairo_set_operator(mCairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(mCairo, source.Native(), x, y);
    cairo_rectangle(mCairo, x, y, source.Width(), source.Height());
    cairo_fill(mCairo);
    cairo_restore(mCairo);
}

} // namespace kavex::ui
