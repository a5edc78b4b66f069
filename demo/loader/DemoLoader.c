/*
 * The demo game loader: a small animated scene that shows the loader
 * interface at work. Orbiting discs circle the middle of the window, a
 * paddle follows the arrow keys, every click leaves a ring that spreads and
 * fades, the space key changes the colour scheme and the mouse position is
 * marked with a cross. The game parameters it received are listed in a
 * corner, in whatever script they are written (a player's name is often
 * Chinese).
 *
 * On the desktop it draws with Cairo and Pango into the X11 window it is given,
 * through a connection of its own to the display. It takes the launcher's
 * device scale (KAVEX_MSG_DEVICESCALE): the scene is laid out in logical
 * pixels, as the mouse positions come, and drawn at the window's own
 * resolution, so a HiDPI desktop shows it at the same size, only sharper. Without a display, or when
 * the window id names no X window (the launcher's headless mode), it draws
 * nothing but keeps its clock and frame count, which
 * KavexDemoFrameCount reports.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "kavex/loader.h"

enum { _MAX_RINGS = 16, _MAX_PARAMETERS = 8, _TEXT_BYTES = 256 };

struct Ring {
    double x, y, age;
};

static struct {
    Display* display;
    Window window;
    Visual* visual;
    int depth;
    GC gc;
    int width, height; /* device pixels */
    int scale;         /* device pixels per logical pixel */
    double clock;
    unsigned long frames;
    double paddle;
    int paddleDirection;
    int scheme;
    int focused;
    int mouseX, mouseY;
    struct Ring rings[_MAX_RINGS];
    int ringCount;
    char parameters[_MAX_PARAMETERS][_TEXT_BYTES]; /* UTF-8 */
    int parameterCount;
} gScene;

static int gWindowMissing;

static int NoteMissingWindow(Display* display, XErrorEvent* error) {
    (void)display, (void)error;
    gWindowMissing = 1;
    return 0;
}

/* Reads the window's size; false when the id names no window here. The
 * error handler is the process's, so it is swapped in only for this check. */
static int ReadWindowSize(void) {
    XWindowAttributes attributes;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(NoteMissingWindow);
    gWindowMissing = 0;
    Status ok = XGetWindowAttributes(gScene.display, gScene.window, &attributes);
    XSync(gScene.display, False);
    XSetErrorHandler(previous);
    if (!ok || gWindowMissing) return 0;
    gScene.visual = attributes.visual;
    gScene.depth = attributes.depth;
    gScene.width = attributes.width;
    gScene.height = attributes.height;
    return 1;
}

/* Appends the UTF-8 form of a UTF-16 text to out (size bytes, terminator
 * included), cut at a character boundary. A surrogate pair is one character;
 * an unpaired surrogate shows as U+FFFD. */
static void AppendUtf8(char* out, size_t size, const char16_t* text) {
    size_t used = strlen(out);
    for (; text != NULL && *text != 0; ++text) {
        gunichar c = *text;
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char bytes[6];
        int n = g_unichar_to_utf8(c, bytes);
        if (used + (size_t)n + 1 > size) break;
        memcpy(out + used, bytes, (size_t)n);
        used += (size_t)n;
    }
    out[used] = 0;
}

/* Draws into `window` from now on. The launcher may give the render window
 * a new id (it moves between top-level windows), so every call says which
 * window is meant; a changed id is looked at once. */
static void UseWindow(KavexWindow window) {
    if ((Window)window == gScene.window) return;
    gScene.window = (Window)window;
    if (gScene.display != NULL && gScene.gc != NULL) XFreeGC(gScene.display, gScene.gc);
    gScene.gc = NULL;
    if (gScene.display == NULL) gScene.display = XOpenDisplay(NULL);
    if (gScene.display != NULL && !ReadWindowSize()) {
        /* Headless: the id is the launcher's own number, not a window. */
        XCloseDisplay(gScene.display);
        gScene.display = NULL;
    }
}

KAVEX_LOADER_EXPORT int32_t _KavexCreate(KavexWindow window, const char16_t* reserved1, const char16_t* reserved2,
                                         const char16_t* reserved3, int32_t version) {
    (void)reserved1, (void)reserved2, (void)reserved3, (void)version;
    memset(&gScene, 0, sizeof gScene);
    gScene.paddle = 0.5;
    gScene.scale = 1;
    UseWindow(window);
    return 1;
}

