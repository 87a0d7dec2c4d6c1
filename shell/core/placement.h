// Where a new window goes: the kept frame restored on the visible screen, or the window
// centred, or cascaded from the most recently focused window, always distinct from the open
// windows and on the screen.
#pragma once

#include <optional>
#include <vector>

#include "platform.h"

namespace tarvo {

struct PlacementInput {
    std::optional<Rect> screen;  // the visible screen; absent: nothing is clamped or centred
    bool canPosition = true;     // whether window positions can be set at all
    Size size;                   // the size of a new window with nothing kept
    Size minimum;                // the smallest size the window may have
    std::optional<Placement> saved;
    // The unmaximised frame of the most recently focused open window, when there is one.
    std::optional<Rect> cascadeFrom;
    std::vector<Point> taken;  // the top-left corners of the open windows
    // What the window adds around its content (menu bar, title bar, borders): the whole
    // window, not only its content, is centred and kept on the screen.
    Size chrome{};
};

// The placement of a new window. Its size is the kept one (else the given one), no smaller
// than the minimum and no larger than the screen less the chrome. With a window to cascade from it
// goes one offset right of and below that window's corner (back to the screen's edge when it would
// leave the screen, further on while another open window has that corner) and is not
// maximised; otherwise it takes the kept corner and maximised state, or is centred. Where
// positions cannot be set only the size and the kept maximised state are given.
Placement placeNewWindow(const PlacementInput& in);

// The top-left corner that puts the whole frame on the screen, moved no further than needed:
// a frame larger than the screen keeps the screen's top and left edges.
Point keptOnScreen(const Rect& frame, const Rect& screen);

}  // namespace tarvo
