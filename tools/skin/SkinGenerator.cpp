// kavex-skin: draws the program's default skin.
//
//   kavex-skin OUTPUT_FOLDER FRAME_FOLDER
//
// Writes every picture the default launcher.lua names into OUTPUT_FOLDER (the
// repository's resources/) and the 24 frames of the loading animation as
// numbered PNG files into FRAME_FOLDER; make-skin.sh assembles those into the
// animated GIF "IDR_LOADING". The pictures are committed, so the program's
// build never runs this tool.
//
// The look: a dark slate launcher with rounded corners, a soft shadow made of
// real per-pixel alpha, a warm gold accent that matches the main window's
// bronze border and gold menu text, and text in WenQuanYi Micro Hei.
//
// Buttons of windows that repaint one button at a time (the boss key and
// copying windows, the main window's title bar) are drawn onto a copy of the
// background under them, so each look is opaque and fully replaces the last.
// Every other button is made the same way, which keeps all of them seamless.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------

struct Colour {
    double r, g, b, a;
};

constexpr Colour Hex(uint32_t rgb, double a = 1.0) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}

constexpr Colour kPanelTop = Hex(0x1E2636);
constexpr Colour kPanelBottom = Hex(0x141A24);
constexpr Colour kHeaderTop = Hex(0x28324A);
constexpr Colour kHeaderBottom = Hex(0x1C2434);
constexpr Colour kSurface = Hex(0x192029);
constexpr Colour kLine = Hex(0x303C50);
constexpr Colour kText = Hex(0xE8EBF1);
constexpr Colour kSoftText = Hex(0xC9CFDA);
constexpr Colour kMuted = Hex(0x8B96A8);
constexpr Colour kDim = Hex(0x5E687A);
constexpr Colour kGold = Hex(0xD9AA55);
constexpr Colour kGoldLight = Hex(0xF2CB7E);
constexpr Colour kGoldDark = Hex(0xA87B32);
constexpr Colour kMenuGold = Hex(0xC6AA66);      // the main window's menu text colour
constexpr Colour kMenuGoldHover = Hex(0xE8B978); // and its hover colour
constexpr Colour kRed = Hex(0xD64541);
constexpr Colour kRedDark = Hex(0xB0352F);

const char* const kFace = "WenQuanYi Micro Hei";

// ---------------------------------------------------------------------------
// Pictures and drawing helpers
// ---------------------------------------------------------------------------

