// Creating the widgets of a frame window and reaching them afterwards.
//
// Every creation names the frame by its id (last argument) and does nothing
// when the id is above 6 or the slot is empty. Picture names are embedded
// resources; a name without a decodable picture leaves that look empty and
// the widget still exists.
#pragma once

#include <cstdint>

#include "common/String.h"
#include "ui/WinTypes.h"

namespace kavex {

class ScriptObject;

// The control texts and classes of the built-in child controls.
inline constexpr const char16_t* _CHECKBOX_CLASS = u"Button";
inline constexpr const char16_t* _CHECKBOX_TEXT = u"KAVEXCHECKBOX";
inline constexpr const char16_t* _HOTKEYBOX_CLASS = u"msctls_hotkey32";
inline constexpr const char16_t* _HOTKEYBOX_TEXT = u"KAVEXHOTKEYBOX";
inline constexpr const char16_t* _COMBOBOX_CLASS = u"ComboBox";
inline constexpr const char16_t* _COMBOBOX_TEXT = u"KAVEXCOMBOBOX";

bool addCloseButton(int32_t x, int32_t y, int32_t width, int32_t height, const String& up, const String& hover,
                    const String& pressed, int32_t frameId);
bool addMinimizeButton(int32_t x, int32_t y, int32_t width, int32_t height, const String& up, const String& hover,
                       const String& pressed, int32_t frameId);
// The button takes a native reference on `scriptButton` for as long as it
// exists (released when the frame is destroyed). False, and no reference
// taken, when the frame does not exist.
bool addUserButton(int32_t x, int32_t y, int32_t width, int32_t height, const String& up, const String& hover,
                   const String& pressed, int32_t cursor, ScriptObject* scriptButton, int32_t frameId);
bool addLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& text, const String& font,
              uint32_t color, int32_t size, int32_t align, int32_t frameId);
bool addProgressBar(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& font,
                    uint32_t color, int32_t size, int32_t align, const String& imageDone, const String& imageRest,
                    int32_t frameId);
// `checked` is the launcher's boss-key-enabled flag.
bool addCheckBox(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool checked, int32_t frameId);
// `value` is the launcher's boss hot key (virtual key low byte, HOTKEYF_ modifiers high byte).
bool addHotkeyBox(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& font,
                  uint32_t color1, int32_t size, uint32_t color2, uint32_t value, int32_t frameId);
bool addComboBox(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& font,
                 uint32_t color1, int32_t size, uint32_t color2, int32_t frameId);

// The first label with that id gets the text; it shows at the next repaint.
bool setLabelText(int32_t frameId, int32_t id, const String& text);
// The first check box with id 0; false when there is none.
bool setCheckBox(int32_t frameId, bool checked);
bool isChecked(int32_t frameId, int32_t id);
// The first hot-key box with id 0; false when there is none.
bool setHotkey(int32_t frameId, uint32_t value);
// 0 when there is no such hot-key box.
uint32_t getHotkey(int32_t frameId, int32_t id);
// Null when there is no such combo box.
ui::HWND comboBoxControl(int32_t frameId, int32_t id);
// The first progress bar with id 0 gets the value and is drawn at once.
bool setProgress(int32_t frameId, float value);

} // namespace kavex
