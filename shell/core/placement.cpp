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

Size fitted(Size size, Size minimum, const std::optional<Rect>& screen, Size chrome) {
    size.width = std::max(size.width, minimum.width);
    size.height = std::max(size.height, minimum.height);
    if (screen) {
        size.width = std::min(size.width, std::max(screen->size.width - chrome.width, 0.0));
        size.height = std::min(size.height, std::max(screen->size.height - chrome.height, 0.0));
    }
    return size;
}

Size outer(Size content, Size chrome) {
    return {content.width + chrome.width, content.height + chrome.height};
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

Point keptOnScreen(const Rect& frame, const Rect& screen) {
    return clamped(frame.origin, frame.size, screen);
}

Placement placeNewWindow(const PlacementInput& in) {
    Placement out;
    out.size = fitted(in.saved ? in.saved->size : in.size, in.minimum, in.screen, in.chrome);
    const Size whole = outer(out.size, in.chrome);
    if (!in.cascadeFrom) out.maximised = in.saved && in.saved->maximised;
    if (!in.canPosition) return out;

    if (in.cascadeFrom) {
        Point corner = nextCorner(in.cascadeFrom->origin, whole, in.screen);
        // Past every corner an open window holds; the steps are bounded, for a screen too
        // small to hold that many distinct corners.
        for (std::size_t step = 0; step <= in.taken.size() && taken(in.taken, corner); ++step)
            corner = nextCorner(corner, whole, in.screen);
        out.origin = corner;
    } else if (in.saved && in.saved->origin) {
        out.origin = in.saved->origin;
    } else if (in.screen) {
        out.origin = centred(whole, *in.screen);
    }
    if (out.origin && in.screen) out.origin = clamped(*out.origin, whole, *in.screen);
    return out;
}

}  // namespace tarvo
