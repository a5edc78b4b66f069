// Real windows on the X server: layered skin with transparent pixels that
// let clicks through, clicks reaching window procedures, caption drags,
// maximising to the work area, global hot keys, modal message boxes, the
// tray icon in an X11 notification area, and known not to be shown without one.
#include <cairo.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "desktop_fixture.h"
#include "VanishingWindows.h"
#include "ui/DialogTexts.h"
#include "ui/WindowInput.h"
#include "ui/gtk/GtkTray.h"

// After the test framework: Xlib defines macros its templates would trip over.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace kavex::test {
namespace {

using DesktopWindowTest = DesktopTest;

// A 200 x 120 skin: the left half opaque red, the right half fully transparent.
Surface HalfSkin() {
    Surface skin(200, 120);
    cairo_t* cr = cairo_create(skin.Native());
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, 100, 120);
    cairo_fill(cr);
    cairo_destroy(cr);
    return skin;
}

TEST_F(DesktopWindowTest, LayeredSkinShowsWhatLiesBelowAndLetsClicksThrough) {
    HWND below = MakeWindow(0, WS_POPUP, RECT{100, 100, 500, 400});
    PaintColours()[below] = 0x00FF00;
    ShowWindow(below, SW_SHOW);
    EXPECT_TRUE(PumpUntil([&] { return WindowPixel(below, 200, 100) == 0xFF00FF00; })) << std::hex << WindowPixel(below, 200, 100);
    HWND skin = MakeWindow(WS_EX_LAYERED, WS_POPUP, RECT{150, 150, 350, 270});
    POINT at{150, 150};
    ASSERT_TRUE(UpdateLayeredWindow(skin, &at, HalfSkin()));
    ShowWindow(skin, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return WindowPixel(skin, 10, 10) == 0xFFFF0000 && WindowPixel(below, 200, 100) == 0xFF00FF00; }))
        << std::hex << WindowPixel(skin, 10, 10) << " " << WindowPixel(below, 200, 100) << " native "
        << std::dec << NativeRect(skin).left << "," << NativeRect(skin).top << " " << NativeRect(skin).Width() << "x"
        << NativeRect(skin).Height() << " visible " << IsWindowVisible(skin);
    // Where the skin is transparent the window below shows: cut out by the
    // window's shape without a compositor (as on this X server), blended by
    // the compositor otherwise, where the skin's own pixel has alpha 0.
    if (gdk_screen_is_composited(gdk_screen_get_default()))
        EXPECT_EQ(WindowPixel(skin, 150, 50) >> 24, 0u) << std::hex << WindowPixel(skin, 150, 50);
    else
        EXPECT_EQ(WindowPixel(skin, 150, 50), 0xFF00FF00u) << std::hex << WindowPixel(skin, 150, 50);

    struct Case {
        POINT point;
        HWND expected;
    };
    const Case cases[] = {{{170, 200}, skin}, {{300, 200}, below}, {{450, 350}, below}};
    for (const Case& c : cases) {
        ReceivedMessages().clear();
        Xdo("mousemove " + PointArgs(c.point.x, c.point.y) + " click 1");
        EXPECT_TRUE(PumpUntil([&] { return GotMessage(c.expected, WM_LBUTTONUP); }))
            << "click at " << c.point.x << "," << c.point.y;
        HWND other = c.expected == skin ? below : skin;
        EXPECT_FALSE(GotMessage(other, WM_LBUTTONDOWN)) << "click at " << c.point.x << "," << c.point.y;
    }
}

TEST_F(DesktopWindowTest, ClickReachesTheWindowProcedureAtClientCoordinates) {
    HWND hwnd = MakeWindow(0, WS_POPUP, RECT{200, 200, 400, 300});
    ShowWindow(hwnd, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return WindowPixel(hwnd, 50, 50) == 0xFFFFFFFF; }));
    Xdo("mousemove 230 260 click 1");
    ASSERT_TRUE(PumpUntil([&] { return GotMessage(hwnd, WM_LBUTTONUP); }));
    for (const auto& m : ReceivedMessages())
        if (m.hwnd == hwnd && m.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(GET_X_LPARAM(m.lParam), 30);
            EXPECT_EQ(GET_Y_LPARAM(m.lParam), 60);
        }
}

TEST_F(DesktopWindowTest, CaptionDragMovesTheWindow) {
    HWND hwnd = MakeWindow(0, WS_POPUP, RECT{100, 100, 400, 300});
    HitCodes()[hwnd] = HTCAPTION;
    ShowWindow(hwnd, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return WindowPixel(hwnd, 50, 50) == 0xFFFFFFFF; }));
    Xdo("mousemove 150 150 mousedown 1");
    ASSERT_TRUE(PumpUntil([&] { return GotMessage(hwnd, WM_NCLBUTTONDOWN); }));
    Pump(100);
    for (int step = 1; step <= 5; ++step) {
        Xdo("mousemove " + PointArgs(150 + step * 20, 150 + step * 10));
        Pump(60);
    }
    Xdo("mouseup 1");
    RECT expected{200, 150, 500, 350};
    EXPECT_TRUE(PumpUntil([&] {
        RECT r;
        GetWindowRect(hwnd, &r);
        return r == expected;
    }));
    RECT core;
    GetWindowRect(hwnd, &core);
    EXPECT_EQ(core.left, 200);
    EXPECT_EQ(core.top, 150);
    EXPECT_TRUE(PumpUntil([&] { return NativeRect(hwnd) == expected; }));
    // The pump saw the release: a later click is an ordinary click again.
    ReceivedMessages().clear();
    HitCodes()[hwnd] = HTCLIENT;
    Xdo("mousemove 300 250 click 1");
    EXPECT_TRUE(PumpUntil([&] { return GotMessage(hwnd, WM_LBUTTONUP); }));
}

