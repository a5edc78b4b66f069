#include "launcher/install/InstallPaths.h"

#include <algorithm>

#include "launcher/install/Housekeeping.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/Resources.h"
#include "platform/Shortcut.h"
#include "ui/Window.h"

namespace kavex {

namespace {

// The program's icon among the embedded pictures: a square icon when the
// skin carries one, else the title bar's logo.
constexpr const char16_t* _ICON_RESOURCES[] = {u"icon.png", u"logo.png"};

// Between two attempts of a retry loop with no message waiting.
constexpr uint32_t _RETRY_WAIT_MS = 10;

} // namespace

String installedCopyPath(const LauncherState& state) {
    const String folder = state.mDataFolder.IsEmpty() ? FileSystem::CurrentDirectory() : state.mDataFolder;
    return joinPath(folder, state.mFileName);
}

String programIconPath(const String& program) { return program + String(u".png"); }

bool writeProgramIcon(const String& program) {
    ByteBuffer picture;
    bool found = false;
    for (const char16_t* name : _ICON_RESOURCES) {
        if (LoadResource(String(name), picture)) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    const String path = programIconPath(program);
    ByteBuffer present;
    if (FileSystem::ReadFile(present, path) && present.Size() == picture.Size() &&
        std::equal(picture.Data(), picture.Data() + picture.Size(), present.Data())) {
        return true;
    }
    return FileSystem::WriteFile(picture.Data(), picture.Size(), path);
}

String shortcutFile(const String& folder, const String& name) {
    return Shortcut::DesktopFilePath(joinPath(folder, name + String(u".lnk")));
}

bool makeProgramFileRunnable(const String& path) {
    if (FileSystem::MakeRunnable(path)) return true;
    FileSystem::DeleteFile(path);
    return false;
}

void dispatchOneMessage() {
    ui::MSG message{};
    if (ui::PeekMessage(&message, nullptr, 0, 0, ui::PM_REMOVE)) {
        if (message.message == ui::WM_QUIT) {
            // The quit belongs to the pump that runs after start-up.
            ui::PostQuitMessage(int32_t(message.wParam));
            ui::WaitMessage(_RETRY_WAIT_MS);
            return;
        }
        ui::TranslateMessage(&message);
        ui::DispatchMessage(&message);
        return;
    }
    ui::WaitMessage(_RETRY_WAIT_MS);
}

} // namespace kavex
