// Windows on a desktop scaled by two (GDK_SCALE=2; CMake runs this suite
// with it, on a 2560 x 1600 screen): the core keeps logical pixels for
// places, sizes and clicks while the X windows carry twice the pixels each
// way, and what the core draws (text, lines) is rasterised at that
// resolution instead of being stretched.
#include <cairo.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "kavex/loader.h"

// After the test framework: Xlib defines macros its templates would trip over.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kavex::test {
namespace {

using HiDpiWindowTest = DesktopTest;

constexpr const char16_t* _TEXT_CLASS = u"KavexHiDpiText";
constexpr int32_t _TEXT_W = 240, _TEXT_H = 60;
// Latin, CJK, an emoji and a CJK Extension B character.
const String _TEXT = u"Kavex 登录 \U0001F600 \U00020000";

// What the text window shows, on whatever canvas it is given.
void PaintText(Canvas& canvas) {
    canvas.FillRect(RECT{0, 0, _TEXT_W, _TEXT_H}, 0xFFFFFF);
    canvas.DrawText(_TEXT, SkinFont{u"Sans", 15}, RECT{8, 6, _TEXT_W - 8, _TEXT_H - 6}, Align::Near, Align::Near,
                    0x000000);
    canvas.FillRect(RECT{8, 40, 200, 41}, 0x000000);
}

LRESULT TextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        RECT area;
        if (Canvas* canvas = BeginPaint(hwnd, &area)) PaintText(*canvas);
        EndPaint(hwnd);
        return 0;
    }
    return RecordingProc(hwnd, message, wParam, lParam);
}

Display* XDisplayOf() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The X window's place on the screen and size, in device pixels.
RECT DeviceRect(uint64_t id) {
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (id == 0 || !XGetGeometry(XDisplayOf(), ::Window(id), &root, &x, &y, &width, &height, &border, &depth))
        return RECT{};
    XTranslateCoordinates(XDisplayOf(), ::Window(id), root, 0, 0, &x, &y, &child);
    return RECT{x, y, x + int32_t(width), y + int32_t(height)};
}

// 0xRRGGBB of every device pixel of the X window, row by row; empty when it cannot be read.
// The window's pixels; none while it is not viewable yet (a window manager
// maps a window a moment after the program shows it, and reading a window
// that is not viewable is an error of the X server's).
std::vector<uint32_t> DevicePixels(uint64_t id, int32_t width, int32_t height) {
    std::vector<uint32_t> pixels;
    XWindowAttributes attributes;
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XImage* image = nullptr;
    if (XGetWindowAttributes(XDisplayOf(), ::Window(id), &attributes) != 0 && attributes.map_state == IsViewable)
        image = XGetImage(XDisplayOf(), ::Window(id), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (image == nullptr) return pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

std::vector<uint32_t> RgbOf(const Surface& surface) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < surface.PixelHeight(); ++y)
        for (int32_t x = 0; x < surface.PixelWidth(); ++x) pixels.push_back(surface.PixelAt(x, y) & 0xFFFFFF);
    return pixels;
}

// Mean difference per channel of two pictures of the same size.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            total += std::abs(int32_t((a[i] >> shift) & 0xFF) - int32_t((b[i] >> shift) & 0xFF));
    return total / double(a.size() * 3);
}

TEST_F(HiDpiWindowTest, TextIsDrawnAtDeviceResolutionAndClicksArriveInLogicalPixels) {
    ASSERT_TRUE(RegisterClass(_TEXT_CLASS, CS_DBLCLKS, &TextProc));
    HWND hwnd = CreateWindowEx(0, _TEXT_CLASS, u"HiDPI text", WS_POPUP, 100, 100, _TEXT_W, _TEXT_H, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetDeviceScale(hwnd), 2);
    ShowWindow(hwnd, SW_SHOW);
    const uint64_t id = GetNativeWindowId(hwnd);
    ASSERT_NE(id, 0u);

    // The crisp reference: the same drawing on a surface of scale 2. The
    // soft one: drawn at scale 1 and stretched, as a desktop shows a window
    // that does not know the scale.
    Surface crisp(_TEXT_W, _TEXT_H, 2), small(_TEXT_W, _TEXT_H), stretched(_TEXT_W * 2, _TEXT_H * 2);
    {
        Canvas canvas(crisp);
        PaintText(canvas);
    }
    {
        Canvas canvas(small);
        PaintText(canvas);
    }
    {
        Canvas canvas(stretched);
        cairo_scale(canvas.Native(), 2, 2);
        cairo_set_source_surface(canvas.Native(), small.Native(), 0, 0);
        cairo_paint(canvas.Native());
    }
    const std::vector<uint32_t> crispPixels = RgbOf(crisp), softPixels = RgbOf(stretched);
    ASSERT_GT(MeanDifference(crispPixels, softPixels), 1.0) << "the references must tell the two apart";

    std::vector<uint32_t> shown;
    RECT device;
    const bool drawn = PumpUntil(
        [&] {
            device = DeviceRect(id);
            if (device.Width() != _TEXT_W * 2 || device.Height() != _TEXT_H * 2) return false;
            shown = DevicePixels(id, device.Width(), device.Height());
            return MeanDifference(shown, crispPixels) < 2.0;
        },
        10000);
    RECT logical;
    GetWindowRect(hwnd, &logical);
    EXPECT_TRUE(drawn) << "X window " << device.left << "," << device.top << " " << device.Width() << "x"
                       << device.Height() << "; difference from the crisp reference "
                       << MeanDifference(shown, crispPixels) << ", from the stretched one "
                       << MeanDifference(shown, softPixels);
    EXPECT_LT(MeanDifference(shown, crispPixels) * 4, MeanDifference(shown, softPixels));
    EXPECT_EQ(device.left, logical.left * 2);
    EXPECT_EQ(device.top, logical.top * 2);

    // A click at a device pixel arrives at the logical point holding it.
    ReceivedMessages().clear();
    Xdo("mousemove " + PointArgs((logical.left + 50) * 2 + 1, (logical.top + 20) * 2 + 1) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return GotMessage(hwnd, WM_LBUTTONDOWN); }));
    for (const Received& m : ReceivedMessages())
        if (m.hwnd == hwnd && m.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(m.lParam, MAKELPARAM(50, 20));
        }
}