TEST_F(DesktopWindowTest, GlobalHotKeyArrivesWhateverTheLockKeys) {
    HWND hwnd = MakeWindow(0, WS_POPUP, RECT{10, 10, 110, 110});
    ShowWindow(hwnd, SW_SHOW);
    ASSERT_TRUE(RegisterHotKey(hwnd, 7, MOD_CONTROL | MOD_ALT, 'K'));
    // The same combination cannot be taken twice.
    EXPECT_FALSE(RegisterHotKey(hwnd, 8, MOD_CONTROL | MOD_ALT, 'K'));
    const char* const sequences[] = {
        "key ctrl+alt+k",
        "key Caps_Lock key ctrl+alt+k key Caps_Lock",
        "key Num_Lock key ctrl+alt+k key Num_Lock",
    };
    for (const char* keys : sequences) {
        ReceivedMessages().clear();
        Xdo(keys);
        WPARAM id = 0;
        EXPECT_TRUE(PumpUntil([&] { return GotMessage(hwnd, WM_HOTKEY, &id); })) << keys;
        EXPECT_EQ(id, 7u) << keys;
    }
    ASSERT_TRUE(UnregisterHotKey(hwnd, 7));
    ReceivedMessages().clear();
    Xdo("key ctrl+alt+k");
    Pump(300);
    EXPECT_FALSE(GotMessage(hwnd, WM_HOTKEY));
}

TEST_F(DesktopWindowTest, RenderAreaIsAnXWindowInsideItsTopLevelWindow) {
    HWND top = MakeWindow(0, WS_POPUP, RECT{100, 100, 500, 400});
    HWND child = CreateWindowEx(0, _TEST_CLASS, u"render", WS_CHILD | WS_VISIBLE, 20, 30, 200, 100, top);
    ShowWindow(top, SW_SHOW);
    Pump(100);
    uint64_t id = GetNativeWindowId(child);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(GetNativeWindowId(child), id);
    EXPECT_NE(GetNativeWindowId(top), id);
    GdkWindow* native = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), Window(id));
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(PumpUntil([&] {
        int x = 0, y = 0;
        gdk_window_get_origin(native, &x, &y);
        return x == 120 && y == 130 && gdk_window_get_width(native) == 200;
    }));
    g_object_unref(native);
}

// 0x00RRGGBB of an X window's pixel, read from the X server.
uint32_t XPixel(uint64_t id, int x, int y) {
    Display* display = gdk_x11_get_default_xdisplay();
    // Until the area is mapped the server refuses to read it.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XImage* image = XGetImage(display, ::Window(id), x, y, 1, 1, AllPlanes, ZPixmap);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    if (image == nullptr) return 0xDEADBEEF;
    uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// The loader's render area is an X window over its window's pixels: until
// the loader draws there, the area shows what the core painted in that place
// (the loading screen, and each new frame of it); once the loader has drawn,
// only the loader's pixels show, whatever the core paints below.
TEST_F(DesktopWindowTest, RenderAreaShowsTheCoresPixelsUntilItsRendererDraws) {
    HWND top = MakeWindow(0, WS_POPUP, RECT{100, 100, 500, 400});
    HWND child = CreateWindowEx(0, _TEST_CLASS, u"render", WS_CHILD | WS_VISIBLE, 20, 30, 200, 100, top);
    PaintColours()[top] = 0x0000FF;
    PaintColours()[child] = 0xFF0000;
    ShowWindow(top, SW_SHOW);
    uint64_t id = GetNativeWindowId(child);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(PumpUntil([&] { return XPixel(id, 100, 50) == 0xFF0000u; })) << std::hex << XPixel(id, 100, 50);
    // The loading screen moves on: the area follows.
    PaintColours()[child] = 0x00FF00;
    InvalidateRect(child, nullptr, true);
    EXPECT_TRUE(PumpUntil([&] { return XPixel(id, 100, 50) == 0x00FF00u; })) << std::hex << XPixel(id, 100, 50);

    // The renderer draws its first frame through a display connection of its own.
    SetNativeAreaDrawn(child, true);
    Display* own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    XGCValues values{};
    values.foreground = 0xFFFFFF00; // opaque yellow on the area's 32-bit visual
    GC gc = XCreateGC(own, ::Window(id), GCForeground, &values);
    XFillRectangle(own, ::Window(id), gc, 0, 0, 200, 100);
    XSync(own, False);
    PaintColours()[child] = 0x808080;
    InvalidateRect(child, nullptr, true);
    Pump(500);
    EXPECT_EQ(XPixel(id, 100, 50), 0xFFFF00u) << std::hex << XPixel(id, 100, 50);
    XFreeGC(own, gc);
    XCloseDisplay(own);

    // A refused loader's frame gives way to the loading screen again.
    SetNativeAreaDrawn(child, false);
    EXPECT_TRUE(PumpUntil([&] { return XPixel(id, 100, 50) == 0x808080u; })) << std::hex << XPixel(id, 100, 50);
}

// A person in front of a message box, served from the box's own loop (the
// caller is blocked in MessageBox meanwhile): once the box shows, they
// click the owner window behind it, then answer with the named button, or
// with Escape when no button is named. A box nobody could answer in time is
// closed, so that the test fails instead of hanging.
struct Answerer {
    std::string caption;
    std::string button;
    std::string key = "Escape"; // pressed when no button is named
    POINT owner;
    int phase = 0;
    int ticks = 0;
    std::string title, text;
    GtkMessageType kind = GTK_MESSAGE_OTHER;
    bool modal = false;
    bool answered = false;
    bool forced = false;
    bool finished = false; // the timer is gone
    std::vector<std::string> expectedLabels;
    bool labelsShown = false;
};

GtkWidget* ShownBox(const std::string& caption) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        auto* window = static_cast<GtkWidget*>(item->data);
        const char* title = gtk_window_get_title(GTK_WINDOW(window));
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(window) && title != nullptr && caption == title)
            found = window;
    }
    g_list_free(windows);
    return found;
}

