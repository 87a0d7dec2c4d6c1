/*
 * Keeps one line per window, made by the first offer and erased when its panel ends with nothing
 * waiting, so a missing line means that no panel is open.
 */
#include "save_queue.h"

#include <utility>

namespace tarvo {

std::optional<ExportFile> SaveQueue::offer(WindowId window, ExportFile file) {
    Line& line = lines_[window];
    if (!line.panelOpen) {
        line.panelOpen = true;
        return file;
    }
    // With three waiting, a fourth file is dropped here, and the caller gets the same empty answer
    // as for a queued one.
    if (line.waiting.size() < exportsWaitingPerWindow) line.waiting.push_back(std::move(file));
    return std::nullopt;
}

std::optional<ExportFile> SaveQueue::panelEnded(WindowId window) {
    const auto found = lines_.find(window);
    if (found == lines_.end()) return std::nullopt;
    Line& line = found->second;
    if (line.waiting.empty()) {
        lines_.erase(found);
        return std::nullopt;
    }
    ExportFile next = std::move(line.waiting.front());
    line.waiting.pop_front();
    line.panelOpen = true;
    return next;
}

void SaveQueue::forget(WindowId window) {
    lines_.erase(window);
}

std::size_t SaveQueue::waiting(WindowId window) const {
    const auto found = lines_.find(window);
    return found == lines_.end() ? 0 : found->second.waiting.size();
}

}  // namespace tarvo
