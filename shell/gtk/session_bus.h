// Whether the shell can find another copy of itself: only over a session bus that is already
// there.
#pragma once

namespace tarvo::gtk {

// True when a session bus is there to find (its address is in the environment, or the user's
// runtime folder holds its socket). Otherwise points GLib, and the web engine's processes
// after it, at no bus at all, so that nothing starts a bus for the shell (D-Bus's X11
// autolaunch would leave one running for the display), and returns false.
bool preventBusAutolaunch();

}  // namespace tarvo::gtk