// The button showing `label` ("_Yes" shows as "Yes").
GtkWidget* ButtonLabelled(GtkWidget* widget, const std::string& label) {
    if (GTK_IS_BUTTON(widget)) {
        const char* text = gtk_button_get_label(GTK_BUTTON(widget));
        std::string shown = text != nullptr ? text : "";
        shown.erase(std::remove(shown.begin(), shown.end(), '_'), shown.end());
        if (shown == label) return widget;
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* item = children; item != nullptr && found == nullptr; item = item->next)
        found = ButtonLabelled(static_cast<GtkWidget*>(item->data), label);
    g_list_free(children);
    return found;
}

gboolean AnswerTick(gpointer data) {
    auto* a = static_cast<Answerer*>(data);
    GtkWidget* box = ShownBox(a->caption);
    if (++a->ticks > 300) {
        // 30 seconds: whatever went wrong, the caller gets its box back.
        a->forced = true;
        a->finished = true;
        if (box != nullptr) gtk_widget_destroy(box);
        return G_SOURCE_REMOVE;
    }
    if (box == nullptr) return G_SOURCE_CONTINUE;
    GtkWidget* button = a->button.empty() ? box : ButtonLabelled(box, a->button);
    if (button == nullptr || !gtk_widget_get_mapped(button) || gtk_widget_get_allocated_width(button) < 2)
        return G_SOURCE_CONTINUE;
    if (a->phase == 0) {
        gchar* text = nullptr;
        g_object_get(box, "text", &text, "message-type", &a->kind, nullptr);
        a->text = text != nullptr ? text : "";
        g_free(text);
        a->title = gtk_window_get_title(GTK_WINDOW(box));
        a->modal = gtk_window_get_modal(GTK_WINDOW(box));
        a->labelsShown = true;
        for (const std::string& expected : a->expectedLabels)
            if (ButtonLabelled(box, expected) == nullptr) a->labelsShown = false;
        std::string click = "xdotool mousemove " + PointArgs(a->owner.x, a->owner.y) + " click 1";
        if (std::system(click.c_str()) != 0) a->forced = true;
        a->phase = 1;
        return G_SOURCE_CONTINUE;
    }
    std::string answer;
    if (a->button.empty()) {
        answer = "xdotool windowfocus --sync " +
                 std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(box))) + " key " + a->key;
    } else {
        int x = 0, y = 0, originX = 0, originY = 0;
        gtk_widget_translate_coordinates(button, box, gtk_widget_get_allocated_width(button) / 2,
                                         gtk_widget_get_allocated_height(button) / 2, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(box), &originX, &originY);
        answer = "xdotool mousemove " + PointArgs(originX + x, originY + y) + " click 1";
    }
    a->answered = true;
    a->finished = true;
    if (std::system(answer.c_str()) != 0) a->forced = true;
    return G_SOURCE_REMOVE;
}

TEST_F(DesktopWindowTest, MessageBoxBlocksTheCallerUntilAnsweredAndReturnsTheAnswer) {
    HWND owner = MakeWindow(0, WS_POPUP, RECT{20, 20, 620, 520});
    ShowWindow(owner, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return WindowPixel(owner, 50, 50) == 0xFFFFFFFF; }));
    struct Case {
        uint32_t language;
        uint32_t type;
        const char* button; // empty: the key
        const char* key;
        int32_t expected;
        GtkMessageType kind;
    };
    const Case cases[] = {
        {1, MB_YESNO | MB_ICONQUESTION, "No", "", IDNO, GTK_MESSAGE_QUESTION},
        {1, MB_YESNO | MB_ICONQUESTION, "Yes", "", IDYES, GTK_MESSAGE_QUESTION},
        // Escape closes the box with its negative answer.
        {1, MB_YESNO | MB_ICONQUESTION, "", "Escape", IDNO, GTK_MESSAGE_QUESTION},
        {1, MB_OKCANCEL | MB_ICONWARNING, "Cancel", "", IDCANCEL, GTK_MESSAGE_WARNING},
        {1, MB_OKCANCEL | MB_ICONWARNING, "OK", "", IDOK, GTK_MESSAGE_WARNING},
        {1, MB_OK | MB_ICONERROR, "OK", "", IDOK, GTK_MESSAGE_ERROR},
        // A Chinese program asks with Chinese buttons; Return is the safe answer.
        {2, MB_YESNO | MB_ICONQUESTION, "是", "", IDYES, GTK_MESSAGE_QUESTION},
        {2, MB_YESNO | MB_ICONQUESTION, "", "Return", IDNO, GTK_MESSAGE_QUESTION},
        {2, MB_OKCANCEL | MB_ICONWARNING, "", "Return", IDCANCEL, GTK_MESSAGE_WARNING},
        {2, MB_OK | MB_ICONERROR, "确定", "", IDOK, GTK_MESSAGE_ERROR},
    };
    const uint32_t language = DialogLanguage();
    int number = 0;
    for (const Case& c : cases) {
        SetDialogLanguage(c.language);
        std::string caption = "Kavex question " + std::to_string(++number);
        std::string label = std::string(c.button).empty() ? c.key : c.button;
        Answerer answerer;
        answerer.caption = caption;
        answerer.button = c.button;
        answerer.key = c.key;
        // The words of the box are all in one language.
        const DialogButtonTexts words = DialogButtonTextsFor(c.language);
        answerer.expectedLabels = (c.type & 0xF) == MB_YESNO      ? std::vector<std::string>{words.no, words.yes}
                                  : (c.type & 0xF) == MB_OKCANCEL ? std::vector<std::string>{words.cancel, words.ok}
                                                                  : std::vector<std::string>{words.ok};
        answerer.owner = POINT{300, 60};
        guint timer = g_timeout_add(100, AnswerTick, &answerer);
        ReceivedMessages().clear();
        int32_t result = MessageBox(owner, u"Leave the game now? Ünsaved progress is lost.",
                                    String::FromUtf8(caption).Text(), c.type);
        if (!answerer.finished) g_source_remove(timer);
        ASSERT_FALSE(answerer.forced) << label << ": the box could not be answered";
        // It returned only once answered, with the answer given.
        EXPECT_TRUE(answerer.answered) << label;
        EXPECT_EQ(result, c.expected) << label;
        EXPECT_EQ(answerer.title, caption);
        EXPECT_EQ(answerer.text, "Leave the game now? \u00dcnsaved progress is lost.");
        EXPECT_EQ(answerer.kind, c.kind) << label;
        EXPECT_TRUE(answerer.modal) << label;
        EXPECT_TRUE(answerer.labelsShown) << label;
        // The box is gone, and the owner did not take the click it got meanwhile.
        Pump(300);
        EXPECT_EQ(ShownBox(caption), nullptr) << label;
        EXPECT_FALSE(GotMessage(owner, WM_LBUTTONDOWN)) << label;
    }
    SetDialogLanguage(language);
    // The owner answers again once the box is gone.
    Xdo("mousemove 300 60 click 1");
    EXPECT_TRUE(PumpUntil([&] { return GotMessage(owner, WM_LBUTTONUP); }));
}

