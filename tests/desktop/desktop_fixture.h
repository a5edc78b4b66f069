// Shared fixture of the desktop tests: the GTK backend installed on the
// private X server the wrapper started, a window class that records what
// its windows receive, a pump with a watchdog, and X helpers (xdotool input,
// pixels read back from the screen).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "ui/Window.h"
#include "ui/gtk/GtkBackend.h"
#include "ui/gtk/GtkDesktop.h"

namespace kavex::test {

using namespace kavex::ui;

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Received>& ReceivedMessages() {
    static std::vector<Received> messages;
    return messages;
}

// Windows answer WM_NCHITTEST with the code set here (default processing otherwise)
// and paint their client area with the colour set here.
inline std::map<HWND, int32_t>& HitCodes() {
    static std::map<HWND, int32_t> codes;
    return codes;
}
inline std::map<HWND, uint32_t>& PaintColours() {
    static std::map<HWND, uint32_t> colours;
    return colours;
}

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST:
        if (auto it = HitCodes().find(hwnd); it != HitCodes().end()) return it->second;
        break;
    case WM_PAINT: {
        RECT area;
        Canvas* canvas = BeginPaint(hwnd, &area);
        RECT client;
        GetClientRect(hwnd, &client);
        if (canvas != nullptr) canvas->FillRect(client, PaintColours().count(hwnd) ? PaintColours()[hwnd] : 0xFFFFFF);
        EndPaint(hwnd);
        return 0;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_NCLBUTTONDOWN: case WM_HOTKEY: case WM_MOVE: case WM_SIZE:
        ReceivedMessages().push_back(Received{hwnd, message, wParam, lParam});
        break;
    default:
        // Callback messages of the program's own choosing (tray icons).
        if (message >= WM_APP) ReceivedMessages().push_back(Received{hwnd, message, wParam, lParam});
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr const char16_t* _TEST_CLASS = u"KavexDesktopTest";

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = CreateGtkBackend();
        ASSERT_NE(backend, nullptr) << "no X display: run through tests/desktop/run-under-xvfb.sh";
        SetWindowBackend(std::move(backend));
        RegisterClass(_TEST_CLASS, CS_DBLCLKS, &RecordingProc);
        ReceivedMessages().clear();
        HitCodes().clear();
        PaintColours().clear();
    }
    void TearDown() override {
        ResetWindowSystem();
        SetWindowBackend(nullptr);
        Pump(50);
    }

    // Runs the message pump until `done` holds or the time is up (the watchdog).
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (done && done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            WaitMessage(20);
        }
    }
    static void Pump(int ms) { PumpUntil(nullptr, ms); }

    static bool GotMessage(HWND hwnd, UINT message, WPARAM* wParam = nullptr) {
        for (const auto& m : ReceivedMessages())
            if (m.hwnd == hwnd && m.message == message) {
                if (wParam != nullptr) *wParam = m.wParam;
                return true;
            }
        return false;
    }

    static void Xdo(const std::string& arguments) {
        std::string command = "xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // 0xAARRGGBB of a window's pixel at window coordinates, read back from
    // its X window (the root window cannot show the pixels of a 32-bit
    // window without a compositor, so the window itself is asked).
    static uint32_t WindowPixel(HWND hwnd, int x, int y) {
        GtkWidget* window = gtk::GtkDesktop::Current()->NativeTopLevelOf(hwnd);
        GdkWindow* gdkWindow = window != nullptr ? gtk_widget_get_window(window) : nullptr;
        GdkPixbuf* pixbuf = gdkWindow != nullptr ? gdk_pixbuf_get_from_window(gdkWindow, x, y, 1, 1) : nullptr;
        if (pixbuf == nullptr) return 0xDEADBEEF;
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
        uint32_t alpha = gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : 0xFF;
        uint32_t argb = (alpha << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        g_object_unref(pixbuf);
        return argb;
    }

    // The outer rectangle of the window's X window, as the X server has it.
    static RECT NativeRect(HWND hwnd) {
        GtkWidget* window = gtk::GtkDesktop::Current()->NativeTopLevelOf(hwnd);
        GdkWindow* gdkWindow = window != nullptr ? gtk_widget_get_window(window) : nullptr;
        if (gdkWindow == nullptr) return RECT{};
        int x = 0, y = 0;
        gdk_window_get_origin(gdkWindow, &x, &y);
        return RECT{x, y, x + gdk_window_get_width(gdkWindow), y + gdk_window_get_height(gdkWindow)};
    }

    static HWND MakeWindow(uint32_t exStyle, uint32_t style, RECT r) {
        HWND hwnd = CreateWindowEx(exStyle, _TEST_CLASS, u"desktop test", style, r.left, r.top, r.Width(), r.Height(),
                                   nullptr);
        return hwnd;
    }
};

inline std::string PointArgs(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

} // namespace kavex::test