// An ARGB32 picture with its drawing context.
class Picture {
public:
    Picture(int width, int height)
        : mWidth(width), mHeight(height),
          mSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          mCr(cairo_create(mSurface)) {}
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() {
        cairo_destroy(mCr);
        cairo_surface_destroy(mSurface);
    }
    cairo_t* cr() const { return mCr; }
    cairo_surface_t* surface() const { return mSurface; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

    bool Save(const fs::path& path) const {
        cairo_surface_flush(mSurface);
        if (cairo_surface_write_to_png(mSurface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "kavex-skin: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    }

private:
    int mWidth, mHeight;
    cairo_surface_t* mSurface;
    cairo_t* mCr;
};

void SetColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void FillRounded(cairo_t* cr, double x, double y, double w, double h, double r, const Colour& c) {
    RoundedRect(cr, x, y, w, h, r);
    SetColour(cr, c);
    cairo_fill(cr);
}

// A one-pixel outline inside the rounded rectangle.
void StrokeRounded(cairo_t* cr, double x, double y, double w, double h, double r, const Colour& c) {
    RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
    SetColour(cr, c);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Vertical gradient through the given stops (offsets within [y0, y1]).
cairo_pattern_t* VerticalGradient(double y0, double y1, std::initializer_list<std::pair<double, Colour>> stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    for (const auto& [offset, c] : stops) cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, c.a);
    return p;
}

void FillWith(cairo_t* cr, cairo_pattern_t* pattern) {
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

// A soft shadow of a rounded rectangle: the shape is drawn into an alpha mask,
// blurred with three box passes (close to a Gaussian) and painted in black.
void Shadow(cairo_t* cr, int canvasW, int canvasH, double x, double y, double w, double h, double r, int blur,
            double alpha) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, canvasW, canvasH);
    cairo_t* m = cairo_create(mask);
    RoundedRect(m, x, y, w, h, r);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    cairo_fill(m);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    std::vector<int> line(std::max(canvasW, canvasH));
    int radius = std::max(1, blur / 3);
    for (int pass = 0; pass < 3; ++pass) {
        for (int row = 0; row < canvasH; ++row) { // horizontal
            unsigned char* p = data + row * stride;
            for (int i = 0; i < canvasW; ++i) line[i] = p[i];
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += line[std::clamp(i, 0, canvasW - 1)];
            for (int i = 0; i < canvasW; ++i) {
                p[i] = static_cast<unsigned char>(sum / (2 * radius + 1));
                sum += line[std::min(i + radius + 1, canvasW - 1)] - line[std::max(i - radius, 0)];
            }
        }
        for (int col = 0; col < canvasW; ++col) { // vertical
            for (int i = 0; i < canvasH; ++i) line[i] = data[i * stride + col];
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += line[std::clamp(i, 0, canvasH - 1)];
            for (int i = 0; i < canvasH; ++i) {
                data[i * stride + col] = static_cast<unsigned char>(sum / (2 * radius + 1));
                sum += line[std::min(i + radius + 1, canvasH - 1)] - line[std::max(i - radius, 0)];
            }
        }
    }
    cairo_surface_mark_dirty(mask);
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_surface_destroy(mask);
}

enum class Align { Left, Centre, Right };

// Text in the skin's face, vertically centred in the box (x, y, w, h).
void Text(cairo_t* cr, const std::string& text, double size, const Colour& c, double x, double y, double w, double h,
          Align align = Align::Left, bool bold = false) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFace);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    double tx = align == Align::Left ? x : align == Align::Centre ? x + (w - tw) / 2 : x + w - tw;
    cairo_move_to(cr, std::round(tx), std::round(y + (h - th) / 2));
    SetColour(cr, c);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

// Text filled with a pattern instead of a colour (the gold word mark).
void PatternText(cairo_t* cr, const std::string& text, double size, cairo_pattern_t* pattern, double x, double y,
                 bool bold, double letterSpacing = 0) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFace);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    if (letterSpacing != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(letterSpacing * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, x, y);
    pango_cairo_layout_path(cr, layout);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    pango_font_description_free(font);
    g_object_unref(layout);
}

// Copies the opaque pixels of the part of a picture at (x, y) into the new
// picture `into`. Pixels that are not fully opaque (a shadow, an edge) stay
// transparent: the window draws the button over its background, and a copy
// of a half-transparent pixel would darken it twice.
void CopyPart(const Picture& from, int x, int y, Picture& into) {
    cairo_set_source_surface(into.cr(), from.surface(), -x, -y);
    cairo_set_operator(into.cr(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(into.cr());
    cairo_set_operator(into.cr(), CAIRO_OPERATOR_OVER);
    cairo_surface_flush(into.surface());
    unsigned char* data = cairo_image_surface_get_data(into.surface());
    int stride = cairo_image_surface_get_stride(into.surface());
    for (int row = 0; row < into.height(); ++row) {
        auto* pixels = reinterpret_cast<uint32_t*>(data + row * stride);
        for (int col = 0; col < into.width(); ++col)
            if ((pixels[col] >> 24) != 0xFF) pixels[col] = 0;
    }
    cairo_surface_mark_dirty(into.surface());
}

void Line(cairo_t* cr, double x0, double y0, double x1, double y1, double width, const Colour& c) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_width(cr, width);
    SetColour(cr, c);
    cairo_stroke(cr);
}

// ---------------------------------------------------------------------------
// Glyphs: simple line icons in a box of `s` pixels at (x, y).
// ---------------------------------------------------------------------------

enum class Glyph { Close, Minimise, Maximise, Restore, Tray, User, Chevron, Headset, Refresh, Globe, Chat, EyeOff,
                   Home, Coin, Question, Broom, Key, Puzzle, Install };

void DrawGlyph(cairo_t* cr, Glyph glyph, double x, double y, double s, const Colour& c, double width = 1.5) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, s / 16.0, s / 16.0);
    cairo_set_line_width(cr, width * 16.0 / s);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetColour(cr, c);
    switch (glyph) {
    case Glyph::Close:
        cairo_move_to(cr, 4, 4); cairo_line_to(cr, 12, 12);
        cairo_move_to(cr, 12, 4); cairo_line_to(cr, 4, 12);
        cairo_stroke(cr);
        break;
    case Glyph::Minimise:
        cairo_move_to(cr, 3.5, 8.5); cairo_line_to(cr, 12.5, 8.5);
        cairo_stroke(cr);
        break;
    case Glyph::Maximise:
        cairo_rectangle(cr, 3.5, 3.5, 9, 9);
        cairo_stroke(cr);
        break;
    case Glyph::Restore:
        cairo_rectangle(cr, 3.5, 5.5, 7, 7);
        cairo_stroke(cr);
        cairo_move_to(cr, 5.5, 5.5); cairo_line_to(cr, 5.5, 3.5); cairo_line_to(cr, 12.5, 3.5);
        cairo_line_to(cr, 12.5, 10.5); cairo_line_to(cr, 10.5, 10.5);
        cairo_stroke(cr);
        break;
    case Glyph::Tray: // an arrow dropping into a tray
        cairo_move_to(cr, 8, 2.5); cairo_line_to(cr, 8, 9.5);
        cairo_move_to(cr, 5, 6.8); cairo_line_to(cr, 8, 9.8); cairo_line_to(cr, 11, 6.8);
        cairo_move_to(cr, 2.5, 10); cairo_line_to(cr, 2.5, 13); cairo_line_to(cr, 13.5, 13); cairo_line_to(cr, 13.5, 10);
        cairo_stroke(cr);
        break;
    case Glyph::User:
        cairo_arc(cr, 8, 5.5, 3, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, 2.5, 14);
        cairo_curve_to(cr, 2.5, 10, 13.5, 10, 13.5, 14);
        cairo_stroke(cr);
        break;
    case Glyph::Chevron:
        cairo_move_to(cr, 4, 6.5); cairo_line_to(cr, 8, 10.5); cairo_line_to(cr, 12, 6.5);
        cairo_stroke(cr);
        break;
    case Glyph::Headset:
        cairo_arc(cr, 8, 8.5, 5.5, M_PI, 2 * M_PI);
        cairo_stroke(cr);
        RoundedRect(cr, 1.8, 8.5, 2.8, 4.5, 1);
        RoundedRect(cr, 11.4, 8.5, 2.8, 4.5, 1);
        cairo_fill(cr);
        cairo_move_to(cr, 12.8, 13); cairo_curve_to(cr, 12.8, 14.5, 11, 15, 9, 15);
        cairo_stroke(cr);
        break;
    case Glyph::Refresh:
        cairo_arc(cr, 8, 8, 5, -M_PI * 0.35, M_PI * 1.45);
        cairo_stroke(cr);
        cairo_move_to(cr, 13.4, 2.6); cairo_line_to(cr, 13.2, 5.6); cairo_line_to(cr, 10.2, 5.4);
        cairo_stroke(cr);
        break;
    case Glyph::Globe:
        cairo_arc(cr, 8, 8, 6, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, 8, 8);
        cairo_scale(cr, 0.45, 1);
        cairo_arc(cr, 0, 0, 6, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, 2, 8); cairo_line_to(cr, 14, 8);
        cairo_stroke(cr);
        break;
    case Glyph::Chat:
        RoundedRect(cr, 2, 3, 12, 8, 2.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 5, 11); cairo_line_to(cr, 4.5, 14); cairo_line_to(cr, 8, 11);
        cairo_stroke(cr);
        break;
    case Glyph::EyeOff:
        cairo_move_to(cr, 1.5, 8);
        cairo_curve_to(cr, 4.5, 3, 11.5, 3, 14.5, 8);
        cairo_curve_to(cr, 11.5, 13, 4.5, 13, 1.5, 8);
        cairo_stroke(cr);
        cairo_arc(cr, 8, 8, 2, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, 3, 14); cairo_line_to(cr, 13, 2);
        cairo_stroke(cr);
        break;
    case Glyph::Home:
        cairo_move_to(cr, 2, 8); cairo_line_to(cr, 8, 2.5); cairo_line_to(cr, 14, 8);
        cairo_move_to(cr, 4, 7); cairo_line_to(cr, 4, 13.5); cairo_line_to(cr, 12, 13.5); cairo_line_to(cr, 12, 7);
        cairo_move_to(cr, 6.8, 13.5); cairo_line_to(cr, 6.8, 10); cairo_line_to(cr, 9.2, 10); cairo_line_to(cr, 9.2, 13.5);
        cairo_stroke(cr);
        break;
    case Glyph::Coin:
        cairo_move_to(cr, 8, 1.8); cairo_line_to(cr, 14, 8); cairo_line_to(cr, 8, 14.2); cairo_line_to(cr, 2, 8);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, 8, 5.2); cairo_line_to(cr, 10.8, 8); cairo_line_to(cr, 8, 10.8); cairo_line_to(cr, 5.2, 8);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    case Glyph::Question:
        cairo_arc(cr, 8, 8, 6, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, 6, 6.5);
        cairo_curve_to(cr, 6, 4, 10.5, 4, 10.2, 6.6);
        cairo_curve_to(cr, 10, 8, 8, 8, 8, 9.8);
        cairo_stroke(cr);
        cairo_arc(cr, 8, 12, 0.9, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    case Glyph::Broom:
        cairo_move_to(cr, 13, 2.5); cairo_line_to(cr, 8.5, 7.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 7, 6.5); cairo_line_to(cr, 10, 9.5); cairo_line_to(cr, 6.5, 14);
        cairo_line_to(cr, 2, 10); cairo_close_path(cr);
        cairo_stroke(cr);
        break;
    case Glyph::Key:
        cairo_arc(cr, 5.5, 10.5, 3.2, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, 7.8, 8.2); cairo_line_to(cr, 13.5, 2.5);
        cairo_move_to(cr, 11, 5); cairo_line_to(cr, 13, 7);
        cairo_stroke(cr);
        break;
    case Glyph::Puzzle:
        cairo_move_to(cr, 2.5, 4.5); cairo_line_to(cr, 6, 4.5);
        cairo_curve_to(cr, 5, 1.5, 10, 1.5, 9, 4.5);
        cairo_line_to(cr, 12.5, 4.5); cairo_line_to(cr, 12.5, 7.5);
        cairo_curve_to(cr, 15.5, 6.5, 15.5, 11.5, 12.5, 10.5);
        cairo_line_to(cr, 12.5, 13.5); cairo_line_to(cr, 2.5, 13.5);
        cairo_close_path(cr);
        cairo_stroke(cr);
        break;
    case Glyph::Install:
        cairo_move_to(cr, 8, 1.5); cairo_line_to(cr, 8, 9.5);
        cairo_move_to(cr, 4.8, 6.5); cairo_line_to(cr, 8, 9.8); cairo_line_to(cr, 11.2, 6.5);
        cairo_stroke(cr);
        RoundedRect(cr, 2, 10.5, 12, 4, 1.2);
        cairo_stroke(cr);
        break;
    }
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------

struct Skin {
    fs::path out;
    bool ok = true;
    void Save(const Picture& p, const std::string& name) { ok = p.Save(out / name) && ok; }
};

// The states of a button: 0 up, 1 hover, 2 pressed.
using ButtonPainter = std::function<void(cairo_t*, int state, double w, double h)>;

// Saves one picture per state name, each drawn onto the part of `background`
// that the button covers at (x, y).
void SaveButton(Skin& skin, const Picture& background, int x, int y, int w, int h,
                const std::vector<std::pair<int, std::string>>& states, const ButtonPainter& paint) {
    for (const auto& [state, name] : states) {
        Picture p(w, h);
        CopyPart(background, x, y, p);
        paint(p.cr(), state, w, h);
        skin.Save(p, name);
    }
}

// A caption-style button: a glyph in a rounded box at (bx, by, bw, bh) of the
// picture, lit on hover; close buttons light up in red.
ButtonPainter CaptionButton(Glyph glyph, double bx, double by, double bw, double bh, double glyphSize, bool danger) {
    return [=](cairo_t* cr, int state, double, double) {
        if (state == 1) FillRounded(cr, bx, by, bw, bh, 4, danger ? kRed : Hex(0xFFFFFF, 0.12));
        if (state == 2) FillRounded(cr, bx, by, bw, bh, 4, danger ? kRedDark : Hex(0x000000, 0.28));
        Colour ink = state == 0 ? Hex(0xA3ADBD) : Hex(0xFFFFFF);
        DrawGlyph(cr, glyph, bx + (bw - glyphSize) / 2, by + (bh - glyphSize) / 2, glyphSize, ink);
    };
}

// A filled gold button with dark text (the main action of a window).
ButtonPainter GoldButton(const std::string& label, double fontSize) {
    return [=](cairo_t* cr, int state, double w, double h) {
        Colour top = state == 1 ? kGoldLight : state == 2 ? kGoldDark : Hex(0xE2B561);
        Colour bottom = state == 1 ? Hex(0xDDAF5C) : state == 2 ? Hex(0x95692A) : Hex(0xC08C3C);
        RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        FillWith(cr, VerticalGradient(0, h, {{0, top}, {1, bottom}}));
        RoundedRect(cr, 1, 1, w - 2, h / 2, 4.5);
        SetColour(cr, Hex(0xFFFFFF, state == 2 ? 0.04 : 0.10));
        cairo_fill(cr);
        StrokeRounded(cr, 0, 0, w, h, 5, Hex(0x000000, 0.25));
        Text(cr, label, fontSize, Hex(0x1E1608), 0, state == 2 ? 1 : 0, w, h, Align::Centre, true);
    };
}

// An outlined button with an icon and a label; gold on hover, filled when pressed.
ButtonPainter OutlineButton(Glyph glyph, const std::string& label, double fontSize) {
    return [=](cairo_t* cr, int state, double w, double h) {
        if (state == 0) {
            FillRounded(cr, 0, 0, w, h, 6, Hex(0xFFFFFF, 0.04));
            StrokeRounded(cr, 0, 0, w, h, 6, Hex(0xFFFFFF, 0.14));
        } else if (state == 1) {
            FillRounded(cr, 0, 0, w, h, 6, Hex(0xD9AA55, 0.14));
            StrokeRounded(cr, 0, 0, w, h, 6, kGold);
        } else {
            RoundedRect(cr, 0, 0, w, h, 6);
            FillWith(cr, VerticalGradient(0, h, {{0, kGold}, {1, kGoldDark}}));
        }
        Colour ink = state == 0 ? kSoftText : state == 1 ? kGoldLight : Hex(0x1E1608);
        // Measure the label to centre icon and text together.
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string(kFace);
        pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, label.c_str(), -1);
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        pango_font_description_free(font);
        g_object_unref(layout);
        double icon = std::round(fontSize + 1), gap = 6;
        double total = icon + gap + tw;
        double x = std::round((w - total) / 2);
        DrawGlyph(cr, glyph, x, std::round((h - icon) / 2), icon, ink, 1.4);
        Text(cr, label, fontSize, ink, x + icon + gap, 0, tw + 2, h);
    };
}

