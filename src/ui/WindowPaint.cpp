// Invalidation, painting and composition.
//
// Every top-level window keeps one Surface of its whole size. A window
// paints into it through a Canvas that is translated to the window's place
// and clipped to its rectangle and to every ancestor's client area; parents
// paint before their children and lower siblings before higher ones, so the
// composition comes out in z-order. When nothing in a top-level window is
// left to paint, its surface goes to the backend's Present.
#include <algorithm>
#include <cstring>

#include <cairo.h>

#include "common/Log.h"
#include "ui/WindowInternal.h"

namespace kavex::ui {
namespace detail {

namespace {

// The window's area (whole or client) in its top-level window's coordinates,
// clipped to the client areas of all its ancestors.
RECT VisibleAreaInTopLevel(WindowRecord* w, bool clientOnly) {
    POINT origin = OffsetInTopLevel(w);
    RECT area = clientOnly ? OffsetRectBy(w->client, origin.x, origin.y)
                           : RECT{origin.x, origin.y, origin.x + w->rect.Width(), origin.y + w->rect.Height()};
    for (WindowRecord* a = w->parent; a != nullptr; a = a->parent) {
        POINT o = OffsetInTopLevel(a);
        IntersectRects(&area, area, OffsetRectBy(a->client, o.x, o.y));
    }
    return area;
}

std::unique_ptr<Canvas> CanvasFor(WindowRecord* w, bool clientOnly, const RECT* clipClient) {
    WindowRecord* top = TopLevelOf(w);
    if (!top->surface.IsValid()) top->surface = NewWindowSurface(top);
    auto canvas = std::make_unique<Canvas>(top->surface);
    RECT clip = VisibleAreaInTopLevel(w, clientOnly);
    POINT origin = OffsetInTopLevel(w);
    if (clientOnly) {
        origin.x += w->client.left;
        origin.y += w->client.top;
    }
    if (clipClient != nullptr) IntersectRects(&clip, clip, OffsetRectBy(*clipClient, origin.x, origin.y));
    canvas->ClipRect(clip);
    canvas->Translate(origin.x, origin.y);
    return canvas;
}

Surface CopyOf(const Surface& source) {
    if (!source.IsValid()) return Surface();
    Surface copy(source.Width(), source.Height(), source.Scale());
    if (!copy.IsValid()) return copy;
    cairo_surface_flush(source.Native());
    cairo_surface_flush(copy.Native());
    const uint8_t* from = cairo_image_surface_get_data(source.Native());
    uint8_t* to = cairo_image_surface_get_data(copy.Native());
    int32_t fromStride = cairo_image_surface_get_stride(source.Native());
    int32_t toStride = cairo_image_surface_get_stride(copy.Native());
    for (int32_t y = 0; y < source.PixelHeight(); ++y)
        std::memcpy(to + size_t(y) * toStride, from + size_t(y) * fromStride, size_t(source.PixelWidth()) * 4);
    cairo_surface_mark_dirty(copy.Native());
    return copy;
}

// The pixels a top-level window shows: its layered pixels or its composition, cut to its region.
Surface ShownPixels(WindowRecord* top) {
    const Surface& source = top->layeredPixels ? top->layered : top->surface;
    if (!top->hasRegion) return CopyOf(source);
    Surface shaped(source.Width(), source.Height(), source.Scale());
    cairo_t* cr = cairo_create(shaped.Native());
    for (const RECT& r : top->region) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, source.Native(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return shaped;
}

bool TreeHasInvalid(WindowRecord* w) {
    if (!w->visible) return false;
    if (w->invalid || w->ncInvalid) return true;
    for (WindowRecord* child : w->children)
        if (TreeHasInvalid(child)) return true;
    return false;
}

WindowRecord* FirstInvalid(WindowRecord* w) {
    if (!w->visible) return nullptr;
    if (w->invalid || w->ncInvalid) return w;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (WindowRecord* found = FirstInvalid(*it)) return found;
    return nullptr;
}

// Runs of non-transparent pixels, merged downwards where rows agree. The
// shape is in logical pixels: one counts when any of its device pixels does.
std::vector<RECT> ShapeFromAlpha(const Surface& pixels) {
    std::vector<RECT> rects;
    std::vector<RECT> previous;
    const uint8_t* data = pixels.Data();
    // The sizes are asked once: the loops below run over every pixel of a
    // window the size of the launcher on each update of its picture.
    const int32_t scale = pixels.Scale(), stride = pixels.Stride();
    const int32_t width = std::max(pixels.Width(), 0), height = pixels.Height();
    const int32_t pixelWidth = std::min(pixels.PixelWidth(), width * scale);
    // Which logical pixels of a row have any device pixel that is not fully transparent.
    std::vector<uint8_t> covered(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        std::fill(covered.begin(), covered.end(), uint8_t(0));
        for (int32_t dy = 0; dy < scale; ++dy) {
            const auto* line = reinterpret_cast<const uint32_t*>(data + size_t(y * scale + dy) * size_t(stride));
            if (scale == 1) {
                for (int32_t x = 0; x < pixelWidth; ++x) covered[size_t(x)] = uint8_t((line[x] >> 24) != 0);
            } else {
                for (int32_t x = 0; x < pixelWidth; ++x)
                    if ((line[x] >> 24) != 0) covered[size_t(x / scale)] = 1;
            }
        }
        std::vector<RECT> row;
        int32_t x = 0;
        while (x < width) {
            while (x < width && covered[size_t(x)] == 0) ++x;
            int32_t start = x;
            while (x < width && covered[size_t(x)] != 0) ++x;
            if (x > start) row.push_back(RECT{start, y, x, y + 1});
        }
        std::vector<RECT> open;
        for (RECT& r : row) {
            auto same = std::find_if(previous.begin(), previous.end(),
                                     [&r](const RECT& p) { return p.left == r.left && p.right == r.right; });
            if (same != previous.end()) {
                r.top = same->top;
                previous.erase(same);
            }
            open.push_back(r);
        }
        for (const RECT& closed : previous) rects.push_back(closed);
        previous = std::move(open);
    }
    for (const RECT& closed : previous) rects.push_back(closed);
    return rects;
}

} // namespace

void InvalidateWindow(WindowRecord* w, const RECT* clientRect, bool erase, bool nonClient, bool children) {
    RECT whole{0, 0, w->client.Width(), w->client.Height()};
    RECT area = whole;
    if (clientRect != nullptr) IntersectRects(&area, *clientRect, whole);
    bool any = area.Width() > 0 && area.Height() > 0;
    if (any) {
        w->invalidRect = w->invalid ? UnionRects(w->invalidRect, area) : area;
        w->invalid = true;
        w->erase = w->erase || erase;
    }
    if (nonClient) w->ncInvalid = true;
    if (w->layeredPixels) return; // a layered window shows what it hands over
    // What covers the area must be painted again after it: children always,
    // and siblings above this window that overlap it.
    RECT inWindow = nonClient ? RECT{0, 0, w->rect.Width(), w->rect.Height()}
                              : OffsetRectBy(area, w->client.left, w->client.top);
    if (!any && !nonClient) return;
    if (children) {
        RECT inClient = OffsetRectBy(inWindow, -w->client.left, -w->client.top);
        for (WindowRecord* child : w->children) {
            RECT overlap;
            if (!child->visible || !IntersectRects(&overlap, inClient, child->rect)) continue;
            RECT childClient = OffsetRectBy(overlap, -child->rect.left - child->client.left, -child->rect.top - child->client.top);
            InvalidateWindow(child, &childClient, erase, true, true);
        }
    }
    if (w->parent != nullptr && w->visible) {
        RECT inParent = OffsetRectBy(inWindow, w->rect.left, w->rect.top);
        auto& siblings = w->parent->children;
        for (auto it = siblings.begin(); it != siblings.end() && *it != w; ++it) {
            RECT overlap;
            WindowRecord* above = *it;
            if (!above->visible || !IntersectRects(&overlap, inParent, above->rect)) continue;
            RECT aboveClient = OffsetRectBy(overlap, -above->rect.left - above->client.left, -above->rect.top - above->client.top);
            InvalidateWindow(above, &aboveClient, erase, true, true);
        }
    }
}

void InvalidateAreaOfParent(WindowRecord* w) {
    if (w->parent == nullptr) return;
    RECT inParentClient = w->rect;
    InvalidateWindow(w->parent, &inParentClient, true, false, true);
}

WindowRecord* FindInvalid(std::thread::id thread) {
    for (WindowRecord* top : System().topLevels) {
        if (top->thread != thread || top->minimized || top->destroying) continue;
        if (WindowRecord* found = FirstInvalid(top)) return found;
    }
    return nullptr;
}

void ValidateAll(WindowRecord* w) {
    w->invalid = false;
    w->ncInvalid = false;
    w->erase = false;
    w->invalidRect = RECT{};
    if (TopLevelOf(w)->layeredPixels)
        for (WindowRecord* child : w->children) ValidateAll(child);
}

void PresentIfComplete(WindowRecord* top) {
    if (top == nullptr || TreeHasInvalid(top)) return;
    PresentNow(top);
}

void PresentNow(WindowRecord* top) {
    top->presentPending = false;
    if (IWindowBackend* backend = Backend()) {
        const Surface& source = top->layeredPixels ? top->layered : top->surface;
        if (!source.IsValid()) return;
        // Only a region needs a picture made for it. A layered window's
        // pictures are replaced whole, never drawn on, and so is a picture
        // made here: the backend may keep those; the window's own surface is
        // painted again in place.
        if (!top->hasRegion) {
            backend->Present(Handle(top), source, top->layeredPixels);
            return;
        }
        Surface shown = ShownPixels(top);
        backend->Present(Handle(top), shown, true);
    }
}

} // namespace detail

using namespace detail;

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    // The whole window (frame included) when no rectangle is given.
    InvalidateWindow(w, rect, erase, rect == nullptr, true);
    if (TopLevelOf(w)->layeredPixels) w->ncInvalid = false;
    return true;
}

bool UpdateWindow(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    // Paints the window and whatever of its children is invalid, so that what it shows is complete now.
    for (int guard = 0; guard < 10000; ++guard) {
        WindowRecord* next = FirstInvalid(w);
        if (next == nullptr || TopLevelOf(w)->minimized) break;
        HWND nextHandle = Handle(next);
        SendMessage(nextHandle, WM_PAINT, 0, 0);
        if ((next = Lookup(nextHandle)) != nullptr && (next->invalid || next->ncInvalid)) ValidateAll(next);
        if ((w = Lookup(hwnd)) == nullptr) return false;
    }
    PresentIfComplete(TopLevelOf(w));
    return true;
}

Canvas* BeginPaint(HWND hwnd, RECT* paintRect) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return nullptr;
    if (w->ncInvalid) {
        w->ncInvalid = false;
        SendMessage(hwnd, WM_NCPAINT, 1, 0);
        if ((w = Lookup(hwnd)) == nullptr) return nullptr;
    }
    RECT area = w->invalid ? w->invalidRect : RECT{};
    bool erase = w->erase;
    w->invalid = false;
    w->erase = false;
    w->invalidRect = RECT{};
    w->inPaint = true;
    w->paintCanvas = CanvasFor(w, true, &area);
    if (paintRect != nullptr) *paintRect = area;
    if (erase && area.Width() > 0) SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(w->paintCanvas.get()), 0);
    w = Lookup(hwnd);
    return w != nullptr ? w->paintCanvas.get() : nullptr;
}

