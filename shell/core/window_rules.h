// Rules every shell window follows: its first size, its smallest size, its first title, the
// name its frame is kept under, and how it is brought back to the front.
#pragma once

#include <optional>

#include "platform.h"

namespace tarvo {

inline constexpr Size minimumContentSize{840, 560};
inline constexpr const char* defaultWindowTitle = "Tarvo Markets · 公开版";
// Only the window made while no other is open saves its frame under this name; every window
// starts from the frame saved there.
inline constexpr const char* savedFrameName = "TarvodeskMain";
// How far a later window's top-left corner lies right of and below the one it cascades from.
inline constexpr double cascadeOffset = 22;

// The content size of a new window from the main screen's usable rectangle (1280 × 800 when
// there is no screen): 95 % of its width up to 1620, 91 % of its height up to 1020, unrounded;
// and never more than the screen less what the window adds around its web view (the menu bar
// above it, and the title bar and borders of the desktop), so the whole window fits the screen.
Size contentSize(const std::optional<Rect>& visibleFrame, Size chrome = {});

// A window's inside for a web view of the given size below a menu bar of the given height.
Size withMenuBar(Size view, double menuBarHeight);

// The smallest size a window's inside may be given on that screen: the smallest content size
// (minimumSize) below the menu bar, but never more than four fifths of a new window's inside
// there (with chrome, the desktop's title bar and borders, left room for), so that on a small
// screen the window still fits and can always be made smaller.
Size minimumWindowSize(const std::optional<Rect>& visibleFrame, double menuBarHeight,
                       Size chrome = {});

// The smallest content size a window may be given on that screen: 840 × 560, but never more
// than four fifths of the new window's own size (above), so a window fits its screen and can
// always be made smaller.
Size minimumSize(const std::optional<Rect>& visibleFrame, Size chrome = {});

// The size of a panel (a file chooser, the save panel) that asks for the given size: no
// larger than the screen less the panel's chrome (title bar and borders), and never below
// the panel's own smallest size (the toolkit keeps that anyway).
Size panelSize(Size wanted, Size smallest, const std::optional<Rect>& visibleFrame, Size chrome);

// How an open window is brought to the front (from the window list, or by a second launch).
enum class RaiseWay {
    present,    // asked for: the desktop brings it forward, restored when minimised
    mapAfresh,  // taken off the screen and shown again, then asked for
};

// Where the desktop brings windows forward on request, a window is presented. Where it does
// not (a Wayland compositor without an activation protocol), only a newly shown window comes
// to the front, and a minimised one cannot be restored at all: a window without keyboard
// focus, minimised or behind another, is shown afresh; the focused one is already in front.
RaiseWay raiseWay(bool desktopActivates, bool focused);

}  // namespace tarvo