// The crest: a faceted gold diamond with a "K", the program's emblem.
void Crest(cairo_t* cr, double cx, double cy, double size) {
    double s = size / 2;
    auto diamond = [&](double k) {
        cairo_move_to(cr, cx, cy - s * k);
        cairo_line_to(cr, cx + s * 0.82 * k, cy);
        cairo_line_to(cr, cx, cy + s * k);
        cairo_line_to(cr, cx - s * 0.82 * k, cy);
        cairo_close_path(cr);
    };
    diamond(1.0);
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx - s, cy - s, cx + s, cy + s);
    cairo_pattern_add_color_stop_rgb(rim, 0, kGoldLight.r, kGoldLight.g, kGoldLight.b);
    cairo_pattern_add_color_stop_rgb(rim, 0.55, kGold.r, kGold.g, kGold.b);
    cairo_pattern_add_color_stop_rgb(rim, 1, kGoldDark.r, kGoldDark.g, kGoldDark.b);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    diamond(0.80);
    FillWith(cr, VerticalGradient(cy - s, cy + s, {{0, Hex(0x2A3550)}, {1, Hex(0x121722)}}));
    // Facet highlight.
    cairo_move_to(cr, cx, cy - s * 0.8);
    cairo_line_to(cr, cx + s * 0.656, cy);
    cairo_line_to(cr, cx, cy);
    cairo_close_path(cr);
    SetColour(cr, Hex(0xFFFFFF, 0.06));
    cairo_fill(cr);
    cairo_pattern_t* letter = VerticalGradient(cy - s * 0.45, cy + s * 0.45, {{0, kGoldLight}, {1, kGold}});
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFace);
    pango_font_description_set_absolute_size(font, size * 0.42 * PANGO_SCALE);
    pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "K", -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    cairo_move_to(cr, cx - ink.x - ink.width / 2.0, cy - ink.y - ink.height / 2.0);
    pango_cairo_layout_path(cr, layout);
    cairo_set_source(cr, letter);
    cairo_fill(cr);
    cairo_pattern_destroy(letter);
    pango_font_description_free(font);
    g_object_unref(layout);
}

