// Cursors, message boxes, hot keys, the tray icon, the native menu and
// native ids: state the core keeps for delivering messages, mirrored to the backend.
#include <algorithm>
#include <cmath>

#include "common/Log.h"
#include "ui/WindowInternal.h"

namespace kavex::ui {

using namespace detail;

void SetCursor(int32_t cursorId) {
    // Without a backend the cursor request is dropped.
    if (IWindowBackend* backend = Backend()) backend->SetNativeCursor(cursorId);
}

int32_t MessageBox(HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    IWindowBackend* backend = Backend();
    // A null text or caption becomes an empty string.
    String shownText = text != nullptr ? String(text) : String();
    String shownCaption = caption != nullptr ? String(caption) : String();
    if (backend == nullptr) {
        // Without a display nobody can answer: the safe answer is the negative one.
        Failure(u"[MC] Message box without a window system: %ls", shownText.Text());
        // The low four bits select the button set. MB_YESNO answers IDNO, MB_OKCANCEL answers
        // IDCANCEL, and any other set answers IDOK.
        return (type & 0xF) == MB_YESNO ? IDNO : ((type & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK);
    }
    // An owner the core does not know reaches the backend as null.
    return backend->MessageBox(Lookup(owner) != nullptr ? owner : nullptr, shownText, shownCaption, type);
}

double ControlFontPixels(int32_t height) {
    // A height of 0 means the default of 12 pixels. The sign is dropped, so -16 and 16 both give
    // 16.
    if (height == 0) return 12;
    return std::abs(double(height));
}

bool RegisterHotKey(HWND hwnd, int32_t id, uint32_t modifiers, uint32_t virtualKey) {
    WindowRecord* w = Lookup(hwnd);
    // The window must be known, and the key must lie between 1 and 0xFF.
    if (w == nullptr || virtualKey == 0 || virtualKey > 0xFF) return false;
    WindowSystem& s = System();
    for (const HotKeyRecord& hk : s.hotKeys)
        if ((hk.window == w && hk.id == id) || (hk.modifiers == modifiers && hk.virtualKey == virtualKey)) return false;
    // The backend is asked before anything is recorded, so a refusal leaves no record. Without a
    // backend, the core record alone counts.
    if (Backend() != nullptr && !Backend()->RegisterHotKey(hwnd, id, modifiers, virtualKey)) return false;
    s.hotKeys.push_back(HotKeyRecord{w, id, modifiers, virtualKey});
    return true;
}

bool UnregisterHotKey(HWND hwnd, int32_t id) {
    WindowRecord* w = Lookup(hwnd);
    WindowSystem& s = System();
    auto it = std::find_if(s.hotKeys.begin(), s.hotKeys.end(),
                           [w, id](const HotKeyRecord& hk) { return hk.window == w && hk.id == id; });
    // The record is erased before the backend is told, and the backend's result is ignored.
    if (w == nullptr || it == s.hotKeys.end()) return false;
    s.hotKeys.erase(it);
    if (Backend() != nullptr) Backend()->UnregisterHotKey(hwnd, id);
    return true;
}

bool AddTrayIcon(const TrayIcon& icon) {
    if (Lookup(icon.hwnd) == nullptr) return false;
    WindowSystem& s = System();
    for (const TrayIcon& existing : s.trayIcons)
        if (existing.hwnd == icon.hwnd && existing.id == icon.id) return false;
    if (Backend() != nullptr && !Backend()->SetTrayIcon(icon, true)) return false;
    s.trayIcons.push_back(icon);
    return true;
}

bool IsTrayIconShown(HWND hwnd, uint32_t id) {
    WindowSystem& s = System();
    bool added = std::any_of(s.trayIcons.begin(), s.trayIcons.end(),
                             [&](const TrayIcon& icon) { return icon.hwnd == hwnd && icon.id == id; });
    // The icon must be in the core's list and also confirmed by the backend. With no backend, the
    // list alone answers.
    return added && (Backend() == nullptr || Backend()->TrayIconShown(hwnd, id));
}

bool ModifyTrayIcon(const TrayIcon& icon) {
    WindowSystem& s = System();
    for (TrayIcon& existing : s.trayIcons) {
        if (existing.hwnd != icon.hwnd || existing.id != icon.id) continue;
        // The backend updates an existing icon because add is false. On a refusal, the core keeps
        // the old values.
        if (Backend() != nullptr && !Backend()->SetTrayIcon(icon, false)) return false;
        existing = icon;
        return true;
    }
    return false;
}

bool RemoveTrayIcon(HWND hwnd, uint32_t id) {
    WindowSystem& s = System();
    auto it = std::find_if(s.trayIcons.begin(), s.trayIcons.end(),
                           [hwnd, id](const TrayIcon& icon) { return icon.hwnd == hwnd && icon.id == id; });
    // The window is not looked up here, so icons of a window the core no longer knows can still be
    // removed.
    if (it == s.trayIcons.end()) return false;
    s.trayIcons.erase(it);
    if (Backend() != nullptr) Backend()->RemoveTrayIcon(hwnd, id);
    return true;
}

bool SetNativeMenu(HWND hwnd, const std::vector<NativeMenuItem>& items) {
    WindowRecord* w = Lookup(hwnd);
    // Only a window without a parent takes a menu.
    if (w == nullptr || w->parent != nullptr) return false;
    if (Backend() != nullptr && !Backend()->SetNativeMenu(hwnd, &items)) return false;
    // The frame is recomputed only when the first menu appears. Replacing the items later leaves
    // the frame as it is.
    if (!w->hasMenu) {
        w->hasMenu = true;
        // The menu bar takes its band of the non-client area, as a classic menu does.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return true;
}

bool RemoveNativeMenu(HWND hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (w == nullptr || !w->hasMenu) return false;
    if (Backend() != nullptr) Backend()->SetNativeMenu(hwnd, nullptr);
    w->hasMenu = false;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

uint64_t GetNativeWindowId(HWND hwnd) {
    // Returns 0 for an unknown window or when no backend is installed.
    if (Lookup(hwnd) == nullptr || Backend() == nullptr) return 0;
    return Backend()->NativeWindowId(hwnd);
}

void SetNativeAreaDrawn(HWND hwnd, bool drawn) {
    if (Lookup(hwnd) != nullptr && Backend() != nullptr) Backend()->SetNativeAreaDrawn(hwnd, drawn);
}

} // namespace kavex::ui
