// What the display tells about rendering, for the core's choice of renderer and processes,
// and the setting that carries the choice out before the web engine starts.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "rendering.h"
#include "toolkit_language.h"

namespace tarvo::gtk {

// Whether no GPU renders here; known before the toolkit opens the display.
bool softwareRendering();

// Read once at launch: whether a GPU can render here and whether windows are composited.
DisplayFacts readDisplayFacts(GdkDisplay* display);

// Tells the toolkit whether to set up GL; call before it opens the display. A choice the user
// made through the toolkit's own variable is left as made. Returns the user's own value of the
// variable if it set it, so that the programs the shell opens do not inherit it.
std::optional<EnvironmentEntry> applyToolkitGl(bool gl);

// Tells WebKit which renderer to use and whether to look for a GPU. Call before the web context
// is first asked for: WebKit reads these once, there and in every web process it starts. What
// the user chose through WebKit's own variables is left as chosen. Returns the user's own
// values of the variables it set, so that the programs the shell opens do not inherit them.
std::vector<EnvironmentEntry> applyRenderer(const RenderingPlan& plan);

}  // namespace tarvo::gtk