// The header of the small windows (plug-in and copying): brand line, title
// and gold rule. Identical in all three so that one close button fits all.
constexpr int kSmallHeader = 84;

void SmallWindowHeader(cairo_t* cr, double w, const std::string& title) {
    cairo_rectangle(cr, 0, 0, w, kSmallHeader);
    FillWith(cr, VerticalGradient(0, kSmallHeader, {{0, kHeaderTop}, {1, kHeaderBottom}}));
    Crest(cr, 30, 18, 18);
    Text(cr, "KAVEX 微端", 11, kMuted, 44, 8, 200, 20);
    Text(cr, title, 19, kText, 22, 34, 400, 30, Align::Left, true);
    cairo_pattern_t* rule = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgba(rule, 0, kGold.r, kGold.g, kGold.b, 0.9);
    cairo_pattern_add_color_stop_rgba(rule, 0.6, kGold.r, kGold.g, kGold.b, 0.25);
    cairo_pattern_add_color_stop_rgba(rule, 1, kGold.r, kGold.g, kGold.b, 0.0);
    cairo_rectangle(cr, 0, kSmallHeader - 2, w, 2);
    cairo_set_source(cr, rule);
    cairo_fill(cr);
    cairo_pattern_destroy(rule);
}

// The body of a small window below its header.
void SmallWindowBody(cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, 0, kSmallHeader, w, h - kSmallHeader);
    FillWith(cr, VerticalGradient(kSmallHeader, h, {{0, Hex(0x1A2130)}, {1, Hex(0x141923)}}));
}

// A small window's frame: rounded with transparent corners when it is layered,
// square when the window paints opaquely.
void SmallWindowFrame(Picture& p, bool rounded, const std::string& title) {
    cairo_t* cr = p.cr();
    double w = p.width(), h = p.height();
    cairo_save(cr);
    if (rounded) {
        RoundedRect(cr, 0, 0, w, h, 10);
        cairo_clip(cr);
    }
    SmallWindowHeader(cr, w, title);
    SmallWindowBody(cr, w, h);
    cairo_restore(cr);
    if (rounded) StrokeRounded(cr, 0, 0, w, h, 10, Hex(0xFFFFFF, 0.10));
    else {
        cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
        SetColour(cr, Hex(0x806142));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

// A tiny deterministic random source for the star field.
struct Lcg {
    uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24);
    }
};

// ---------------------------------------------------------------------------
// The launcher window (frame window 0) and its buttons
// ---------------------------------------------------------------------------

constexpr int kLauncherW = 1200, kLauncherH = 780;
constexpr double kPanelX = 10, kPanelY = 118, kPanelW = 1180, kPanelH = 650, kPanelR = 16;
constexpr double kHeaderBottomY = 206;

void KeyArt(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    RoundedRect(cr, x, y, w, h, 12);
    cairo_clip(cr);
    // Night sky fading into a warm horizon.
    cairo_rectangle(cr, x, y, w, h);
    FillWith(cr, VerticalGradient(y, y + h, {{0, Hex(0x0E1630)}, {0.45, Hex(0x27315E)}, {0.72, Hex(0x6B4D74)},
                                             {0.86, Hex(0xC47F5E)}, {1, Hex(0xE7A767)}}));
    // Stars.
    Lcg random{20240611};
    for (int i = 0; i < 90; ++i) {
        double sx = x + random.Next() * w, sy = y + random.Next() * h * 0.55;
        double r = 0.5 + random.Next() * 1.1, a = 0.35 + random.Next() * 0.6;
        cairo_arc(cr, sx, sy, r, 0, 2 * M_PI);
        SetColour(cr, Hex(0xFFFFFF, a * (1 - (sy - y) / (h * 0.7))));
        cairo_fill(cr);
    }
    // The moon with its halo.
    double mx = x + w * 0.74, my = y + h * 0.2;
    cairo_pattern_t* halo = cairo_pattern_create_radial(mx, my, 20, mx, my, 90);
    cairo_pattern_add_color_stop_rgba(halo, 0, 1, 0.92, 0.75, 0.28);
    cairo_pattern_add_color_stop_rgba(halo, 1, 1, 0.92, 0.75, 0);
    cairo_arc(cr, mx, my, 90, 0, 2 * M_PI);
    cairo_set_source(cr, halo);
    cairo_fill(cr);
    cairo_pattern_destroy(halo);
    cairo_arc(cr, mx, my, 24, 0, 2 * M_PI);
    SetColour(cr, Hex(0xFBEBCB));
    cairo_fill(cr);
    cairo_arc(cr, mx + 9, my - 5, 20, 0, 2 * M_PI); // the shadowed part
    SetColour(cr, Hex(0xE8D3AE, 0.55));
    cairo_fill(cr);
    // Three ranges of mountains, the nearest the darkest.
    struct Range {
        double base, amplitude, seed;
        Colour top, bottom;
    };
    const Range ranges[] = {
        {0.62, 0.12, 1.3, Hex(0x4B3F66), Hex(0x6A5073)},
        {0.72, 0.10, 2.9, Hex(0x2C2945), Hex(0x3E3152)},
        {0.82, 0.09, 5.1, Hex(0x161826), Hex(0x1B1C2B)},
    };
    for (const Range& range : ranges) {
        cairo_move_to(cr, x, y + h);
        for (int i = 0; i <= 80; ++i) {
            double t = i / 80.0;
            double ridge = std::sin(t * 7.0 + range.seed) * 0.55 + std::sin(t * 17.0 + range.seed * 2) * 0.25 +
                           std::sin(t * 31.0 + range.seed * 3) * 0.12;
            cairo_line_to(cr, x + t * w, y + h * (range.base - range.amplitude * ridge));
        }
        cairo_line_to(cr, x + w, y + h);
        cairo_close_path(cr);
        FillWith(cr, VerticalGradient(y + h * (range.base - range.amplitude), y + h,
                                      {{0, range.top}, {1, range.bottom}}));
    }
    // Shade behind the caption.
    cairo_rectangle(cr, x, y + h - 130, w, 130);
    FillWith(cr, VerticalGradient(y + h - 130, y + h, {{0, Hex(0x0E121A, 0)}, {1, Hex(0x0E121A, 0.9)}}));
    cairo_restore(cr);
    // Caption.
    Text(cr, "新服「启明」火爆开启", 22, kText, x + 22, y + h - 84, w - 44, 30, Align::Left, true);
    Text(cr, "全新赛季 · 星辰远征 · 每日 10:00 准时开放", 13, Hex(0xD6C7A6), x + 22, y + h - 50, w - 44, 22);
    RoundedRect(cr, x + 22, y + h - 102, 46, 18, 4);
    SetColour(cr, kGold);
    cairo_fill(cr);
    Text(cr, "NEW", 11, Hex(0x1E1608), x + 22, y + h - 102, 46, 18, Align::Centre, true);
    StrokeRounded(cr, x, y, w, h, 12, Hex(0xFFFFFF, 0.08));
}