// Stands in for a desktop's notification area on screen 0, as an X11 system
// tray manager does it: owns the tray selection, announces itself on the
// root window and docks the windows that ask to be docked into its own
// window, at its top-left corner.
class TrayManager {
public:
    static constexpr int _X = 1000, _Y = 0, _ICON = 32;

    TrayManager() {
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay == nullptr) return;
        WatchWindowsThrough(mDisplay);
        ::Window root = DefaultRootWindow(mDisplay);
        // A panel's area keeps its place and wears no frame: a window
        // manager leaves it alone.
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0x404040;
        attributes.override_redirect = True;
        mArea = XCreateWindow(mDisplay, root, _X, _Y, 200, 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWOverrideRedirect, &attributes);
        XSelectInput(mDisplay, mArea, SubstructureNotifyMask);
        XMapWindow(mDisplay, mArea);
        Atom selection = XInternAtom(mDisplay, "_NET_SYSTEM_TRAY_S0", False);
        mOpcode = XInternAtom(mDisplay, "_NET_SYSTEM_TRAY_OPCODE", False);
        XSetSelectionOwner(mDisplay, selection, mArea, CurrentTime);
        XEvent manager{};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = root;
        manager.xclient.message_type = XInternAtom(mDisplay, "MANAGER", False);
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = long(selection);
        manager.xclient.data.l[2] = long(mArea);
        XSendEvent(mDisplay, root, False, StructureNotifyMask, &manager);
        XSync(mDisplay, False);
        mOwned = XGetSelectionOwner(mDisplay, selection) == mArea;
    }
    ~TrayManager() {
        if (mDisplay == nullptr) return;
        XDestroyWindow(mDisplay, mArea);
        XCloseDisplay(mDisplay);
    }
    TrayManager(const TrayManager&) = delete;
    TrayManager& operator=(const TrayManager&) = delete;

    bool Owned() const { return mOwned; }

    // Serves the dock requests that arrived; the icon window docked last (0: none yet).
    ::Window Serve() {
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            // SYSTEM_TRAY_REQUEST_DOCK: opcode 0, the icon's window in the third word.
            if (event.type != ClientMessage || event.xclient.message_type != mOpcode || event.xclient.data.l[1] != 0)
                continue;
            mIcon = ::Window(event.xclient.data.l[2]);
            XReparentWindow(mDisplay, mIcon, mArea, 0, 0);
            XResizeWindow(mDisplay, mIcon, _ICON, _ICON);
            XMapWindow(mDisplay, mIcon);
            XSync(mDisplay, False);
        }
        return mIcon;
    }

    // The windows shown in the notification area.
    std::vector<::Window> Shown() {
        std::vector<::Window> shown;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XSync(mDisplay, False);
        if (!XQueryTree(mDisplay, mArea, &root, &parent, &children, &count)) return shown;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(mDisplay, children[i], &attributes) && attributes.map_state == IsViewable)
                shown.push_back(children[i]);
        }
        if (children != nullptr) XFree(children);
        return shown;
    }

    // 0xRRGGBB of the screen inside the notification area.
    uint32_t Pixel(int x, int y) {
        XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), _X + x, _Y + y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xDEADBEEF;
        uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

private:
    Display* mDisplay = nullptr;
    ::Window mArea = 0, mIcon = 0;
    Atom mOpcode = 0;
    bool mOwned = false;
};

// A PNG picture of one colour.
std::unique_ptr<Image> PlainIcon(double r, double g, double b) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return Image::FromBytes(png.data(), png.size());
}

