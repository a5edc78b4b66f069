// Key translation (see GtkKeys.h).
#include "ui/gtk/GtkKeys.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>

#include "ui/WinTypes.h"

namespace kavex::ui::gtk {

namespace {

// One row of the translation table: a GDK key value and the virtual key it stands for.
struct KeyPair {
    uint32_t keyval;
    uint32_t virtualKey;
};

// Keys whose virtual key is not simply their letter, digit or function number.
// The first entry for a virtual key is the one a global grab uses.
constexpr KeyPair _KEYS[] = {
    {GDK_KEY_BackSpace, VK_BACK}, {GDK_KEY_Tab, VK_TAB}, {GDK_KEY_ISO_Left_Tab, VK_TAB},
    {GDK_KEY_Return, VK_RETURN}, {GDK_KEY_KP_Enter, VK_RETURN}, {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT}, {GDK_KEY_Control_L, VK_CONTROL}, {GDK_KEY_Control_R, VK_CONTROL},
    {GDK_KEY_Alt_L, VK_MENU}, {GDK_KEY_Alt_R, VK_MENU}, {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_space, VK_SPACE}, {GDK_KEY_Page_Up, VK_PRIOR}, {GDK_KEY_KP_Page_Up, VK_PRIOR},
    {GDK_KEY_Page_Down, VK_NEXT}, {GDK_KEY_KP_Page_Down, VK_NEXT}, {GDK_KEY_End, VK_END},
    {GDK_KEY_KP_End, VK_END}, {GDK_KEY_Home, VK_HOME}, {GDK_KEY_KP_Home, VK_HOME},
    {GDK_KEY_Left, VK_LEFT}, {GDK_KEY_KP_Left, VK_LEFT}, {GDK_KEY_Up, VK_UP}, {GDK_KEY_KP_Up, VK_UP},
    {GDK_KEY_Right, VK_RIGHT}, {GDK_KEY_KP_Right, VK_RIGHT}, {GDK_KEY_Down, VK_DOWN},
    {GDK_KEY_KP_Down, VK_DOWN}, {GDK_KEY_Insert, VK_INSERT}, {GDK_KEY_KP_Insert, VK_INSERT},
    {GDK_KEY_Delete, VK_DELETE}, {GDK_KEY_KP_Delete, VK_DELETE},
    // The remaining keys use the classic numbers that WinTypes.h does not name.
    {GDK_KEY_Pause, 0x13}, {GDK_KEY_Caps_Lock, 0x14}, {GDK_KEY_Print, 0x2C},
    {GDK_KEY_Super_L, 0x5B}, {GDK_KEY_Super_R, 0x5C}, {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A}, {GDK_KEY_KP_Add, 0x6B}, {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E}, {GDK_KEY_KP_Divide, 0x6F}, {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91}, {GDK_KEY_semicolon, 0xBA}, {GDK_KEY_colon, 0xBA},
    {GDK_KEY_equal, 0xBB}, {GDK_KEY_plus, 0xBB}, {GDK_KEY_comma, 0xBC}, {GDK_KEY_less, 0xBC},
    {GDK_KEY_minus, 0xBD}, {GDK_KEY_underscore, 0xBD}, {GDK_KEY_period, 0xBE}, {GDK_KEY_greater, 0xBE},
    {GDK_KEY_slash, 0xBF}, {GDK_KEY_question, 0xBF}, {GDK_KEY_grave, 0xC0}, {GDK_KEY_asciitilde, 0xC0},
    {GDK_KEY_bracketleft, 0xDB}, {GDK_KEY_braceleft, 0xDB}, {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bar, 0xDC}, {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_braceright, 0xDD},
    {GDK_KEY_apostrophe, 0xDE}, {GDK_KEY_quotedbl, 0xDE},
};

// Shifted digits map back to their digit key, as the keyboard has them.
constexpr uint32_t _SHIFTED_DIGITS[10] = {
    GDK_KEY_parenright, GDK_KEY_exclam, GDK_KEY_at, GDK_KEY_numbersign, GDK_KEY_dollar,
    GDK_KEY_percent, GDK_KEY_asciicircum, GDK_KEY_ampersand, GDK_KEY_asterisk, GDK_KEY_parenleft,
};

} // namespace

// The fixed ranges are tried first, then the shifted digits, then the table. Lower- and upper-case
// letters give the same letter, so GDK_KEY_q and GDK_KEY_Q both give 'Q'.
uint32_t VirtualKeyFromKeyval(uint32_t keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    // Keypad digits map to 0x60 to 0x69; for example GDK_KEY_KP_3 gives 0x63.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
    // Function keys map in order; for example GDK_KEY_F5 gives VK_F1 + 4.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + (keyval - GDK_KEY_F1);
    // The index is the digit, so GDK_KEY_exclam at index 1 gives '1' and GDK_KEY_parenright at
    // index 0 gives '0'.
    for (uint32_t i = 0; i < 10; ++i)
        if (keyval == _SHIFTED_DIGITS[i]) return '0' + i;
    // Each key value appears at most once in the table, so the first hit is the only one.
    for (const KeyPair& pair : _KEYS)
        if (pair.keyval == keyval) return pair.virtualKey;
    // Key values outside every range and the table, such as dead keys, give 0.
    return 0;
}

// GDK key values use the X keysym numbering, so the result can go straight to XKeysymToKeycode.
// Letters give the lower-case keysym, so 'A' gives GDK_KEY_a.
uint32_t KeysymFromVirtualKey(uint32_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return GDK_KEY_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9') return GDK_KEY_0 + (virtualKey - '0');
    // 0x60 to 0x69 return to the keypad digits, the reverse of VirtualKeyFromKeyval.
    if (virtualKey >= 0x60 && virtualKey <= 0x69) return GDK_KEY_KP_0 + (virtualKey - 0x60);
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24) return GDK_KEY_F1 + (virtualKey - VK_F1);
    // The first row with the virtual key wins. So VK_TAB gives GDK_KEY_Tab rather than
    // ISO_Left_Tab, VK_RETURN gives Return rather than KP_Enter, and 0xBA gives semicolon. The
    // shifted-digit list is never consulted here.
    for (const KeyPair& pair : _KEYS)
        if (pair.virtualKey == virtualKey) return pair.keyval;
    return 0;
}

// Either the Super or the Mod4 bit sets MOD_WIN; lock bits and all other state bits are dropped.
uint32_t ModifiersFromState(uint32_t gdkState) {
    uint32_t modifiers = 0;
    if (gdkState & GDK_SHIFT_MASK) modifiers |= MOD_SHIFT;
    if (gdkState & GDK_CONTROL_MASK) modifiers |= MOD_CONTROL;
    if (gdkState & GDK_MOD1_MASK) modifiers |= MOD_ALT;
    if (gdkState & (GDK_SUPER_MASK | GDK_MOD4_MASK)) modifiers |= MOD_WIN;
    return modifiers;
}

} // namespace kavex::ui::gtk