void LauncherWindow(Skin& skin) {
    Picture bg(kLauncherW, kLauncherH);
    cairo_t* cr = bg.cr();

    Shadow(cr, kLauncherW, kLauncherH, kPanelX, kPanelY + 4, kPanelW, kPanelH, kPanelR, 12, 0.55);

    // The panel and its header band.
    RoundedRect(cr, kPanelX, kPanelY, kPanelW, kPanelH, kPanelR);
    FillWith(cr, VerticalGradient(kPanelY, kPanelY + kPanelH, {{0, kPanelTop}, {1, kPanelBottom}}));
    cairo_save(cr);
    RoundedRect(cr, kPanelX, kPanelY, kPanelW, kPanelH, kPanelR);
    cairo_clip(cr);
    cairo_rectangle(cr, kPanelX, kPanelY, kPanelW, kHeaderBottomY - kPanelY);
    FillWith(cr, VerticalGradient(kPanelY, kHeaderBottomY, {{0, kHeaderTop}, {1, kHeaderBottom}}));
    // A warm glow behind the emblem.
    cairo_pattern_t* glow = cairo_pattern_create_radial(110, 150, 10, 110, 150, 260);
    cairo_pattern_add_color_stop_rgba(glow, 0, kGold.r, kGold.g, kGold.b, 0.16);
    cairo_pattern_add_color_stop_rgba(glow, 1, kGold.r, kGold.g, kGold.b, 0);
    cairo_rectangle(cr, kPanelX, kPanelY, 600, kHeaderBottomY - kPanelY);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_restore(cr);
    // Gold rule under the header, fading towards the right.
    cairo_pattern_t* rule = cairo_pattern_create_linear(kPanelX, 0, kPanelX + kPanelW, 0);
    cairo_pattern_add_color_stop_rgba(rule, 0, kGold.r, kGold.g, kGold.b, 0.0);
    cairo_pattern_add_color_stop_rgba(rule, 0.12, kGold.r, kGold.g, kGold.b, 0.85);
    cairo_pattern_add_color_stop_rgba(rule, 0.6, kGold.r, kGold.g, kGold.b, 0.3);
    cairo_pattern_add_color_stop_rgba(rule, 1, kGold.r, kGold.g, kGold.b, 0.0);
    cairo_rectangle(cr, kPanelX, kHeaderBottomY - 1, kPanelW, 2);
    cairo_set_source(cr, rule);
    cairo_fill(cr);
    cairo_pattern_destroy(rule);
    StrokeRounded(cr, kPanelX, kPanelY, kPanelW, kPanelH, kPanelR, Hex(0xFFFFFF, 0.09));

    // The emblem rises above the panel, over a soft shadow of its own.
    Shadow(cr, kLauncherW, kLauncherH, 50, 60, 84, 136, 30, 12, 0.45);
    Crest(cr, 92, 124, 150);

    // Word mark.
    cairo_pattern_t* gold = VerticalGradient(130, 172, {{0, kGoldLight}, {0.6, kGold}, {1, kGoldDark}});
    PatternText(cr, "KAVEX", 38, gold, 168, 124, true, 4);
    cairo_pattern_destroy(gold);
    Text(cr, "微端 · 演示服", 14, kMuted, 171, 174, 300, 22);

    // Login area: title and the card the login page covers once it loads.
    FillRounded(cr, 446, 229, 4, 22, 2, kGold);
    Text(cr, "账号登录", 18, kText, 458, 222, 160, 35, Align::Left, true);
    Shadow(cr, kLauncherW, kLauncherH, 440, 280, 692, 382, 10, 9, 0.35);
    FillRounded(cr, 440, 278, 692, 382, 10, kSurface);
    StrokeRounded(cr, 440, 278, 692, 382, 10, kLine);
    Text(cr, "正在连接登录服务器…", 16, kMuted, 440, 440, 692, 26, Align::Centre);
    Text(cr, "Connecting to the login server…", 12, kDim, 440, 468, 692, 20, Align::Centre);

    KeyArt(cr, 26, 222, 404, 438);

    // The narrow strip right of the login card: a thin rail with the season's
    // name running down it.
    cairo_pattern_t* rail = VerticalGradient(278, 660, {{0, Hex(0xD9AA55, 0.0)}, {0.2, Hex(0xD9AA55, 0.6)},
                                                        {0.8, Hex(0xD9AA55, 0.6)}, {1, Hex(0xD9AA55, 0.0)}});
    cairo_rectangle(cr, 1160, 278, 1, 382);
    FillWith(cr, rail);
    cairo_save(cr);
    cairo_translate(cr, 1144, 469);
    cairo_rotate(cr, M_PI / 2);
    Text(cr, "SEASON ONE  ·  星辰远征", 11, Hex(0xD9AA55, 0.55), -120, -9, 240, 18, Align::Centre);
    cairo_restore(cr);
    FillRounded(cr, 1157, 462, 7, 7, 1, kGold);

    // Footer: the healthy-gaming notice and the version.
    Line(cr, 26, 672.5, 1174, 672.5, 1, Hex(0xFFFFFF, 0.06));
    Text(cr, "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。", 12, kMuted, 26, 684, 700, 20);
    Text(cr, "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。", 12, kMuted, 26, 704, 700, 20);
    Text(cr, "© Kavex 演示运营 · 本程序仅用于演示", 11, kDim, 26, 732, 700, 20);
    Text(cr, "Kavex 微端 1.0", 12, kDim, 1060, 696, 114, 20, Align::Right);

    skin.Save(bg, "bg.png");

    // Caption buttons of the launcher: the same 34 x 22 box, side by side,
    // placed inside the larger hit rectangles the layout gives them.
    SaveButton(skin, bg, 1106, 132, 40, 38, {{0, "min1.png"}, {1, "min2.png"}, {2, "min3.png"}},
               CaptionButton(Glyph::Minimise, 3, 16, 34, 22, 14, false));
    SaveButton(skin, bg, 1146, 148, 56, 45, {{0, "close1.png"}, {1, "close2.png"}, {2, "close3.png"}},
               CaptionButton(Glyph::Close, 3, 0, 34, 22, 14, true));

    // The row of site links above the login page.
    struct Link {
        int x;
        Glyph glyph;
        const char* label;
        const char* prefix;
    };
    const Link links[] = {
        {632, Glyph::Home, "官方网站", "web"},
        {752, Glyph::Coin, "账号充值", "charge"},
        {872, Glyph::Chat, "游戏论坛", "bbs"},
        {992, Glyph::Question, "常见问题", "faq"},
    };
    for (const Link& link : links) {
        std::string p = link.prefix;
        SaveButton(skin, bg, link.x, 222, 110, 35, {{0, p + "1.png"}, {1, p + "2.png"}, {2, p + "3.png"}},
                   OutlineButton(link.glyph, link.label, 14));
    }
    SaveButton(skin, bg, 978, 692, 76, 29, {{0, "clear1.png"}, {1, "clear2.png"}},
               OutlineButton(Glyph::Broom, "清理缓存", 12));
}