void EndPaint(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return;
    w->paintCanvas.reset();
    w->inPaint = false;
    TopLevelOf(w)->presentPending = true;
}

Canvas* GetWindowDC(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return nullptr;
    WindowSystem& s = System();
    s.dcs.push_back(CanvasFor(w, false, nullptr));
    s.dcOwners.push_back(w);
    return s.dcs.back().get();
}

Canvas* GetDC(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return nullptr;
    WindowSystem& s = System();
    s.dcs.push_back(CanvasFor(w, true, nullptr));
    s.dcOwners.push_back(w);
    return s.dcs.back().get();
}

void ReleaseDC(HWND hwnd, Canvas* canvas) {
    WindowSystem& s = System();
    for (size_t i = 0; i < s.dcs.size(); ++i) {
        if (s.dcs[i].get() != canvas) continue;
        s.dcs.erase(s.dcs.begin() + i);
        s.dcOwners.erase(s.dcOwners.begin() + i);
        // What was drawn directly shows at once.
        if (WindowRecord* w = Lookup(hwnd)) PresentNow(TopLevelOf(w));
        return;
    }
    KX_ASSERT_TEXT(canvas == nullptr, u"ReleaseDC of a canvas that GetDC or GetWindowDC did not give");
}

bool UpdateLayeredWindow(HWND hwnd, const POINT* position, const Surface& pixels) {
    if (Lookup(hwnd) == nullptr || !pixels.IsValid()) return false;
    return UpdateLayeredWindow(hwnd, position, CopyOf(pixels));
}

