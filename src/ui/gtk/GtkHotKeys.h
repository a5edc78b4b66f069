// Global hot keys on X11: a passive grab of the key on the root window, made
// for every combination of the lock modifiers (Caps Lock, Num Lock) so the
// key works whatever their state, and a GDK event filter that turns the
// grabbed key press into WM_HOTKEY through InjectHotKey.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/WinTypes.h"

namespace kavex::ui::gtk {

class GtkHotKeys {
public:
    GtkHotKeys();
    ~GtkHotKeys();
    GtkHotKeys(const GtkHotKeys&) = delete;
    GtkHotKeys& operator=(const GtkHotKeys&) = delete;

    // False when the key has no key code here, the combination is taken
    // (by us or another program) or the id is already in use for the window.
    bool Register(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey);
    bool Unregister(HWND hwnd, int32_t id);
    void ForgetWindow(HWND hwnd);
    // From the event filter: the id of a grab matching the key press, or false.
    bool Match(uint32_t keycode, uint32_t state, int32_t* id) const;

private:
    struct Grab {
        HWND hwnd = nullptr;
        int32_t id = 0;
        uint32_t keycode = 0;
        uint32_t xModifiers = 0;
    };
    void Ungrab(const Grab& grab);

    std::vector<Grab> mGrabs;
    bool mFilterInstalled = false;
};

} // namespace kavex::ui::gtk