TEST_F(DesktopWindowTest, TrayIconDocksInTheNotificationAreaAndItsClicksReachTheWindow) {
    TrayManager tray;
    ASSERT_TRUE(tray.Owned()) << "another notification area owns the tray selection";
    HWND hwnd = MakeWindow(0, WS_POPUP, RECT{10, 10, 110, 110});
    std::unique_ptr<Image> red = PlainIcon(1, 0, 0), blue = PlainIcon(0, 0, 1);
    ASSERT_TRUE(red && blue);
    constexpr UINT _TRAY_MESSAGE = WM_APP + 7;
    TrayIcon icon;
    icon.hwnd = hwnd;
    icon.id = 3;
    icon.callbackMessage = _TRAY_MESSAGE;
    icon.icon = red.get();
    icon.tip = u"Kavex";
    ASSERT_TRUE(AddTrayIcon(icon));

    ::Window docked = 0;
    ASSERT_TRUE(PumpUntil([&] { return (docked = tray.Serve()) != 0 && tray.Shown().size() == 1; }))
        << "no icon docked";
    EXPECT_EQ(tray.Shown().front(), docked);
    EXPECT_TRUE(PumpUntil([&] { return IsTrayIconShown(hwnd, 3); }));
    constexpr int centre = TrayManager::_ICON / 2;
    EXPECT_TRUE(PumpUntil([&] { return tray.Pixel(centre, centre) == 0xFF0000; }))
        << std::hex << tray.Pixel(centre, centre);
    // A changed picture shows in the same place.
    icon.icon = blue.get();
    ASSERT_TRUE(ModifyTrayIcon(icon));
    EXPECT_TRUE(PumpUntil([&] {
        tray.Serve();
        return tray.Pixel(centre, centre) == 0x0000FF;
    })) << std::hex << tray.Pixel(centre, centre);

    // Clicks arrive as the callback message, with the icon's id and the mouse message.
    struct Case {
        int button;
        UINT down, up;
    };
    const Case cases[] = {{1, WM_LBUTTONDOWN, WM_LBUTTONUP}, {3, WM_RBUTTONDOWN, WM_RBUTTONUP}};
    for (const Case& c : cases) {
        ReceivedMessages().clear();
        Xdo("mousemove " + PointArgs(TrayManager::_X + centre, TrayManager::_Y + centre) + " click " +
            std::to_string(c.button));
        auto mouseMessages = [&] {
            std::vector<LPARAM> seen;
            for (const auto& m : ReceivedMessages())
                if (m.hwnd == hwnd && m.message == _TRAY_MESSAGE) {
                    EXPECT_EQ(m.wParam, 3u);
                    seen.push_back(m.lParam);
                }
            return seen;
        };
        ASSERT_TRUE(PumpUntil([&] { return mouseMessages().size() >= 2; })) << "button " << c.button;
        Pump(200);
        EXPECT_EQ(mouseMessages(), (std::vector<LPARAM>{LPARAM(c.down), LPARAM(c.up)})) << "button " << c.button;
    }

    // Removed, the icon leaves the notification area.
    ASSERT_TRUE(RemoveTrayIcon(hwnd, 3));
    EXPECT_TRUE(PumpUntil([&] {
        tray.Serve();
        return tray.Shown().empty();
    }));
}

// Without a notification area (a window manager alone has none) an added
// icon is kept but shown nowhere, and the program is told so, so that it
// never hides itself behind an icon nobody sees; once an area appears, the
// icon docks there.
TEST_F(DesktopWindowTest, TrayIconWithoutANotificationAreaIsKnownNotToBeShown) {
    HWND hwnd = MakeWindow(0, WS_POPUP, RECT{10, 10, 110, 110});
    std::unique_ptr<Image> red = PlainIcon(1, 0, 0);
    TrayIcon icon;
    icon.hwnd = hwnd;
    icon.id = 4;
    icon.callbackMessage = WM_APP + 8;
    icon.icon = red.get();
    icon.tip = u"Kavex";
    ASSERT_TRUE(AddTrayIcon(icon));
    Pump(500);
    EXPECT_FALSE(IsTrayIconShown(hwnd, 4));
    EXPECT_FALSE(IsTrayIconShown(hwnd, 5)) << "an icon never added";

    TrayManager tray;
    ASSERT_TRUE(tray.Owned()) << "another notification area owns the tray selection";
    EXPECT_TRUE(PumpUntil([&] {
        tray.Serve();
        return IsTrayIconShown(hwnd, 4);
    })) << "the icon did not dock once a notification area appeared";
    ASSERT_TRUE(RemoveTrayIcon(hwnd, 4));
    EXPECT_FALSE(IsTrayIconShown(hwnd, 4));
}

// The indicator's picture goes to a folder made anew, private to the user:
// a folder another local user prepared under the old fixed name, with a
// link inside pointing at a file of the player's, is left alone.
TEST_F(DesktopWindowTest, TrayPictureFolderIsFreshAndPrivate) {
    namespace fs = std::filesystem;
    fs::path temporary = fs::path(g_get_tmp_dir());
    fs::path victim = temporary / "player-file.txt";
    std::ofstream(victim) << "the player's own file";
    fs::path planted = temporary / ("kavex-tray-" + std::to_string(getpid()));
    fs::create_directories(planted);
    fs::create_symlink(victim, planted / "kavex-0-1.png");
    for (const char* runtime : {"", "runtime 目录 😀"}) {
        fs::path base = temporary;
        if (*runtime != '\0') {
            base = temporary / runtime;
            fs::create_directories(base);
            fs::permissions(base, fs::perms::owner_all);
            g_setenv("XDG_RUNTIME_DIR", base.c_str(), TRUE);
        } else {
            g_unsetenv("XDG_RUNTIME_DIR");
        }
        std::string made = gtk::GtkTray::MakePrivateFolder();
        ASSERT_FALSE(made.empty()) << runtime;
        fs::path folder(made);
        EXPECT_EQ(folder.parent_path(), base);
        EXPECT_NE(folder, planted);
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        fs::remove(folder);
    }
    g_unsetenv("XDG_RUNTIME_DIR");
    std::ifstream in(victim);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "the player's own file");
}

