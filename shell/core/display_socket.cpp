/*
 * Turns a display's kind and name into a socket path by text alone: no file is opened or looked
 * up, so a returned path need not exist. X11 names go through a parser that refuses whatever it
 * cannot read to the end. Wayland names are taken as they are, with the folder put in front unless
 * they are already paths.
 */
#include "display_socket.h"

#include <string_view>

namespace tarvo {
namespace {

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<std::string> x11Socket(std::string_view display) {
    // Dropping four characters, not five, keeps the colon, so "unix:0" goes on as ":0".
    if (display.substr(0, 5) == "unix:") display.remove_prefix(4);
    if (display.empty() || display.front() != ':') return std::nullopt;
    display.remove_prefix(1);
    const std::string_view number = display.substr(0, display.find('.'));
    if (!allDigits(number)) return std::nullopt;
    // The sizes differ only when a dot was found: ":0.1" passes and gives X0, while ":0." fails on
    // its empty screen number.
    if (number.size() < display.size() && !allDigits(display.substr(number.size() + 1)))
        return std::nullopt;
    return "/tmp/.X11-unix/X" + std::string(number);
}

}  // namespace

std::optional<std::string> sandboxDisplaySocket(DisplayKind kind,
                                                const std::optional<std::string>& display,
                                                const std::optional<std::string>& runtimeFolder) {
    switch (kind) {
        case DisplayKind::x11:
            if (!display) return std::nullopt;
            return x11Socket(*display);
        case DisplayKind::wayland: {
            const std::string name = display && !display->empty() ? *display : "wayland-0";
            if (name.front() == '/') return name;
            if (!runtimeFolder || runtimeFolder->empty()) return std::nullopt;
            return *runtimeFolder + "/" + name;
        }
        case DisplayKind::other:
            break;
    }
    return std::nullopt;
}

}  // namespace tarvo
