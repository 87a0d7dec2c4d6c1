// What a window adds around its content on this desktop, measured or estimated, and panels
// kept within the screen by the core's size rule.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "platform.h"

namespace tarvo::gtk {

// The title bar and borders around a window's content: the window manager's frame on X11
// (in device pixels there, so smaller in logical ones at a higher scale), the toolkit's own
// title bar where it draws one. Measured on the window once it is on screen, else estimated.
Size decorations(GtkWindow* window);

// Keeps a panel no larger than the screen less its decorations, whatever size the toolkit
// or the panel's kept settings give it, each time that size is applied.
void keepOnScreen(GtkWindow* panel, const std::optional<Rect>& screen);

}  // namespace tarvo::gtk
