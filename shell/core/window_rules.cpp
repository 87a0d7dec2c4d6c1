/*
 * Works out window and panel sizes from the screen's usable rectangle and the chrome, and picks
 * how a window is raised. contentSize is the base: both minimum sizes are capped at four fifths of
 * what it allows. Nothing here keeps state.
 */
#include "window_rules.h"

#include <algorithm>

namespace tarvo {

namespace {

// The screen's size less the chrome, never negative.
Size room(const Rect& screen, Size chrome) {
    return {std::max(screen.size.width - chrome.width, 0.0),
            std::max(screen.size.height - chrome.height, 0.0)};
}

}  // namespace

Size contentSize(const std::optional<Rect>& visibleFrame, Size chrome) {
    const Size screen = visibleFrame ? visibleFrame->size : Size{1280, 800};
    Size size{std::min(screen.width * 0.95, 1620.0), std::min(screen.height * 0.91, 1020.0)};
    if (visibleFrame) {
        // On a 1000 × 700 screen with chrome 0 × 80, the shares give 950 × 637, the room is 1000 ×
        // 620, and the result is 950 × 620.
        const Size fits = room(*visibleFrame, chrome);
        size = {std::min(size.width, fits.width), std::min(size.height, fits.height)};
    }
    return size;
}

Size withMenuBar(Size view, double menuBarHeight) {
    return {view.width, view.height + std::max(menuBarHeight, 0.0)};
}

Size minimumWindowSize(const std::optional<Rect>& visibleFrame, double menuBarHeight, Size chrome) {
    const double bar = std::max(menuBarHeight, 0.0);
    // The bar counts as chrome while the view is sized and is then added back. For 800 × 600 and a
    // bar of 30, the inside is 760 × 576, so the minimum is 608 × 460.8.
    const Size fits =
        withMenuBar(contentSize(visibleFrame, {chrome.width, chrome.height + bar}), bar);
    const Size wanted = withMenuBar(minimumContentSize, bar);
    return {std::min(wanted.width, fits.width * 0.8), std::min(wanted.height, fits.height * 0.8)};
}

Size minimumSize(const std::optional<Rect>& visibleFrame, Size chrome) {
    const Size fits = contentSize(visibleFrame, chrome);
    return {std::min(minimumContentSize.width, fits.width * 0.8),
            std::min(minimumContentSize.height, fits.height * 0.8)};
}

Size panelSize(Size wanted, Size smallest, const std::optional<Rect>& visibleFrame, Size chrome) {
    if (!visibleFrame) return wanted;
    const Size fits = room(*visibleFrame, chrome);
    // The smallest size is applied last and so beats the screen: 900 wanted, 500 of room and 600
    // smallest give 600.
    return {std::max(std::min(wanted.width, fits.width), smallest.width),
            std::max(std::min(wanted.height, fits.height), smallest.height)};
}

RaiseWay raiseWay(bool desktopActivates, bool focused) {
    return desktopActivates || focused ? RaiseWay::present : RaiseWay::mapAfresh;
}

}  // namespace tarvo
