#include "launcher/runloop/MainWindowSetup.h"

#include <memory>

#include "launcher/windows/BossKey.h"
#include "launcher/windows/MenuBar.h"
#include "launcher/windows/TrayIcon.h"
#include "platform/Resources.h"
#include "ui/Window.h"

namespace kavex {

using namespace ui;

namespace {

// The program's icon among the embedded pictures, in order of preference
// (the same choice as the icon file written beside the installed copy).
constexpr const char16_t* _PROGRAM_ICON_RESOURCES[] = {u"icon.png", u"logo.png"};

} // namespace

const ui::Image* programIcon() {
    static const std::unique_ptr<ui::Image> icon = [] {
        ByteBuffer bytes;
        for (const char16_t* name : _PROGRAM_ICON_RESOURCES) {
            if (LoadResource(String(name), bytes)) return ui::Image::FromBytes(bytes.Data(), bytes.Size());
        }
        return std::unique_ptr<ui::Image>();
    }();
    return icon.get();
}

void setProgramIcon(HWND window) {
    const ui::Image* icon = programIcon();
    if (window == nullptr || icon == nullptr) return;
    SendMessage(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

bool mainWindowCreated(LauncherState& state) {
    MainWindow& main = state.mMainWindow;
    setProgramIcon(main.mHwnd);
    buildNativeMenu(main);
    addTrayIcon(main.mHwnd, state.WebSettings().mTitle);
    if (state.mBossKeyEnabled) registerBossHotkey(main.mHwnd, uint32_t(state.mBossKey));
    return true;
}

} // namespace kavex
