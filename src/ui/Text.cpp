// Text drawing and measuring with Pango.
//
// A face is asked for by name with sans-serif behind it, so an uninstalled
// face ("Arial", "黑体") falls back to the desktop's sans-serif font, and
// characters the chosen font lacks (CJK in a Latin face) come from whatever
// installed font covers them. Sizes are em sizes in pixels. Text is
// antialiased in grey (sub-pixel colour fringes would show on layered,
// per-pixel-alpha windows) and laid out without hinted metrics, so measured
// and drawn text agree wherever it is drawn.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "ui/Canvas.h"

namespace kavex::ui {
namespace {

// Pango keeps absolute sizes as integers in 1/1024 pixels; larger sizes than
// this are no text anyone can read, and would overflow there.
constexpr double _MAX_PIXEL_SIZE = 10000;
// The cell height Windows gives a logical font of height 0.
constexpr double _DEFAULT_CELL_HEIGHT = 16;

bool IsUsableSize(double pixelSize)
{
    return std::isfinite(pixelSize) && pixelSize > 0 && pixelSize <= _MAX_PIXEL_SIZE;
}

PangoFontDescription* Describe(const String& face, double pixelSize)
{
    PangoFontDescription* description = pango_font_description_new();
    const std::string family = face.IsEmpty() ? std::string("sans-serif") : face.ToUtf8() + ",sans-serif";
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_style(description, PANGO_STYLE_NORMAL);
    pango_font_description_set_weight(description, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, pixelSize * PANGO_SCALE);
    return description;
}

// A layout of the text in the font on the context; null for an unusable size.
PangoLayout* CreateLayout(cairo_t* cr, const SkinFont& font, const String& text)
{
    if (!IsUsableSize(font.pixelSize))
        return nullptr;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout);

    PangoFontDescription* description = Describe(font.face, font.pixelSize);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    const std::string utf8 = text.ToUtf8();
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    return layout;
}

double AlignFactor(Align align)
{
    switch (align) {
    case Align::Center:
        return 0.5;
    case Align::Far:
        return 1.0;
    default:
        return 0.0;
    }
}

PangoAlignment PangoAlignFor(Align align)
{
    switch (align) {
    case Align::Center:
        return PANGO_ALIGN_CENTER;
    case Align::Far:
        return PANGO_ALIGN_RIGHT;
    default:
        return PANGO_ALIGN_LEFT;
    }
}

// Em height per pixel of cell height (ascent plus descent) of the face.
double EmPerCellPixel(const String& face)
{
    // Labels are drawn on every repaint; the face's proportions never change.
    thread_local std::unordered_map<std::u16string, double> cache;
    const std::u16string key(face.View());
    if (auto found = cache.find(key); found != cache.end())
        return found->second;

    constexpr double reference = 1000; // pixels; large enough that rounding does not matter
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoFontDescription* description = Describe(face, reference);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
    const double cell = double(pango_font_metrics_get_ascent(metrics)) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    pango_font_description_free(description);
    g_object_unref(context);

    const double ratio = cell > 0 ? reference * PANGO_SCALE / cell : 1.0;
    cache.emplace(key, ratio);
    return ratio;
}

} // namespace

void PrepareText()
{
    pango_cairo_font_map_get_default();
}

SkinFont LogicalFont(const String& face, int32_t height)
{
    SkinFont font;
    font.face = face;
    if (height < 0)
        font.pixelSize = -double(height);
    else
        font.pixelSize = (height == 0 ? _DEFAULT_CELL_HEIGHT : double(height)) * EmPerCellPixel(face);
    return font;
}

SIZE MeasureText(const SkinFont& font, const String& text)
{
    SIZE size;
    if (text.IsEmpty())
        return size;
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    if (PangoLayout* layout = CreateLayout(cr, font, text)) {
        PangoRectangle ink;
        pango_layout_get_extents(layout, &ink, nullptr);
        size.cx = int32_t(double(ink.width) / PANGO_SCALE);
        size.cy = int32_t(double(ink.height) / PANGO_SCALE);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return size;
}

void Canvas::DrawText(const String& text, const SkinFont& font, const RECT& rect, Align horizontal, Align vertical,
                      uint32_t rgb, bool wrap)
{
    if (text.IsEmpty())
        return;
    PangoLayout* layout = CreateLayout(mCairo, font, text);
    if (layout == nullptr)
        return;
    const double width = double(rect.right) - rect.left;
    const double height = double(rect.bottom) - rect.top;
    const bool boundedX = width > 0, boundedY = height > 0;

    cairo_save(mCairo);
    if (boundedX || boundedY) {
        // An unbounded direction gets a clip far wider than any surface.
        constexpr double far = 1 << 24;
        const double left = boundedX ? rect.left : -far, right = boundedX ? rect.right : far;
        const double top = boundedY ? rect.top : -far, bottom = boundedY ? rect.bottom : far;
        cairo_rectangle(mCairo, left, top, right - left, bottom - top);
        cairo_clip(mCairo);
    }

    // Lines are aligned among themselves by Pango; the block as a whole is
    // then placed in the rectangle, which aligns every line in it.
    pango_layout_set_alignment(layout, PangoAlignFor(horizontal));
    if (wrap && boundedX) {
        pango_layout_set_width(layout, int(std::min(width, double(1 << 20)) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double lx = double(logical.x) / PANGO_SCALE, lw = double(logical.width) / PANGO_SCALE;
    const double ly = double(logical.y) / PANGO_SCALE, lh = double(logical.height) / PANGO_SCALE;
    double x = rect.left;
    if (!(wrap && boundedX))
        x += ((boundedX ? width : 0) - lw) * AlignFactor(horizontal) - lx;
    const double y = rect.top + ((boundedY ? height : 0) - lh) * AlignFactor(vertical) - ly;

    cairo_set_source_rgb(mCairo, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_move_to(mCairo, x, y);
    pango_cairo_show_layout(mCairo, layout);
    cairo_restore(mCairo);
    g_object_unref(layout);
}

String FormatPercent(double progress)
{
    char text[512]; // room for every double %3.0f can print
    std::snprintf(text, sizeof(text), "%3.0f%%", progress * 100.0);
    return String::FromUtf8(text);
}

} // namespace kavex::ui
