// A clean window system on a fresh headless desktop for each test, a
// recording window class and helpers shared by the window tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ui/MessageLoop.h"
#include "ui/Window.h"
#include "ui/headless/HeadlessBackend.h"

namespace kavex::ui::test {

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message that reaches a "Recorder" window, in order; the hooks may answer instead of the default.
inline std::vector<Recorded>& Log() {
    static std::vector<Recorded> log;
    return log;
}
using Hook = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, bool* handled);
inline Hook& CurrentHook() {
    static Hook hook = nullptr;
    return hook;
}

inline LRESULT RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back(Recorded{hwnd, message, wParam, lParam});
    if (CurrentHook() != nullptr) {
        bool handled = false;
        LRESULT result = CurrentHook()(hwnd, message, wParam, lParam, &handled);
        if (handled) return result;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWindowSystem();
        mDesktop = HeadlessBackend::Install();
        Log().clear();
        CurrentHook() = nullptr;
        RegisterClass(u"Recorder", CS_DBLCLKS, RecorderProc);
        RegisterClass(u"PlainRecorder", 0, RecorderProc);
    }
    void TearDown() override {
        CurrentHook() = nullptr;
        ResetWindowSystem();
        SetWindowBackend(nullptr);
    }

    // Drains the queue and fails the test when the watchdog had to stop it.
    DrainResult Drain() {
        DrainResult result = DrainMessages(20000, 3000);
        EXPECT_FALSE(result.watchdog) << "the message queue never emptied";
        return result;
    }

    HWND Popup(RECT r, uint32_t style = WS_POPUP | WS_VISIBLE, uint32_t exStyle = 0, const char16_t* cls = u"Recorder") {
        return CreateWindowEx(exStyle, cls, u"Test", style, r.left, r.top, r.Width(), r.Height(), nullptr);
    }

    std::vector<UINT> MessagesTo(HWND hwnd, std::initializer_list<UINT> only = {}) const {
        std::vector<UINT> out;
        for (const Recorded& r : Log())
            if (r.hwnd == hwnd && (only.size() == 0 || std::find(only.begin(), only.end(), r.message) != only.end()))
                out.push_back(r.message);
        return out;
    }
    size_t Count(HWND hwnd, UINT message) const { return MessagesTo(hwnd, {message}).size(); }
    const Recorded* Last(HWND hwnd, UINT message) const {
        for (auto it = Log().rbegin(); it != Log().rend(); ++it)
            if (it->hwnd == hwnd && it->message == message) return &*it;
        return nullptr;
    }

    HeadlessBackend* mDesktop = nullptr;
};

// Premultiplied-free colour compare: the RGB of an opaque pixel.
inline uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

} // namespace kavex::ui::test
