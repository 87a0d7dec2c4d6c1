// What the display tells about rendering, for the core's choice of renderer and processes,
// and the setting that carries the choice out before the web engine starts.
#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "rendering.h"
#include "toolkit_language.h"

namespace tarvo::gtk {

// Read once at launch: whether a GPU can render here and whether windows are composited.
DisplayFacts readDisplayFacts(GdkDisplay* display);

// Tells WebKit which renderer to use. Call before the web context is first asked for: WebKit
// reads it once, there and in every web process it starts. A renderer the user chose through
// WebKit's own variable is left as chosen. Returns the user's own value of the variable it set,
// if it set one, so that the programs the shell opens do not inherit the choice.
std::optional<EnvironmentEntry> applyRenderer(const RenderingPlan& plan);

}  // namespace tarvo::gtk
