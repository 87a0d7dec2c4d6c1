// Whether the web process's sandbox can reach the display. The sandbox gets the display's
// socket file and nothing else of it: it has a network of its own, so neither an abstract
// socket nor a display over TCP can be reached from inside, and WebKit's web process stops at
// once (no page, no message) when it cannot open the display.
#pragma once

#include <optional>
#include <string>

namespace tarvo {

enum class DisplayKind { x11, wayland, other };

// The socket file the sandbox is given for the display the shell runs on: X11's for a local
// display (":N" or "unix:N", with or without a screen number) in /tmp/.X11-unix; Wayland's at
// the runtime folder joined with WAYLAND_DISPLAY ("wayland-0" when unset), or at that name
// when it is a path. Nothing when the sandbox would get none: a display on a host or over
// TCP, a Wayland name without a runtime folder, any other kind of display.
std::optional<std::string> sandboxDisplaySocket(DisplayKind kind,
                                                const std::optional<std::string>& display,
                                                const std::optional<std::string>& runtimeFolder);

}  // namespace tarvo