// The window a display's root window holds for `window`: the window itself,
// or the frame a window manager put around it.
::Window RootChildOf(Display* display, ::Window window) {
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

// Place of a window in the root window's stacking order (bottom first), -1 when none.
int StackingPlace(Display* display, ::Window window) {
    ::Window top = RootChildOf(display, window);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int place = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        for (unsigned int i = 0; i < count; ++i)
            if (children[i] == top) place = int(i);
    if (children != nullptr) XFree(children);
    return place;
}

bool WindowManagerRuns(Display* display) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &items, &after, &data) == Success &&
                 items == 1;
    if (data != nullptr) XFree(data);
    return found;
}

bool HasState(Display* display, ::Window window, const char* name) {
    Atom state = XInternAtom(display, "_NET_WM_STATE", False), wanted = XInternAtom(display, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        found = std::find(atoms, atoms + items, wanted) != atoms + items;
    }
    if (data != nullptr) XFree(data);
    return found;
}

// A page window owned by the launcher window, as the login page is: the
// window manager learns the relation (transient for its owner, no task-bar
// entry), the owned window stays above its owner when the owner is
// activated, and with a window manager it is minimised and restored with it.
TEST_F(DesktopWindowTest, OwnedWindowStaysWithItsOwner) {
    Display* display = gdk_x11_get_default_xdisplay();
    WatchWindowsThrough(display);
    HWND owner = MakeWindow(0, WS_POPUP, RECT{100, 100, 600, 500});
    HWND owned = CreateWindowEx(0, _TEST_CLASS, u"owned page", WS_POPUP, 200, 200, 200, 150, owner);
    ASSERT_NE(owned, nullptr);
    ShowWindow(owner, SW_SHOW);
    ShowWindow(owned, SW_SHOW);
    Pump(500);
    ::Window ownerId = ::Window(GetWindowBackend()->NativeWindowId(owner));
    ::Window ownedId = ::Window(GetWindowBackend()->NativeWindowId(owned));
    ::Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(display, ownedId, &transientFor));
    EXPECT_EQ(transientFor, ownerId);
    EXPECT_TRUE(PumpUntil([&] { return HasState(display, ownedId, "_NET_WM_STATE_SKIP_TASKBAR"); }));
    EXPECT_FALSE(HasState(display, ownerId, "_NET_WM_STATE_SKIP_TASKBAR"));

    // The player clicks the owner, which is activated and raised: its page stays above it.
    for (int round = 0; round < 3; ++round) {
        Xdo("mousemove 120 120 click 1");
        Pump(300);
        SetForegroundWindow(owner);
        EXPECT_TRUE(PumpUntil([&] {
            XSync(display, False);
            return StackingPlace(display, ownedId) > StackingPlace(display, ownerId);
        })) << "round " << round << ": owned " << StackingPlace(display, ownedId) << ", owner "
            << StackingPlace(display, ownerId);
    }

    if (!WindowManagerRuns(display)) return; // nothing minimises windows on a bare display
    auto viewable = [&](::Window window) {
        XWindowAttributes attributes;
        XSync(display, False);
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    };
    ShowWindow(owner, SW_MINIMIZE);
    EXPECT_TRUE(PumpUntil([&] { return !viewable(ownerId) && !viewable(ownedId); }))
        << "the page stayed on the desktop while its owner was minimised";
    ShowWindow(owner, SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&] { return viewable(ownerId) && viewable(ownedId); }));
    EXPECT_TRUE(PumpUntil([&] { return StackingPlace(display, ownedId) > StackingPlace(display, ownerId); }));
}

LRESULT MinimumSizeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETMINMAXINFO) {
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{300, 200};
        return 0;
    }
    return RecordingProc(hwnd, message, wParam, lParam);
}

// The window manager is told the core's minimum size: a request to make the
// window smaller leaves it at its minimum, with and without one.
TEST_F(DesktopWindowTest, WindowManagerKnowsTheMinimumSize) {
    RegisterClass(u"KavexDesktopMinimum", 0, &MinimumSizeProc);
    HWND hwnd = CreateWindowEx(0, u"KavexDesktopMinimum", u"minimum", WS_POPUP, 100, 100, 500, 400, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    Pump(500);
    Display* display = gdk_x11_get_default_xdisplay();
    ::Window id = ::Window(GetWindowBackend()->NativeWindowId(hwnd));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, id, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 300);
    EXPECT_EQ(hints.min_height, 200);

    Xdo("windowsize " + std::to_string(id) + " 120 90");
    Pump(1000);
    RECT core, shown = NativeRect(hwnd);
    ASSERT_TRUE(GetWindowRect(hwnd, &core));
    EXPECT_GE(core.Width(), 300);
    EXPECT_GE(core.Height(), 200);
    EXPECT_TRUE(PumpUntil([&] {
        shown = NativeRect(hwnd);
        return shown.Width() == core.Width() && shown.Height() == core.Height();
    })) << "shown " << shown.Width() << "x" << shown.Height() << ", drawn " << core.Width() << "x" << core.Height();
}

// A new message for a window behind others: the window manager is asked to
// mark it (the urgency hint) until the player activates it.
TEST_F(DesktopWindowTest, FlashWindowSetsTheUrgencyHintUntilActivated) {
    HWND front = MakeWindow(0, WS_POPUP, RECT{50, 50, 250, 250});
    HWND back = MakeWindow(0, WS_POPUP, RECT{300, 50, 500, 250});
    ShowWindow(back, SW_SHOW);
    ShowWindow(front, SW_SHOW);
    Pump(500);
    Display* display = gdk_x11_get_default_xdisplay();
    ::Window id = ::Window(GetWindowBackend()->NativeWindowId(back));
    auto urgent = [&] {
        XSync(display, False);
        XWMHints* hints = XGetWMHints(display, id);
        bool on = hints != nullptr && (hints->flags & XUrgencyHint);
        if (hints != nullptr) XFree(hints);
        return on;
    };
    EXPECT_FALSE(urgent());
    EXPECT_FALSE(FlashWindow(back, true));
    EXPECT_TRUE(PumpUntil(urgent));
    SetForegroundWindow(back);
    EXPECT_TRUE(PumpUntil([&] { return !urgent(); }));
}

