// Exports waiting for a window's save panel. A window shows one save panel at a time; later
// exports wait their turn, and only a few may wait (each may hold up to 30 MB), so a page that
// posts in a loop cannot fill the memory or the screen.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>

#include "export_file.h"
#include "platform.h"

namespace tarvo {

inline constexpr std::size_t exportsWaitingPerWindow = 3;

class SaveQueue {
  public:
    // The file back when no panel is open for the window: show one for it now (its panel counts
    // as open from now on). Otherwise it waits for the open panel to end or, when as many wait
    // as may, it is dropped silently.
    std::optional<ExportFile> offer(WindowId window, ExportFile file);
    // The window's panel ended: the next file to show a panel for, if one waits (its panel
    // counts as open from now on).
    std::optional<ExportFile> panelEnded(WindowId window);
    // The window closed: what waited for it is dropped.
    void forget(WindowId window);
    std::size_t waiting(WindowId window) const;

  private:
    struct Line {
        bool panelOpen = false;
        std::deque<ExportFile> waiting;
    };
    std::map<WindowId, Line> lines_;
};

}  // namespace tarvo