KAVEX_LOADER_EXPORT void _KavexSetup(const char16_t* name, const char16_t* value) {
    if (gScene.parameterCount >= _MAX_PARAMETERS) return;
    /* A long pair is shown cut; the scene only prints it. */
    char* line = gScene.parameters[gScene.parameterCount++];
    line[0] = '\0';
    AppendUtf8(line, _TEXT_BYTES, name);
    AppendUtf8(line, _TEXT_BYTES, u" = ");
    AppendUtf8(line, _TEXT_BYTES, value);
}

KAVEX_LOADER_EXPORT int32_t _KavexUpdate(KavexWindow window, uint32_t elapsedMs) {
    (void)window;
    /* A long pause (a dragged window, a debugger) must not make the scene jump. */
    double seconds = (elapsedMs > 250 ? 250 : elapsedMs) / 1000.0;
    gScene.clock += seconds;
    gScene.paddle += gScene.paddleDirection * seconds * 0.8;
    if (gScene.paddle < 0.05) gScene.paddle = 0.05;
    if (gScene.paddle > 0.95) gScene.paddle = 0.95;
    int kept = 0;
    for (int i = 0; i < gScene.ringCount; ++i) {
        gScene.rings[i].age += seconds;
        if (gScene.rings[i].age < 1.5) gScene.rings[kept++] = gScene.rings[i];
    }
    gScene.ringCount = kept;
    return 1;
}

static void Colour(cairo_t* cairo, int index, double alpha) {
    static const double schemes[3][3][3] = {
        {{0.95, 0.45, 0.20}, {0.25, 0.70, 0.95}, {0.55, 0.90, 0.35}},
        {{0.90, 0.30, 0.60}, {0.95, 0.85, 0.30}, {0.40, 0.40, 0.95}},
        {{0.85, 0.85, 0.85}, {0.55, 0.55, 0.60}, {0.30, 0.75, 0.70}},
    };
    const double* rgb = schemes[gScene.scheme % 3][index % 3];
    cairo_set_source_rgba(cairo, rgb[0], rgb[1], rgb[2], alpha);
}

/* One line of UTF-8 text with its top left corner at (x, y). Pango picks a
 * face that has the characters (a CJK one for a Chinese name), which Cairo's
 * own text drawing does not. */
static void DrawText(cairo_t* cairo, double x, double y, const char* text) {
    PangoLayout* layout = pango_cairo_create_layout(cairo);
    PangoFontDescription* font = pango_font_description_from_string("Sans 9");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text, -1);
    cairo_move_to(cairo, x, y);
    pango_cairo_show_layout(cairo, layout);
    g_object_unref(layout);
}

static void DrawScene(cairo_t* cairo, int width, int height) {
    cairo_set_source_rgb(cairo, 0.06, 0.07, 0.10);
    cairo_paint(cairo);
    double cx = width / 2.0, cy = height / 2.0;
    double radius = (width < height ? width : height) * 0.3;
    for (int i = 0; i < 9; ++i) {
        double angle = gScene.clock * (0.6 + 0.1 * i) + i * 2.0 * M_PI / 9;
        double r = radius * (0.55 + 0.45 * sin(gScene.clock * 0.7 + i));
        Colour(cairo, i, 0.9);
        cairo_arc(cairo, cx + cos(angle) * r, cy + sin(angle) * r, 6 + 3 * (i % 3), 0, 2 * M_PI);
        cairo_fill(cairo);
    }
    for (int i = 0; i < gScene.ringCount; ++i) {
        const struct Ring* ring = &gScene.rings[i];
        Colour(cairo, i, 1.0 - ring->age / 1.5);
        cairo_set_line_width(cairo, 3);
        cairo_arc(cairo, ring->x, ring->y, 10 + ring->age * 80, 0, 2 * M_PI);
        cairo_stroke(cairo);
    }
    Colour(cairo, 1, 1.0);
    cairo_rectangle(cairo, gScene.paddle * width - 40, height - 24, 80, 10);
    cairo_fill(cairo);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_set_line_width(cairo, 1);
    cairo_move_to(cairo, gScene.mouseX - 8, gScene.mouseY + 0.5);
    cairo_line_to(cairo, gScene.mouseX + 8, gScene.mouseY + 0.5);
    cairo_move_to(cairo, gScene.mouseX + 0.5, gScene.mouseY - 8);
    cairo_line_to(cairo, gScene.mouseX + 0.5, gScene.mouseY + 8);
    cairo_stroke(cairo);
    char status[64];
    snprintf(status, sizeof status, "Kavex demo  frame %lu%s", gScene.frames, gScene.focused ? "" : "  (no focus)");
    DrawText(cairo, 10, 6, status);
    for (int i = 0; i < gScene.parameterCount; ++i) DrawText(cairo, 10, 24 + 16 * i, gScene.parameters[i]);
}

