// What the display's compositor lets a client do with its own windows.
#pragma once

#include <gdk/gdk.h>

namespace tarvo::gtk {

// Whether the compositor brings a client's window to the front on the client's request: X11
// window managers do; a Wayland compositor does when it offers an activation protocol
// (xdg-activation, or GTK's own shell protocol), which GTK then uses to present a window.
// Asked of the compositor once per display; the answer does not change while it runs.
bool compositorActivatesWindows(GdkDisplay* display);

}  // namespace tarvo::gtk