// The loader's render window: logical in the core, an X window of the
// device's pixels for the loader to fill.
TEST_F(HiDpiWindowTest, RenderAreaHasTheDevicesPixels) {
    HWND top = MakeWindow(0, WS_POPUP, RECT{100, 100, 500, 400});
    HWND child = CreateWindowEx(0, _TEST_CLASS, u"render", WS_CHILD | WS_VISIBLE, 20, 30, 200, 100, top);
    ShowWindow(top, SW_SHOW);
    Pump(100);
    EXPECT_EQ(GetDeviceScale(child), 2);
    const uint64_t topId = GetNativeWindowId(top), childId = GetNativeWindowId(child);
    ASSERT_NE(childId, 0u);
    RECT area, window;
    EXPECT_TRUE(PumpUntil([&] {
        area = DeviceRect(childId);
        window = DeviceRect(topId);
        return area.Width() == 400 && area.Height() == 200 && area.left - window.left == 40 &&
               area.top - window.top == 60;
    })) << area.left - window.left << "," << area.top - window.top << " " << area.Width() << "x" << area.Height();
    RECT client;
    GetClientRect(child, &client);
    EXPECT_EQ(client, (RECT{0, 0, 200, 100}));
}

#ifdef KAVEX_DEMO_LOADER
// The demo game takes the device scale: the cross it draws at the mouse
// position lands under the pointer (twice the logical position in device
// pixels), not at half the pointer's distance from the corner.
TEST_F(HiDpiWindowTest, DemoGameDrawsWhereThePointerIs) {
    HWND top = MakeWindow(0, WS_POPUP, RECT{100, 100, 500, 400});
    HWND child = CreateWindowEx(0, _TEST_CLASS, u"render", WS_CHILD | WS_VISIBLE, 20, 30, 300, 200, top);
    ShowWindow(top, SW_SHOW);
    Pump(100);
    const uint64_t id = GetNativeWindowId(child);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PumpUntil([&] { return DeviceRect(id).Width() == 600; }));

    void* module = dlopen(KAVEX_DEMO_LOADER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto create = reinterpret_cast<KavexCreateFunction>(dlsym(module, KAVEX_EXPORT_CREATE));
    auto update = reinterpret_cast<KavexUpdateFunction>(dlsym(module, KAVEX_EXPORT_UPDATE));
    auto render = reinterpret_cast<KavexRenderFunction>(dlsym(module, KAVEX_EXPORT_RENDER));
    auto message = reinterpret_cast<KavexMessageFunction>(dlsym(module, KAVEX_EXPORT_MESSAGE));
    auto destroy = reinterpret_cast<KavexDeleteFunction>(dlsym(module, KAVEX_EXPORT_DELETE));
    ASSERT_TRUE(create && update && render && message && destroy);
    ASSERT_NE(create(id, u"", u"", u"", 1), 0);
    EXPECT_NE(message(id, KAVEX_MSG_DEVICESCALE, 2, 0), 0) << "the demo takes logical pixels";
    // Far from the orbiting discs, the paddle and the status line.
    const int32_t mouseX = 280, mouseY = 30;
    message(id, KAVEX_MSG_MOUSEMOVE, 0, MAKELPARAM(mouseX, mouseY));
    std::vector<uint32_t> pixels;
    auto at = [&](int32_t x, int32_t y) { return pixels.at(size_t(y) * 600 + size_t(x)); };
    const bool drawn = PumpUntil(
        [&] {
            if (update(id, 16) != 0) render(id);
            pixels = DevicePixels(id, 600, 400);
            // A whole frame: the cross and the far corner of the scene.
            return pixels.size() == 600u * 400u && at((mouseX + 4) * 2, mouseY * 2 + 1) == 0xFFFFFF &&
                   at(598, 398) != 0u;
        },
        5000);
    EXPECT_TRUE(drawn) << "the cross's arm is not at twice the mouse position";
    if (pixels.size() == 600u * 400u) {
        EXPECT_EQ(at((mouseX - 4) * 2, mouseY * 2), 0xFFFFFFu);
        EXPECT_EQ(at(mouseX * 2 + 1, (mouseY + 4) * 2), 0xFFFFFFu);
        EXPECT_NE(at(mouseX + 4, mouseY), 0xFFFFFFu) << "nothing at the unscaled position";
        EXPECT_NE(at(598, 398), 0u) << "the scene fills the whole X window";
    }
    destroy(id);
    dlclose(module);
}
#endif

} // namespace
} // namespace kavex::test
