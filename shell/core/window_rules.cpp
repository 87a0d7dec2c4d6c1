#include "window_rules.h"

#include <algorithm>

namespace tarvo {

Size contentSize(const std::optional<Rect>& visibleFrame) {
    const Size screen = visibleFrame ? visibleFrame->size : Size{1280, 800};
    return {std::min(screen.width * 0.95, 1620.0), std::min(screen.height * 0.91, 1020.0)};
}

Point cascadedFrom(Point focusedTopLeft) {
    return {focusedTopLeft.x + cascadeOffset, focusedTopLeft.y + cascadeOffset};
}

}  // namespace tarvo
