/*
 * Keeps two lists of the same windows, entries_ in opening order and recency_ in focus order. add
 * puts a window in both and remove takes it out of both, so neither names a closed window. key_
 * and autosaveOwner_ are cleared when the window they name is removed. Lookups scan entries_ and
 * report an unknown id as absent, null or false.
 */
#include "window_registry.h"

#include <algorithm>
#include <utility>

namespace tarvo {

void WindowRegistry::add(WindowId window, ViewId view, std::string title, Frame frame) {
    if (contains(window)) return;
    // Tested before the push below. When the owner closes while others stay open, nobody owns the
    // frame until the registry has emptied and another window is added.
    if (entries_.empty()) autosaveOwner_ = window;
    entries_.push_back({window, view, std::move(title), frame});
    recency_.push_back(window);
}

std::optional<ViewId> WindowRegistry::remove(WindowId window) {
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [window](const Entry& e) { return e.window == window; });
    if (entry == entries_.end()) return std::nullopt;
    // Copied first, because erase invalidates the iterator.
    const ViewId view = entry->view;
    entries_.erase(entry);
    recency_.erase(std::remove(recency_.begin(), recency_.end(), window), recency_.end());
    if (key_ == window) key_.reset();
    if (autosaveOwner_ == window) autosaveOwner_.reset();
    return view;
}

const WindowRegistry::Entry* WindowRegistry::find(WindowId window) const {
    for (const Entry& entry : entries_)
        if (entry.window == window) return &entry;
    return nullptr;
}

std::optional<WindowId> WindowRegistry::windowOf(ViewId view) const {
    for (const Entry& entry : entries_)
        if (entry.view == view) return entry.window;
    return std::nullopt;
}

std::optional<ViewId> WindowRegistry::viewOf(WindowId window) const {
    const Entry* entry = find(window);
    if (!entry) return std::nullopt;
    return entry->view;
}

std::vector<ListedWindow> WindowRegistry::ordered() const {
    std::vector<ListedWindow> out;
    for (const Entry& entry : entries_) out.push_back({entry.window, entry.title});
    return out;
}

bool WindowRegistry::retitled(WindowId window, const std::string& title) {
    for (Entry& entry : entries_) {
        if (entry.window != window) continue;
        if (entry.title == title) return false;
        entry.title = title;
        return true;
    }
    return false;
}

void WindowRegistry::focused(WindowId window) {
    if (!contains(window)) return;
    key_ = window;
    // Erasing before the push keeps each window listed once: focusing 1 in {1, 2, 3} gives {2, 3,
    // 1}.
    recency_.erase(std::remove(recency_.begin(), recency_.end(), window), recency_.end());
    recency_.push_back(window);
}

void WindowRegistry::unfocused(WindowId window) {
    // A late report is harmless: if B gained focus before A's loss arrives, key_ stays B.
    if (key_ == window) key_.reset();
}

std::optional<WindowId> WindowRegistry::mostRecent() const {
    if (recency_.empty()) return std::nullopt;
    return recency_.back();
}

std::optional<WindowId> WindowRegistry::dialogParent() const {
    if (key_) return key_;
    if (entries_.empty()) return std::nullopt;
    return entries_.back().window;
}

// The pointer leads into entries_, so use it before the next add or remove, which may move or
// destroy the entry.
WindowRegistry::Frame* WindowRegistry::frame(WindowId window) {
    for (Entry& entry : entries_)
        if (entry.window == window) return &entry.frame;
    return nullptr;
}

std::vector<Point> WindowRegistry::corners() const {
    std::vector<Point> out;
    for (const Entry& entry : entries_) out.push_back(entry.frame.normal.origin);
    return out;
}

}  // namespace tarvo