// ---------------------------------------------------------------------------
// The main window's title bar and menu bar
// ---------------------------------------------------------------------------

constexpr int kBandH = 56;   // height of the title band pictures
constexpr int kMenuRow = 24; // the menu row's offset, as the script sets it
constexpr int kItemH = 24;   // height of menu item pictures

// Paints rows [row, row + h) of the title band into (0, 0, w, h), so that any
// piece cut from any row lines up with the band behind it.
void Band(cairo_t* cr, int row, double w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    FillWith(cr, VerticalGradient(-row, kBandH - row, {{0, Hex(0x29334A)}, {0.5, Hex(0x202939)}, {1, Hex(0x181E2B)}}));
    if (row == 0) {
        cairo_rectangle(cr, 0, 0, w, 1);
        SetColour(cr, Hex(0xFFFFFF, 0.06));
        cairo_fill(cr);
    }
    if (row + h >= kBandH) {
        cairo_rectangle(cr, 0, kBandH - 1 - row, w, 1);
        SetColour(cr, Hex(0x0B0F16));
        cairo_fill(cr);
    }
}

// A menu item icon: the gold glyph, on a soft highlight when hovered.
void MenuIcon(Skin& skin, Glyph glyph, int w, const std::vector<std::pair<int, std::string>>& states) {
    for (const auto& [state, name] : states) {
        Picture p(w, kItemH);
        Band(p.cr(), kMenuRow, w, kItemH);
        if (state == 1) FillRounded(p.cr(), 1, 1, w - 2, kItemH - 2, 4, Hex(0xFFFFFF, 0.08));
        if (state == 2) FillRounded(p.cr(), 1, 1, w - 2, kItemH - 2, 4, Hex(0x000000, 0.25));
        Colour ink = state == 0 ? kMenuGold : kMenuGoldHover;
        DrawGlyph(p.cr(), glyph, (w - 16) / 2.0, (kItemH - 16) / 2.0, 16, ink, 1.5);
        skin.Save(p, name);
    }
}

void TitleBar(Skin& skin) {
    {
        Picture left(200, kBandH);
        Band(left.cr(), 0, 200, kBandH);
        // A gold accent under the logo, fading out to the right.
        cairo_pattern_t* rule = cairo_pattern_create_linear(0, 0, 200, 0);
        cairo_pattern_add_color_stop_rgba(rule, 0, kGold.r, kGold.g, kGold.b, 0.9);
        cairo_pattern_add_color_stop_rgba(rule, 1, kGold.r, kGold.g, kGold.b, 0.0);
        cairo_rectangle(left.cr(), 0, kBandH - 2, 200, 1);
        cairo_set_source(left.cr(), rule);
        cairo_fill(left.cr());
        cairo_pattern_destroy(rule);
        skin.Save(left, "bg_top_l.png");
    }
    {
        Picture middle(8, kBandH);
        Band(middle.cr(), 0, 8, kBandH);
        skin.Save(middle, "bg_top_m.png");
    }
    {
        Picture right(160, kBandH);
        Band(right.cr(), 0, 160, kBandH);
        skin.Save(right, "bg_top_r.png");
    }
    {
        Picture blur(8, kItemH);
        Band(blur.cr(), kMenuRow, 8, kItemH);
        skin.Save(blur, "blur.png");
    }
    {
        // The caption icon, drawn at (4, 4) over the band: crest and name.
        Picture logo(140, 48);
        Crest(logo.cr(), 22, 22, 38);
        cairo_pattern_t* gold = VerticalGradient(4, 28, {{0, kGoldLight}, {1, kGold}});
        PatternText(logo.cr(), "KAVEX", 19, gold, 44, 1, true, 2);
        cairo_pattern_destroy(gold);
        Text(logo.cr(), "微端 · 演示服", 10, kMuted, 45, 25, 90, 14);
        skin.Save(logo, "logo.png");
    }

    // Caption buttons: 32 x 24 on the band's top rows.
    struct Caption {
        Glyph glyph;
        const char* prefix;
        bool danger;
    };
    const Caption captions[] = {
        {Glyph::Tray, "tray", false},       {Glyph::Minimise, "mini", false}, {Glyph::Maximise, "max", false},
        {Glyph::Restore, "restore", false}, {Glyph::Close, "gameclose", true},
    };
    for (const Caption& c : captions) {
        std::string p = c.prefix;
        for (int state = 0; state < 3; ++state) {
            Picture button(32, 24);
            Band(button.cr(), 0, 32, 24);
            CaptionButton(c.glyph, 2, 2, 28, 20, 13, c.danger)(button.cr(), state, 32, 24);
            skin.Save(button, p + "0" + std::to_string(state + 1) + ".png");
        }
    }

    // Menu bar icons.
    MenuIcon(skin, Glyph::User, 26, {{0, "user.png"}});
    MenuIcon(skin, Glyph::Chevron, 22, {{0, "drop01.png"}, {1, "drop02.png"}, {2, "drop03.png"}});
    MenuIcon(skin, Glyph::Headset, 26, {{0, "button_im_up.png"}, {1, "button_im_hover.png"}});
    MenuIcon(skin, Glyph::Refresh, 26, {{0, "button_refresh_up.png"}, {1, "button_refresh_hover.png"}});
    MenuIcon(skin, Glyph::Globe, 26, {{0, "button_web_up.png"}, {1, "button_web_hover.png"}});
    MenuIcon(skin, Glyph::Chat, 26, {{0, "button_bbs_up.png"}, {1, "button_bbs_hover.png"}});
    MenuIcon(skin, Glyph::EyeOff, 26, {{0, "BUTTON_BOSS_UP.png"}, {1, "BUTTON_BOSS_hover.png"}});
}