KAVEX_LOADER_EXPORT void _KavexRender(KavexWindow window) {
    ++gScene.frames;
    UseWindow(window);
    if (gScene.display == NULL || !ReadWindowSize() || gScene.width <= 0 || gScene.height <= 0) return;
    /* Drawn off-screen first and copied in one go, so the window never
     * shows a half-drawn frame. A plain XPutImage: no shared memory whose
     * completion the connection would have to wait for. */
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gScene.width, gScene.height);
    cairo_t* cairo = cairo_create(frame);
    /* Laid out in logical pixels, rasterised in device pixels. */
    cairo_scale(cairo, gScene.scale, gScene.scale);
    DrawScene(cairo, gScene.width / gScene.scale, gScene.height / gScene.scale);
    cairo_destroy(cairo);
    cairo_surface_flush(frame);
    if (gScene.gc == NULL) gScene.gc = XCreateGC(gScene.display, gScene.window, 0, NULL);
    XImage* image = XCreateImage(gScene.display, gScene.visual, (unsigned)gScene.depth, ZPixmap, 0,
                                 (char*)cairo_image_surface_get_data(frame), (unsigned)gScene.width,
                                 (unsigned)gScene.height, 32, cairo_image_surface_get_stride(frame));
    if (image != NULL) {
        XPutImage(gScene.display, gScene.window, gScene.gc, image, 0, 0, 0, 0, (unsigned)gScene.width,
                  (unsigned)gScene.height);
        image->data = NULL; /* the pixels belong to the cairo surface */
        XDestroyImage(image);
    }
    cairo_surface_destroy(frame);
    XFlush(gScene.display);
}

KAVEX_LOADER_EXPORT intptr_t _KavexMessage(KavexWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    (void)window;
    switch (message) {
    case KAVEX_MSG_DEVICESCALE:
        gScene.scale = wParam >= 1 && wParam <= 8 ? (int)wParam : 1;
        return 1;
    case KAVEX_MSG_ACTIVATE:
        gScene.focused = wParam != 0;
        return 1;
    case KAVEX_MSG_MOUSEMOVE:
        gScene.mouseX = KAVEX_LOWORD_SIGNED(lParam);
        gScene.mouseY = KAVEX_HIWORD_SIGNED(lParam);
        return 1;
    case KAVEX_MSG_LBUTTONDOWN:
    case KAVEX_MSG_RBUTTONDOWN:
        if (gScene.ringCount < _MAX_RINGS) {
            struct Ring ring = {KAVEX_LOWORD_SIGNED(lParam), KAVEX_HIWORD_SIGNED(lParam), 0};
            gScene.rings[gScene.ringCount++] = ring;
        }
        return 1;
    case KAVEX_MSG_KEYDOWN:
        if (wParam == KAVEX_VK_LEFT) gScene.paddleDirection = -1;
        else if (wParam == KAVEX_VK_RIGHT) gScene.paddleDirection = 1;
        else if (wParam == KAVEX_VK_SPACE) gScene.scheme++;
        else return 0;
        return 1;
    case KAVEX_MSG_KEYUP:
        if (wParam == KAVEX_VK_LEFT || wParam == KAVEX_VK_RIGHT) gScene.paddleDirection = 0;
        else return 0;
        return 1;
    default:
        return 0;
    }
}

KAVEX_LOADER_EXPORT void _KavexDelete(KavexWindow window) {
    (void)window;
    if (gScene.display != NULL) XCloseDisplay(gScene.display);
    gScene.display = NULL;
}

KAVEX_LOADER_EXPORT void _KavexProgress(void) {}

/* Frames rendered since _KavexCreate (for tests and automation). */
KAVEX_LOADER_EXPORT unsigned long KavexDemoFrameCount(void) { return gScene.frames; }
