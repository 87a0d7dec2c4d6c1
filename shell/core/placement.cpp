#include "placement.h"

#include <algorithm>
#include <cmath>

#include "window_rules.h"

namespace tarvo {
namespace {

// Two corners closer than this stand on the same spot for the user.
constexpr double sameSpot = 1;

bool onSameSpot(Point a, Point b) {
    return std::abs(a.x - b.x) < sameSpot && std::abs(a.y - b.y) < sameSpot;
}

bool taken(const std::vector<Point>& corners, Point corner) {
    return std::any_of(corners.begin(), corners.end(),
                       [corner](Point each) { return onSameSpot(each, corner); });
}

Size fitted(Size size, Size minimum, const std::optional<Rect>& screen) {
    size.width = std::max(size.width, minimum.width);
    size.height = std::max(size.height, minimum.height);
    if (screen) {
        size.width = std::min(size.width, screen->size.width);
        size.height = std::min(size.height, screen->size.height);
    }
    return size;
}

// The corner moved just far enough that the whole window lies on the screen.
Point clamped(Point corner, Size size, const Rect& screen) {
    const double right = screen.origin.x + screen.size.width - size.width;
    const double bottom = screen.origin.y + screen.size.height - size.height;
    return {std::clamp(corner.x, screen.origin.x, std::max(right, screen.origin.x)),
            std::clamp(corner.y, screen.origin.y, std::max(bottom, screen.origin.y))};
}

// One cascade step; a window that would leave the screen starts again at its left or top edge.
Point nextCorner(Point from, Size size, const std::optional<Rect>& screen) {
    Point next{from.x + cascadeOffset, from.y + cascadeOffset};
    if (!screen) return next;
    if (next.x + size.width > screen->origin.x + screen->size.width) next.x = screen->origin.x;
    if (next.y + size.height > screen->origin.y + screen->size.height) next.y = screen->origin.y;
    return next;
}

Point centred(Size size, const Rect& screen) {
    return {screen.origin.x + (screen.size.width - size.width) / 2,
            screen.origin.y + (screen.size.height - size.height) / 2};
}

}  // namespace

Placement placeNewWindow(const PlacementInput& in) {
    Placement out;
    out.size = fitted(in.saved ? in.saved->size : in.size, in.minimum, in.screen);
    if (!in.cascadeFrom) out.maximised = in.saved && in.saved->maximised;
    if (!in.canPosition) return out;

    if (in.cascadeFrom) {
        Point corner = nextCorner(in.cascadeFrom->origin, out.size, in.screen);
        // Past every corner an open window holds; the steps are bounded, for a screen too
        // small to hold that many distinct corners.
        for (std::size_t step = 0; step <= in.taken.size() && taken(in.taken, corner); ++step)
            corner = nextCorner(corner, out.size, in.screen);
        out.origin = corner;
    } else if (in.saved && in.saved->origin) {
        out.origin = in.saved->origin;
    } else if (in.screen) {
        out.origin = centred(out.size, *in.screen);
    }
    if (out.origin && in.screen) out.origin = clamped(*out.origin, out.size, *in.screen);
    return out;
}

}  // namespace tarvo