bool UpdateLayeredWindow(HWND hwnd, const POINT* position, Surface&& pixels) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr || w->parent != nullptr || !pixels.IsValid()) return false;
    w->exStyle |= WS_EX_LAYERED;
    const int32_t width = pixels.Width(), height = pixels.Height();
    // The skin of a launcher is megabytes: what is handed over is kept as it is.
    w->layered = std::move(pixels);
    w->layeredPixels = true;
    int32_t x = position != nullptr ? position->x : w->rect.left;
    int32_t y = position != nullptr ? position->y : w->rect.top;
    if (x != w->rect.left || y != w->rect.top || width != w->rect.Width() || height != w->rect.Height()) {
        ApplyWindowPos(w, HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE, false);
        if ((w = Lookup(hwnd)) == nullptr) return false;
    }
    ValidateAll(w);
    if (Backend() != nullptr) {
        std::vector<RECT> shape = ShapeFromAlpha(w->layered);
        // An empty list would mean "no shape"; a window with no opaque pixel takes no input at all.
        if (shape.empty()) shape.push_back(RECT{});
        Backend()->SetInputShape(hwnd, shape);
    }
    PresentNow(w);
    return true;
}

bool CaptureWindow(HWND hwnd, Surface* out) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr || out == nullptr) return false;
    WindowRecord* top = TopLevelOf(w);
    Surface whole = ShownPixels(top);
    if (w == top) {
        *out = std::move(whole);
        return out->IsValid();
    }
    POINT origin = OffsetInTopLevel(w);
    Surface part(std::max(w->rect.Width(), 1), std::max(w->rect.Height(), 1), whole.Scale());
    Canvas canvas(part);
    canvas.DrawSurface(whole, -origin.x, -origin.y);
    *out = std::move(part);
    return true;
}

bool SetWindowRgn(HWND hwnd, const std::vector<RECT>& rects, bool redraw) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr) return false;
    w->region.clear();
    for (const RECT& r : rects)
        if (r.Width() > 0 && r.Height() > 0) w->region.push_back(r);
    w->hasRegion = !rects.empty();
    if (w->parent == nullptr && Backend() != nullptr) {
        std::vector<RECT> shape = w->region;
        if (w->hasRegion && shape.empty()) shape.push_back(RECT{});
        Backend()->SetInputShape(hwnd, shape);
    }
    if (w->parent != nullptr) InvalidateAreaOfParent(w);
    if (redraw) {
        if (w->layeredPixels) PresentNow(w);
        else InvalidateWindow(w, nullptr, true, true, true);
    }
    return true;
}

} // namespace kavex::ui