RECT ClientOnScreen(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return RECT{origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height()};
}

RECT Within(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
           std::to_string(r.Height());
}

// Maximised, the window keeps the classic geometry (the sizing frame just
// outside the work area) but the desktop shows only what lies on its own
// monitor, with the client area where the core has it, and the window
// manager knows the state; restoring brings back the normal place.
TEST_F(DesktopWindowTest, MaximisedWindowFillsItsMonitorsWorkAreaAndTellsTheWindowManager) {
    HWND hwnd = MakeWindow(0, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                           RECT{50, 60, 450, 360});
    PaintColours()[hwnd] = 0x00C000;
    const RECT normal{50, 60, 450, 360};
    ShowWindow(hwnd, SW_SHOW);
    Pump(100);
    RECT work = GetWorkArea(hwnd);
    GdkRectangle gdkWork, gdkScreen;
    GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    gdk_monitor_get_workarea(monitor, &gdkWork);
    gdk_monitor_get_geometry(monitor, &gdkScreen);
    EXPECT_EQ(work, (RECT{gdkWork.x, gdkWork.y, gdkWork.x + gdkWork.width, gdkWork.y + gdkWork.height}));
    const RECT screen{gdkScreen.x, gdkScreen.y, gdkScreen.x + gdkScreen.width, gdkScreen.y + gdkScreen.height};
    Display* display = gdk_x11_get_default_xdisplay();
    const bool manager = WindowManagerRuns(display);
    ::Window id = ::Window(GetWindowBackend()->NativeWindowId(hwnd));
    auto maximisedState = [&] {
        XSync(display, False);
        return HasState(display, id, "_NET_WM_STATE_MAXIMIZED_VERT") &&
               HasState(display, id, "_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    for (int round = 0; round < 2; ++round) {
        ShowWindow(hwnd, SW_MAXIMIZE);
        EXPECT_TRUE(IsZoomed(hwnd));
        int32_t fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
        const RECT filled{work.left - fx, work.top - fy, work.right + fx, work.bottom + fy};
        RECT core;
        GetWindowRect(hwnd, &core);
        EXPECT_EQ(core, filled) << Show(core);
        // Nothing lies past the monitor's edges; a window manager keeps the
        // window to the work area.
        const RECT shown = manager ? work : Within(filled, screen);
        EXPECT_TRUE(PumpUntil([&] { return NativeRect(hwnd) == shown; })) << Show(NativeRect(hwnd));
        if (manager) {
            EXPECT_TRUE(PumpUntil(maximisedState)) << "round " << round;
        }
        // The client area shows where the core put it: its left and top edges
        // on the X window's first column and just below the caption.
        RECT client = ClientOnScreen(hwnd);
        RECT native = NativeRect(hwnd);
        EXPECT_TRUE(PumpUntil([&] {
            return WindowPixel(hwnd, client.left - native.left, client.top - native.top + 20) == 0xFF00C000u &&
                   WindowPixel(hwnd, client.right - 1 - native.left, client.bottom - 1 - native.top) == 0xFF00C000u;
        })) << std::hex << WindowPixel(hwnd, client.left - native.left, client.top - native.top + 20) << " "
            << WindowPixel(hwnd, client.right - 1 - native.left, client.bottom - 1 - native.top) << std::dec
            << " client " << Show(client) << " native " << Show(native);
        // A click lands at the client coordinates the core expects.
        ReceivedMessages().clear();
        Xdo("mousemove " + PointArgs(client.left + 5, client.top + 30) + " click 1");
        ASSERT_TRUE(PumpUntil([&] { return GotMessage(hwnd, WM_LBUTTONUP); }));
        for (const auto& m : ReceivedMessages())
            if (m.hwnd == hwnd && m.message == WM_LBUTTONDOWN) {
                EXPECT_EQ(GET_X_LPARAM(m.lParam), 5);
                EXPECT_EQ(GET_Y_LPARAM(m.lParam), 30);
            }

        ShowWindow(hwnd, SW_RESTORE);
        EXPECT_FALSE(IsZoomed(hwnd));
        EXPECT_TRUE(PumpUntil([&] { return NativeRect(hwnd) == normal; })) << Show(NativeRect(hwnd));
        GetWindowRect(hwnd, &core);
        EXPECT_EQ(core, normal) << Show(core);
        if (manager) {
            EXPECT_TRUE(PumpUntil([&] { return !maximisedState(); })) << "round " << round;
        }
        // The window manager does not move it back later.
        Pump(300);
        EXPECT_EQ(NativeRect(hwnd), normal) << Show(NativeRect(hwnd));
        GetWindowRect(hwnd, &core);
        EXPECT_EQ(core, normal) << Show(core);
    }
}

// A panel that comes or goes while the program runs changes the work area it
// places and maximises windows in: under a window manager a dock reserving
// the top 40 pixels; on a bare display the work area published as a window
// manager does. The program's answer is the display's own, each time.
TEST_F(DesktopWindowTest, TheWorkAreaFollowsPanelsThatComeAndGo) {
    Display* display = gdk_x11_get_default_xdisplay();
    const ::Window root = DefaultRootWindow(display);
    auto displaysOwn = [] {
        GdkRectangle work;
        GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
        if (monitor == nullptr) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
        gdk_monitor_get_workarea(monitor, &work);
        return RECT{work.x, work.y, work.x + work.width, work.y + work.height};
    };
    const RECT screen = GetScreenRect();
    const bool manager = WindowManagerRuns(display);
    const Atom workAreaAtom = XInternAtom(display, "_NET_WORKAREA", False);
    ::Window supporting = 0;
    auto publish = [&](long top) {
        const long area[] = {screen.left, screen.top + top, screen.Width(), screen.Height() - top};
        XChangeProperty(display, root, workAreaAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(area), 4);
        XSync(display, False);
    };
    if (!manager) {
        // What a window manager publishes: its supporting window, the hints it
        // supports, the current desktop and the work area.
        supporting = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom currentDesktop = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
        for (::Window w : {root, supporting})
            XChangeProperty(display, w, check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&supporting), 1);
        const Atom hints[] = {workAreaAtom, currentDesktop};
        XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(hints), 2);
        const long desktop = 0;
        XChangeProperty(display, root, currentDesktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&desktop), 1);
        publish(0);
    }
    Pump(200);
    const RECT before = GetWorkArea(nullptr);
    EXPECT_EQ(before, displaysOwn());

    ::Window panel = 0;
    if (manager) {
        panel = XCreateSimpleWindow(display, root, screen.left, screen.top, unsigned(screen.Width()), 40, 0, 0, 0);
        const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
        // left, right, top, bottom, then the start and end of each edge's strip.
        const long strut[12] = {0, 0, 40, 0, 0, 0, 0, 0, screen.left, screen.right - 1, 0, 0};
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
        XMapWindow(display, panel);
        XSync(display, False);
    } else {
        publish(40);
    }
    // The display says so before long; the program follows without being told.
    const bool reserved = PumpUntil([&] { return displaysOwn().top == before.top + 40; }, 10000);
    if (reserved || manager) {
        ASSERT_TRUE(reserved) << "the window manager did not reserve the panel's strip";
        EXPECT_TRUE(PumpUntil([&] { return GetWorkArea(nullptr) == displaysOwn(); }, 2000));
        EXPECT_EQ(GetWorkArea(nullptr).top, before.top + 40);
    }
    EXPECT_EQ(GetWorkArea(nullptr), displaysOwn());

    if (manager) {
        XDestroyWindow(display, panel);
        XSync(display, False);
    } else {
        publish(0);
    }
    EXPECT_TRUE(PumpUntil([&] { return GetWorkArea(nullptr) == before; }, 10000)) << "the panel is gone";
    EXPECT_EQ(GetWorkArea(nullptr), displaysOwn());
    if (supporting != 0) {
        for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CURRENT_DESKTOP", "_NET_WORKAREA"})
            XDeleteProperty(display, root, XInternAtom(display, name, False));
        XDestroyWindow(display, supporting);
        XSync(display, False);
    }
}

