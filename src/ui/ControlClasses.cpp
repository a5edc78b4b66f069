// Registration of the built-in control classes and what they share.
#include "ui/Controls.h"

namespace kavex::ui {

void RegisterBuiltInClasses() {
    // Registering again keeps the first registration, so this is cheap after the first call.
    RegisterClass(u"Button", CS_DBLCLKS, CheckBoxProc);
    RegisterClass(u"msctls_hotkey32", 0, HotkeyBoxProc);
    RegisterClass(u"ComboBox", CS_DBLCLKS, ComboBoxProc);
    RegisterClass(u"ComboLBox", 0, ComboListProc);
}

void NotifyParent(HWND control, uint32_t code) {
    HWND parent = GetParent(control);
    if (parent != nullptr) SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), LPARAM(control));
}

SkinFont FontOf(const ControlFont& font) {
    SkinFont skin;
    skin.face = font.face.IsEmpty() ? String(u"sans-serif") : font.face;
    skin.pixelSize = ControlFontPixels(font.height);
    return skin;
}

} // namespace kavex::ui
