// The launcher's activation handed on. A launcher starts the shell with the right to bring a
// window forward: XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11. When a copy is
// already running, the toolkit passes the running copy only the startup id (GLib 2.74 drops
// the Wayland token), and without it a compositor such as mutter refuses to bring the running
// copy's windows forward. So the Wayland token is handed on as the startup id, which the
// running copy's toolkit then spends on its activation request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit_language.h"

namespace tarvo {

// What to change in the environment before the toolkit reads it. The token itself is taken
// out: programs the shell starts later must not spend it again.
std::vector<EnvironmentEntry> forwardedActivation(
    const std::function<std::optional<std::string>(const std::string&)>& lookup);

}  // namespace tarvo