// The screen is laid out as two monitors side by side, the primary one on
// the right with a panel at its top: the program's screen is the primary
// monitor, each window gets the work area of the monitor it is on, and a
// window maximised on the left monitor stays on it.
TEST_F(DesktopWindowTest, TwoMonitorsThePrimaryIsTheScreenAndEachHasItsWorkArea) {
    struct Layout {
        Layout() {
            gtk::GtkDesktop::SetMonitorLayout({{RECT{0, 0, 640, 1024}, RECT{0, 0, 640, 990}, false},
                                               {RECT{640, 0, 1280, 1024}, RECT{640, 28, 1280, 1024}, true}});
        }
        ~Layout() { gtk::GtkDesktop::SetMonitorLayout({}); }
    } layout;
    EXPECT_EQ(GetScreenRect(), (RECT{640, 0, 1280, 1024}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    HWND left = MakeWindow(0, WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX, RECT{50, 60, 450, 360});
    HWND right = MakeWindow(0, WS_POPUP, RECT{700, 100, 900, 300});
    // Mostly on the right monitor although it starts on the left one.
    HWND across = MakeWindow(0, WS_POPUP, RECT{600, 100, 900, 300});
    EXPECT_EQ(GetWorkArea(left), (RECT{0, 0, 640, 990}));
    EXPECT_EQ(GetWorkArea(right), (RECT{640, 28, 1280, 1024}));
    EXPECT_EQ(GetWorkArea(across), (RECT{640, 28, 1280, 1024}));
    EXPECT_EQ(GetWorkArea(nullptr), (RECT{640, 28, 1280, 1024}));

    PaintColours()[left] = 0x00C000;
    ShowWindow(left, SW_SHOW);
    Pump(100);
    ShowWindow(left, SW_MAXIMIZE);
    int32_t fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    RECT core;
    GetWindowRect(left, &core);
    EXPECT_EQ(core, (RECT{-fx, -fy, 640 + fx, 990 + fy})) << Show(core);
    // A window manager places a maximised window on the monitors the X
    // server reports (here one); only without one the laid-out monitor shows.
    Display* display = gdk_x11_get_default_xdisplay();
    if (!WindowManagerRuns(display)) {
        EXPECT_TRUE(PumpUntil([&] { return NativeRect(left) == (RECT{0, 0, 640, 990 + fy}); }))
            << Show(NativeRect(left));
        EXPECT_TRUE(PumpUntil([&] { return WindowPixel(left, 639, 500) == 0xFF00C000u; }))
            << std::hex << WindowPixel(left, 639, 500);
    } else {
        ::Window id = ::Window(GetWindowBackend()->NativeWindowId(left));
        EXPECT_TRUE(PumpUntil([&] {
            XSync(display, False);
            return HasState(display, id, "_NET_WM_STATE_MAXIMIZED_HORZ");
        }));
    }
    ShowWindow(left, SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&] { return NativeRect(left) == (RECT{50, 60, 450, 360}); })) << Show(NativeRect(left));
}

} // namespace
} // namespace kavex::test
