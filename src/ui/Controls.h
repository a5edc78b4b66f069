// The built-in control classes, drawn by the program itself so that every
// backend shows them alike: "Button" (BS_AUTOCHECKBOX), "msctls_hotkey32"
// and "ComboBox" (CBS_DROPDOWNLIST). Registered on first window creation.
#pragma once

#include "ui/Window.h"

namespace kavex::ui {

void RegisterBuiltInClasses();

LRESULT CheckBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HotkeyBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The text a hot-key box shows for a value (low byte key, high byte HOTKEYF_ bits),
// e.g. "Ctrl + Shift + F12"; "None" for 0.
String HotkeyText(uint32_t value);

// Sends WM_COMMAND with the control's id and a notification code to its parent.
void NotifyParent(HWND control, uint32_t code);

// The font a control draws with.
SkinFont FontOf(const ControlFont& font);

} // namespace kavex::ui
