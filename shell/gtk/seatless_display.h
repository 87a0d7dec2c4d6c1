// A compositor with no seat (headless ones have no input devices at all).
#pragma once

namespace tarvo::gtk {

// GTK 3 looks for the seat's keyboard each time it asks for the keymap and asserts when there
// is no seat, though it then goes on with a keymap of its own: on such a display every start
// printed a dozen criticals that say nothing about the shell. Drops exactly that assertion's
// message and lets every other one through. Call before GTK opens the display.
void quietenSeatlessKeymapLookups();

}  // namespace tarvo::gtk
