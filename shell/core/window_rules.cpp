#include "window_rules.h"

#include <algorithm>

namespace tarvo {

Size contentSize(const std::optional<Rect>& visibleFrame) {
    const Size screen = visibleFrame ? visibleFrame->size : Size{1280, 800};
    return {std::min(screen.width * 0.95, 1620.0), std::min(screen.height * 0.91, 1020.0)};
}

Size withMenuBar(Size view, double menuBarHeight) {
    return {view.width, view.height + std::max(menuBarHeight, 0.0)};
}

Size minimumWindowSize(const std::optional<Rect>& visibleFrame, double menuBarHeight) {
    const Size fits = contentSize(visibleFrame);
    const Size wanted = withMenuBar(minimumContentSize, menuBarHeight);
    return {std::min(wanted.width, fits.width), std::min(wanted.height, fits.height)};
}

Size minimumSize(const std::optional<Rect>& visibleFrame) {
    const Size fits = contentSize(visibleFrame);
    return {std::min(minimumContentSize.width, fits.width),
            std::min(minimumContentSize.height, fits.height)};
}

RaiseWay raiseWay(bool desktopActivates, bool focused) {
    return desktopActivates || focused ? RaiseWay::present : RaiseWay::mapAfresh;
}

}  // namespace tarvo