// ---------------------------------------------------------------------------
// Boss key settings (frame window 2): an opaque tool window
// ---------------------------------------------------------------------------

// The frame of the opaque tool windows: a dark body, a header band with an
// icon and the title, and a thin border in the skin's frame colour.
void ToolWindowFrame(cairo_t* cr, int w, int h, Glyph glyph, const std::string& title) {
    cairo_rectangle(cr, 0, 0, w, h);
    FillWith(cr, VerticalGradient(0, h, {{0, Hex(0x1C2331)}, {1, Hex(0x151A24)}}));
    cairo_rectangle(cr, 0, 0, w, 26);
    FillWith(cr, VerticalGradient(0, 26, {{0, kHeaderTop}, {1, kHeaderBottom}}));
    Line(cr, 0, 25.5, w, 25.5, 1, Hex(0xD9AA55, 0.55));
    DrawGlyph(cr, glyph, 9, 5, 16, kGold, 1.5);
    Text(cr, title, 13, kText, 31, 0, 200, 26, Align::Left, true);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    SetColour(cr, Hex(0x806142));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void BossWindow(Skin& skin) {
    const int w = 349, h = 164;
    Picture bg(w, h);
    cairo_t* cr = bg.cr();
    ToolWindowFrame(cr, w, h, Glyph::Key, "老板键设置");

    Text(cr, "隐藏快捷键", 13, kSoftText, 20, 54, 106, 26, Align::Right);
    // A frame around the hot-key box's place, so the native control sits in a slot.
    StrokeRounded(cr, 132, 52, 104, 30, 3, kLine);
    Text(cr, "启用老板键", 13, kSoftText, 158, 100, 150, 19);
    Line(cr, 20, 128.5, w - 20, 128.5, 1, Hex(0xFFFFFF, 0.06));
    Text(cr, "按下老板键可立即隐藏游戏，再按一次恢复显示", 12, kMuted, 0, 134, w, 22, Align::Centre);
    skin.Save(bg, "setboss_bg.png");

    SaveButton(skin, bg, 244, 54, 70, 26, {{0, "set_ok1.png"}, {1, "set_ok2.png"}}, GoldButton("确定", 13));
    SaveButton(skin, bg, 330, 3, 19, 19, {{0, "set_close1.png"}, {1, "set_close2.png"}},
               CaptionButton(Glyph::Close, 0, 0, 19, 19, 12, true));
}

// ---------------------------------------------------------------------------
// Server list (frame window 1): an opaque tool window opened under the menu
// bar's server drop-down. The current server's name is a label drawn by the
// program, the list itself a native drop-down list in the framed slot.
// ---------------------------------------------------------------------------

void ServerListWindow(Skin& skin) {
    const int w = 260, h = 150;
    Picture bg(w, h);
    cairo_t* cr = bg.cr();
    ToolWindowFrame(cr, w, h, Glyph::Globe, "选择服务器");

    Text(cr, "当前服务器", 13, kSoftText, 16, 34, 80, 22);
    // A frame around the drop-down list's place, so the native control sits in a slot.
    StrokeRounded(cr, 14, 62, 232, 30, 3, kLine);
    Line(cr, 16, 100.5, w - 16, 100.5, 1, Hex(0xFFFFFF, 0.06));
    Text(cr, "换服后游戏将重新载入", 12, kMuted, 16, 110, 150, 26);
    skin.Save(bg, "servers_bg.png");

    SaveButton(skin, bg, 174, 110, 70, 26, {{0, "servers_ok1.png"}, {1, "servers_ok2.png"}},
               GoldButton("进入", 13));
    SaveButton(skin, bg, 238, 3, 19, 19, {{0, "servers_close1.png"}, {1, "servers_close2.png"}},
               CaptionButton(Glyph::Close, 0, 0, 19, 19, 12, true));
}

// ---------------------------------------------------------------------------
// Plug-in prompt, plug-in progress (frame windows 4 and 5) and copying (6)
// ---------------------------------------------------------------------------

void Spinner(cairo_t* cr, double cx, double cy, double r, double width, double start, double sweep,
             const Colour& track) {
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    SetColour(cr, track);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    // The arc is drawn in short pieces that fade towards its tail.
    // Pieces meet edge to edge (butt caps), so no overlap shows as a seam; the
    // head gets a round cap of its own.
    const int pieces = 32;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int i = 0; i < pieces; ++i) {
        double t0 = double(i) / pieces, t1 = double(i + 1) / pieces;
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, start + sweep * t0, start + sweep * t1 + 0.004);
        double k = t1;
        SetColour(cr, Colour{kGold.r + (kGoldLight.r - kGold.r) * k, kGold.g + (kGoldLight.g - kGold.g) * k,
                             kGold.b + (kGoldLight.b - kGold.b) * k, 0.1 + 0.9 * k * k});
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_arc(cr, cx + r * std::cos(start + sweep), cy + r * std::sin(start + sweep), width / 2, 0, 2 * M_PI);
    SetColour(cr, kGoldLight);
    cairo_fill(cr);
}

