// The default window procedure and the program's own default frame.
//
// Windows without a frame of their own (every skinned window draws its own)
// still get a plain, readable frame here: a border, a caption band with the
// title and the caption buttons their style asks for. Its geometry is the
// one AdjustWindowRectEx and WM_NCCALCSIZE use, so the three always agree.
#include <algorithm>
#include <cstring>

#include <cairo.h>

#include "common/Log.h"
#include "ui/WindowInternal.h"

namespace kavex::ui {
namespace detail {

namespace {

constexpr uint32_t _FRAME_COLOR = 0xD4D0C8;
constexpr uint32_t _BORDER_COLOR = 0x404040;
constexpr uint32_t _CAPTION_ACTIVE = 0x2B5797;
constexpr uint32_t _CAPTION_INACTIVE = 0x8C8C8C;
constexpr uint32_t _CAPTION_TEXT = 0xFFFFFF;
constexpr uint32_t _EDGE_DARK = 0x808080;
constexpr uint32_t _EDGE_LIGHT = 0xFFFFFF;

// Both bits of WS_CAPTION must be set; WS_BORDER alone gives no caption.
bool HasCaption(WindowRecord* w) { return (w->style & WS_CAPTION) == WS_CAPTION; }

// Sits inside the frame, whose thickness depends on WS_THICKFRAME, and spans the window's width
// minus the frame on both sides.
RECT CaptionRect(WindowRecord* w) { // window coordinates
    int32_t frame = (w->style & WS_THICKFRAME) ? _FRAME_THICK : _FRAME_DIALOG;
    return RECT{frame, frame, w->rect.Width() - frame, frame + _CAPTION_HEIGHT};
}

void DrawGlyphLine(Canvas& canvas, double x1, double y1, double x2, double y2) {
    cairo_t* cr = canvas.Native();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

} // namespace

// All three rects come back empty unless the window has both a caption and WS_SYSMENU. The buttons
// are squares four pixels shorter than the caption, laid out from the right: close, a two-pixel
// gap, then maximize and minimize touching. Either box style brings both of those buttons, and
// CommandOfCaptionButton ignores the one whose style is missing.
void CaptionButtonRects(WindowRecord* w, RECT* minButton, RECT* maxButton, RECT* closeButton) {
    *minButton = *maxButton = *closeButton = RECT{};
    if (!HasCaption(w) || !(w->style & WS_SYSMENU)) return;
    RECT caption = CaptionRect(w);
    int32_t size = _CAPTION_HEIGHT - 4;
    int32_t top = caption.top + 2;
    int32_t right = caption.right - 2;
    *closeButton = RECT{right - size, top, right, top + size};
    right -= size + 2;
    if (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
        *maxButton = RECT{right - size, top, right, top + size};
        right -= size;
        *minButton = RECT{right - size, top, right, top + size};
    }
}

// The point is tested in window coordinates: client first, then the sizing edges, then the caption
// and its buttons, then the menu band. Anything left is HTBORDER.
int32_t DefaultHitTest(WindowRecord* w, POINT screen) {
    RECT outer = ScreenRectOf(w);
    if (!PointIn(outer, screen)) return HTNOWHERE;
    POINT p{screen.x - outer.left, screen.y - outer.top};
    if (PointIn(w->client, p)) return HTCLIENT;
    int32_t width = outer.Width(), height = outer.Height();
    // A maximized or minimized window has no sizing edges, so its frame falls through to the
    // caption and border tests.
    if ((w->style & WS_THICKFRAME) && !w->maximized && !w->minimized) {
        bool left = p.x < _FRAME_THICK, right = p.x >= width - _FRAME_THICK;
        bool top = p.y < _FRAME_THICK, bottom = p.y >= height - _FRAME_THICK;
        bool nearLeft = p.x < _CORNER_EXTENT, nearRight = p.x >= width - _CORNER_EXTENT;
        bool nearTop = p.y < _CORNER_EXTENT, nearBottom = p.y >= height - _CORNER_EXTENT;
        // A point on one edge that is also within the corner extent along the other edge hits the
        // corner, which gives a corner a wider grip than the frame alone.
        if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    if (HasCaption(w) && PointIn(CaptionRect(w), p)) {
        RECT minButton, maxButton, closeButton;
        CaptionButtonRects(w, &minButton, &maxButton, &closeButton);
        if (PointIn(closeButton, p)) return HTCLOSE;
        if (PointIn(maxButton, p)) return HTMAXBUTTON;
        if (PointIn(minButton, p)) return HTMINBUTTON;
        return HTCAPTION;
    }
    if (w->hasMenu) {
        // Without a caption, the menu band is taken to lie directly above the client area.
        RECT caption = HasCaption(w) ? CaptionRect(w) : RECT{0, 0, width, w->client.top - _MENU_HEIGHT};
        if (p.y >= caption.bottom && p.y < caption.bottom + _MENU_HEIGHT) return HTMENU;
    }
    return HTBORDER;
}

void DrawDefaultFrame(WindowRecord* w, Canvas& canvas) {
    int32_t width = w->rect.Width(), height = w->rect.Height();
    const RECT& c = w->client;
    // A window whose client area covers it entirely has no frame to draw.
    if (c.left == 0 && c.top == 0 && c.right == width && c.bottom == height) return;
    // The four bands around the client area.
    RECT bands[] = {{0, 0, width, c.top}, {0, c.bottom, width, height}, {0, c.top, c.left, c.bottom},
                    {c.right, c.top, width, c.bottom}};
    for (const RECT& band : bands)
        if (band.Width() > 0 && band.Height() > 0) canvas.FillRect(band, _FRAME_COLOR);
    uint32_t style = w->style;
    // Any of these styles gets a one-pixel dark line around the whole window.
    if (style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)) {
        canvas.FillRect(RECT{0, 0, width, 1}, _BORDER_COLOR);
        canvas.FillRect(RECT{0, height - 1, width, height}, _BORDER_COLOR);
        canvas.FillRect(RECT{0, 0, 1, height}, _BORDER_COLOR);
        canvas.FillRect(RECT{width - 1, 0, width, height}, _BORDER_COLOR);
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        // A sunken edge around the client area: dark above and to the left, light below and to the
        // right.
        RECT e{c.left - _FRAME_EDGE, c.top - _FRAME_EDGE, c.right + _FRAME_EDGE, c.bottom + _FRAME_EDGE};
        canvas.FillRect(RECT{e.left, e.top, e.right, e.top + _FRAME_EDGE}, _EDGE_DARK);
        canvas.FillRect(RECT{e.left, e.top, e.left + _FRAME_EDGE, e.bottom}, _EDGE_DARK);
        canvas.FillRect(RECT{e.left, e.bottom - _FRAME_EDGE, e.right, e.bottom}, _EDGE_LIGHT);
        canvas.FillRect(RECT{e.right - _FRAME_EDGE, e.top + _FRAME_EDGE, e.right, e.bottom}, _EDGE_LIGHT);
    }
    if (HasCaption(w)) {
        RECT caption = CaptionRect(w);
        // The caption colour follows whether this window's top-level window is the active one.
        bool active = System().active == TopLevelOf(w);
        canvas.FillRect(caption, active ? _CAPTION_ACTIVE : _CAPTION_INACTIVE);
        RECT minButton, maxButton, closeButton;
        CaptionButtonRects(w, &minButton, &maxButton, &closeButton);
        // The title stops four pixels before the leftmost caption button, or before the caption's
        // end when there are none.
        RECT text{caption.left + 6, caption.top, (closeButton.Width() > 0 ? (minButton.Width() > 0 ? minButton.left : closeButton.left) : caption.right) - 4,
                  caption.bottom};
        SkinFont font;
        font.face = u"sans-serif";
        font.pixelSize = 12;
        canvas.Save();
        canvas.ClipRect(text);
        canvas.DrawText(w->title, font, text, Align::Near, Align::Center, _CAPTION_TEXT);
        canvas.Restore();
        if (closeButton.Width() > 0) {
            const RECT& b = closeButton;
            DrawGlyphLine(canvas, b.left + 6, b.top + 6, b.right - 6, b.bottom - 6);
            DrawGlyphLine(canvas, b.right - 6, b.top + 6, b.left + 6, b.bottom - 6);
        }
        if (maxButton.Width() > 0) {
            const RECT& b = maxButton;
            cairo_t* cr = canvas.Native();
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_set_line_width(cr, 1.5);
            cairo_rectangle(cr, b.left + 6, b.top + 6, b.Width() - 12, b.Height() - 12);
            cairo_stroke(cr);
        }
        if (minButton.Width() > 0) {
            const RECT& b = minButton;
            DrawGlyphLine(canvas, b.left + 6, b.bottom - 6, b.right - 6, b.bottom - 6);
        }
    }
}

} // namespace detail

using namespace detail;

namespace {

LRESULT SysCommand(HWND hwnd, WindowRecord* w, uint32_t command) {
    // The low four bits are masked off before matching. Unknown commands do nothing and return 0.
    switch (command & 0xFFF0) {
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
    case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
    default: (void)w; return 0;
    }
}

uint32_t CommandOfCaptionButton(WindowRecord* w, int32_t hit) {
    switch (hit) {
    case HTCLOSE: return SC_CLOSE;
    case HTMINBUTTON: return (w->style & WS_MINIMIZEBOX) ? uint32_t(SC_MINIMIZE) : 0u;
    case HTMAXBUTTON: return (w->style & WS_MAXIMIZEBOX) ? uint32_t(w->maximized ? SC_RESTORE : SC_MAXIMIZE) : 0u;
    default: return 0;
    }
}

int32_t CursorOfHit(int32_t hit) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
    }
}

} // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* w = Lookup(hwnd);
    // Messages for handles with no record are answered 0.
    if (w == nullptr) return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs != nullptr && cs->lpszName != nullptr) w->title = cs->lpszName;
        // Returning 1 lets creation go on.
        return 1;
    }
    case WM_NCCALCSIZE: {
        if (lParam == 0) return 0;
        RECT insets = FrameInsets(w->style, w->exStyle, w->hasMenu);
        // A nonzero wParam means lParam points to NCCALCSIZE_PARAMS and its first rect is
        // adjusted. Otherwise lParam is the rect itself.
        RECT* r = wParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        r->left += insets.left;
        r->top += insets.top;
        r->right -= insets.right;
        r->bottom -= insets.bottom;
        // The clamp stops the client rect from turning negative. A 10-pixel-wide rect with insets
        // of 4 and 8 ends with left 4 and right 2, raised to 4, so the width is 0.
        r->right = std::max(r->right, r->left);
        r->bottom = std::max(r->bottom, r->top);
        return 0;
    }
    case WM_NCHITTEST: return DefaultHitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: {
        Canvas* canvas = GetWindowDC(hwnd);
        if (canvas != nullptr) {
            DrawDefaultFrame(w, *canvas);
            // Released without the immediate present of ReleaseDC: the paint that follows presents.
            WindowSystem& s = System();
            // dcs and dcOwners are index-aligned, so the same index is erased from each.
            for (size_t i = 0; i < s.dcs.size(); ++i)
                if (s.dcs[i].get() == canvas) {
                    s.dcs.erase(s.dcs.begin() + i);
                    s.dcOwners.erase(s.dcOwners.begin() + i);
                    break;
                }
        }
        return 0;
    }
    case WM_NCACTIVATE:
        // Activation changes the caption's colour, so only windows with a caption mark their frame
        // for repainting.
        if (HasCaption(w)) w->ncInvalid = true;
        return 1;
    case WM_ERASEBKGND: {
        auto* canvas = reinterpret_cast<Canvas*>(wParam);
        if (canvas == nullptr) return 0;
        canvas->FillRect(RECT{0, 0, w->client.Width(), w->client.Height()}, 0xFFFFFF);
        // Returning 1 reports the background as erased. A null canvas returns 0.
        return 1;
    }
    case WM_PAINT: {
        RECT area;
        // BeginPaint is paired with EndPaint even when there is nothing to draw.
        if (BeginPaint(hwnd, &area) != nullptr) EndPaint(hwnd);
        return 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETTEXT: {
        w->title = reinterpret_cast<const char16_t*>(lParam);
        // Only top-level windows pass the title to the backend.
        if (w->parent == nullptr && Backend() != nullptr) Backend()->SetNativeTitle(hwnd, w->title);
        if (HasCaption(w)) w->ncInvalid = true;
        InvalidateWindow(w, nullptr, true, false, true);
        return 1;
    }
    case WM_SETICON:
        // Only ICON_BIG on a top-level window reaches the backend. Other icons are accepted and
        // ignored.
        if (wParam == ICON_BIG && w->parent == nullptr && Backend() != nullptr)
            Backend()->SetNativeIcon(hwnd, reinterpret_cast<const Image*>(lParam));
        return 0;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (buffer == nullptr || wParam == 0) return 0;
        // wParam counts the buffer's units, terminator included. A 5-unit buffer and the title
        // "Settings" get four characters and a terminator, and the call returns 4.
        size_t count = std::min<size_t>(w->title.Length(), wParam - 1);
        std::memcpy(buffer, w->title.Text(), count * sizeof(char16_t));
        buffer[count] = 0;
        return LRESULT(count);
    }
    case WM_WINDOWPOSCHANGED: SendSizeMoveIfChanged(w); return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !w->minimized) {
            WindowSystem& s = System();
            // Focus moves to the window only if it is not already on the window or one of its
            // descendants, so reactivating keeps the focused child.
            if (s.focus == nullptr || !IsDescendant(w, s.focus)) SetFocus(hwnd);
        }
        return 0;
    case WM_MOUSEACTIVATE:
        if (w->parent != nullptr) {
            // The parent chain gets the first answer, and a nonzero reply from it wins. Top-level
            // windows default to MA_ACTIVATE.
            LRESULT fromParent = SendMessage(Handle(w->parent), WM_MOUSEACTIVATE, wParam, lParam);
            if (fromParent != 0) return fromParent;
        }
        return MA_ACTIVATE;
    case WM_SETCURSOR: {
        if (w->parent != nullptr && SendMessage(Handle(w->parent), WM_SETCURSOR, wParam, lParam) != 0) return 1;
        // The hit-test code is read as signed, because some codes are negative.
        int32_t hit = int16_t(LOWORD(lParam));
        SetCursor(CursorOfHit(hit));
        return hit == HTCLIENT ? 0 : 1;
    }
    case WM_MOUSEWHEEL:
        // The wheel message climbs the parent chain until some window handles it. A top-level
        // window returns 0.
        if (w->parent != nullptr) return SendMessage(Handle(w->parent), message, wParam, lParam);
        return 0;
    case WM_NCLBUTTONDOWN: {
        int32_t hit = int32_t(wParam);
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        WindowRecord* top = TopLevelOf(w);
        if (hit == HTCAPTION) {
            // Moving and resizing act on the top-level window through the backend, and neither
            // happens while it is maximized.
            if (!top->maximized && Backend() != nullptr) Backend()->BeginMoveDrag(Handle(top), screen);
        } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
            if ((top->style & WS_THICKFRAME) && !top->maximized && Backend() != nullptr)
                Backend()->BeginResizeDrag(Handle(top), hit, screen);
        } else if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON) {
            // A caption button only records the press. It acts on the matching release.
            w->pressedCaptionButton = hit;
        }
        return 0;
    }
    case WM_NCLBUTTONUP: {
        int32_t pressed = w->pressedCaptionButton;
        w->pressedCaptionButton = HTNOWHERE;
        // A caption button acts when the press and the release are both on it.
        if (pressed != HTNOWHERE && pressed == int32_t(wParam)) {
            uint32_t command = CommandOfCaptionButton(w, pressed);
            if (command != 0) SendMessage(hwnd, WM_SYSCOMMAND, command, lParam);
        }
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        // A double click on the caption toggles between maximized and restored, but only with
        // WS_MAXIMIZEBOX.
        if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
            SendMessage(hwnd, WM_SYSCOMMAND, w->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSCOMMAND: return SysCommand(hwnd, w, uint32_t(wParam));
    case WM_SYSKEYDOWN:
        // Alt+F4 reaches here as a system key and closes only top-level windows.
        if (wParam == 0x73 /* F4 */ && w->parent == nullptr) SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_GETMINMAXINFO: return 0; // the defaults are already in the record
    default: return 0;
    }
}

} // namespace kavex::ui
