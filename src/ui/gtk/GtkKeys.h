// Key translation between GDK key values and the virtual keys of WinTypes.h.
#pragma once

#include <cstdint>

namespace kavex::ui::gtk {

// The virtual key of a GDK key value; 0 for keys the program has no name for.
uint32_t VirtualKeyFromKeyval(uint32_t keyval);
// The X11 key symbol producing a virtual key (for global grabs); 0 when none.
uint32_t KeysymFromVirtualKey(uint32_t virtualKey);
// MOD_* from a GDK modifier state.
uint32_t ModifiersFromState(uint32_t gdkState);

} // namespace kavex::ui::gtk