void PluginWindows(Skin& skin) {
    const int w = 554, h = 275;
    {
        Picture bg(w, h);
        SmallWindowFrame(bg, true, "安装游戏插件");
        cairo_t* cr = bg.cr();
        FillRounded(cr, 44, 112, 96, 96, 18, Hex(0xD9AA55, 0.10));
        DrawGlyph(cr, Glyph::Puzzle, 60, 128, 64, kGold, 1.4);
        // Only what holds whatever the installer turns out to be: the
        // program checks its signature when the player agrees, not before.
        Text(cr, "在浏览器中玩游戏需要安装游戏插件", 16, kText, 170, 100, 368, 26, Align::Centre, true);
        Text(cr, "只运行有游戏发行商签名的安装程序。", 12, kMuted, 170, 130, 368, 20, Align::Centre);
        Text(cr, "不想现在安装？关闭本窗口即可", 12, kDim, 170, 214, 368, 20, Align::Centre);
        skin.Save(bg, "plugin1_bg.png");
        SaveButton(skin, bg, 290, 172, 128, 31,
                   {{0, "plugin1_ok1.png"}, {1, "plugin1_ok2.png"}, {2, "plugin1_ok3.png"}},
                   GoldButton("立即安装", 14));
        SaveButton(skin, bg, 518, 40, 20, 18, {{0, "plugin_close1.png"}, {1, "plugin_close2.png"}},
                   CaptionButton(Glyph::Close, 0, 0, 20, 18, 12, true));
    }
    {
        Picture bg(w, h);
        SmallWindowFrame(bg, true, "正在安装游戏插件");
        cairo_t* cr = bg.cr();
        Spinner(cr, 455, 146, 26, 4, -M_PI / 2, 1.4 * M_PI, Hex(0xFFFFFF, 0.08));
        Text(cr, "请按照安装向导完成安装", 12, kMuted, 356, 186, 198, 20, Align::Centre);
        skin.Save(bg, "plugin2_bg.png");
    }
    {
        // The large "continue" area over the left part of window 5, at (0, 33).
        Picture area(356, 205);
        cairo_t* cr = area.cr();
        double x = 22, y = kSmallHeader - 33 + 16, cw = 316, ch = 122;
        FillRounded(cr, x, y, cw, ch, 10, Hex(0xD9AA55, 0.07));
        cairo_set_dash(cr, std::array<double, 2>{5, 4}.data(), 2, 0);
        StrokeRounded(cr, x, y, cw, ch, 10, Hex(0xD9AA55, 0.55));
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_arc(cr, x + 44, y + ch / 2, 20, 0, 2 * M_PI);
        SetColour(cr, kGold);
        cairo_fill(cr);
        cairo_move_to(cr, x + 35, y + ch / 2);
        cairo_line_to(cr, x + 42, y + ch / 2 + 7);
        cairo_line_to(cr, x + 54, y + ch / 2 - 6);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        SetColour(cr, Hex(0x1E1608));
        cairo_stroke(cr);
        Text(cr, "安装完成后，点击这里继续", 15, kGoldLight, x + 78, y + 36, cw - 90, 24, Align::Left, true);
        Text(cr, "若安装窗口没有出现，", 12, kMuted, x + 78, y + 64, cw - 90, 18);
        Text(cr, "请留意浏览器的拦截提示", 12, kMuted, x + 78, y + 82, cw - 90, 18);
        skin.Save(area, "plugin2_close.png");
    }
    {
        const int cw = 550;
        Picture bg(cw, h);
        SmallWindowFrame(bg, false, "正在安装微端");
        cairo_t* cr = bg.cr();
        FillRounded(cr, 92, 120, 110, 110, 20, Hex(0xD9AA55, 0.10));
        DrawGlyph(cr, Glyph::Install, 111, 139, 72, kGold, 1.4);
        Text(cr, "正在复制游戏文件，请稍候…", 14, kText, 283, 124, 250, 24, Align::Left, true);
        Text(cr, "复制完成后将自动启动，请勿关闭本窗口", 12, kMuted, 283, 186, 260, 20);
        skin.Save(bg, "copybg.png");
        // The bar's two looks: the completed part and the remaining track.
        SaveButton(skin, bg, 283, 162, 165, 14, {{0, "copypg2.png"}}, [](cairo_t* c, int, double bw, double bh) {
            FillRounded(c, 0, 0, bw, bh, bh / 2, Hex(0x0C1018));
            StrokeRounded(c, 0, 0, bw, bh, bh / 2, Hex(0xFFFFFF, 0.10));
        });
        SaveButton(skin, bg, 283, 162, 165, 14, {{0, "copypg1.png"}}, [](cairo_t* c, int, double bw, double bh) {
            RoundedRect(c, 0, 0, bw, bh, bh / 2);
            FillWith(c, VerticalGradient(0, bh, {{0, Hex(0xE9B866)}, {0.5, Hex(0xCF9A45)}, {1, Hex(0xA9772E)}}));
            RoundedRect(c, 1, 1, bw - 2, bh / 2 - 1, bh / 4);
            SetColour(c, Hex(0xFFFFFF, 0.18));
            cairo_fill(c);
        });
    }
}

// ---------------------------------------------------------------------------
// The loading animation: 24 frames of a turning gold arc on the loading
// screen's own background colour (0x111111), so no transparency is needed.
// ---------------------------------------------------------------------------

// The program's icon: the crest on a dark rounded square, drawn at the
// largest size a desktop asks for. The desktop entry's smaller icons are
// scaled from this picture (the --scale mode below), so an operator who
// replaces "icon.png" gets every size from their own picture.
void ProgramIcon(Skin& skin) {
    const int size = 256;
    Picture p(size, size);
    cairo_t* cr = p.cr();
    RoundedRect(cr, 8, 8, size - 16, size - 16, 44);
    FillWith(cr, VerticalGradient(8, size - 8, {{0, kHeaderTop}, {1, kPanelBottom}}));
    StrokeRounded(cr, 10, 10, size - 20, size - 20, 42, kGoldDark);
    Crest(cr, size / 2.0, size / 2.0, 190);
    skin.Save(p, "icon.png");
}

// Scales a PNG picture to a square of `size` pixels with Cairo's best
// filter, keeping its proportions and centring it.
int ScalePicture(const char* from, const char* sizeText, const char* into) {
    char* end = nullptr;
    long size = std::strtol(sizeText, &end, 10);
    if (*end != '\0' || size < 1 || size > 4096) {
        std::fprintf(stderr, "kavex-skin: not a picture size: %s\n", sizeText);
        return 2;
    }
    cairo_surface_t* source = cairo_image_surface_create_from_png(from);
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "kavex-skin: cannot read the picture %s\n", from);
        cairo_surface_destroy(source);
        return 1;
    }
    const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    const double scale = double(size) / std::max(w, h);
    const int side = static_cast<int>(size);
    Picture p(side, side);
    cairo_t* cr = p.cr();
    cairo_translate(cr, (size - w * scale) / 2, (size - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_surface_destroy(source);
    return p.Save(into) ? 0 : 1;
}

bool LoadingFrames(const fs::path& folder) {
    const int size = 72, frames = 24;
    bool ok = true;
    for (int i = 0; i < frames; ++i) {
        Picture p(size, size);
        cairo_t* cr = p.cr();
        cairo_rectangle(cr, 0, 0, size, size);
        SetColour(cr, Hex(0x111111));
        cairo_fill(cr);
        double start = -M_PI / 2 + i * (2 * M_PI / frames);
        Spinner(cr, size / 2.0, size / 2.0, 28, 4, start, 0.75 * M_PI, Hex(0x2A2F38));
        char name[32];
        std::snprintf(name, sizeof name, "frame%02d.png", i);
        ok = p.Save(folder / name) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--scale") return ScalePicture(argv[2], argv[3], argv[4]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kavex-skin OUTPUT_FOLDER FRAME_FOLDER\n"
                             "       kavex-skin --scale PICTURE.png SIZE OUTPUT.png\n");
        return 2;
    }
    Skin skin{argv[1]};
    std::error_code ec;
    fs::create_directories(skin.out, ec);
    fs::create_directories(argv[2], ec);
    LauncherWindow(skin);
    TitleBar(skin);
    BossWindow(skin);
    ServerListWindow(skin);
    PluginWindows(skin);
    ProgramIcon(skin);
    bool framesOk = LoadingFrames(argv[2]);
    return skin.ok && framesOk ? 0 : 1;
}
