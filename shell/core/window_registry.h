// The shell's open windows, one type: each window with the web view that fills it, in the
// order they opened; the one with keyboard focus now (the key window) and the order in which
// they last had it; the window whose frame is kept (the autosave owner); and each window's
// unmaximised frame as last asked for or reported. The controller owns the one registry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace tarvo {

class WindowRegistry {
  public:
    struct Frame {
        Rect normal;  // the unmaximised frame: what is kept and cascaded from
        bool maximised = false;
    };

    // A window just made: opened last, and focused most recently until the desktop says
    // otherwise. The window added while none is open owns the kept frame until it closes.
    void add(WindowId window, ViewId view, std::string title, Frame frame);
    // Forgets the window; its view, or nothing when it was not open.
    std::optional<ViewId> remove(WindowId window);

    bool contains(WindowId window) const { return find(window) != nullptr; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    std::optional<WindowId> windowOf(ViewId view) const;
    std::optional<ViewId> viewOf(WindowId window) const;
    // The open windows in the order they opened, with their titles: the list the windows
    // menu shows.
    std::vector<ListedWindow> ordered() const;
    // The window's title changed; false when it is not open or the title is the same.
    bool retitled(WindowId window, const std::string& title);

    // The desktop gave the window keyboard focus, or took it away.
    void focused(WindowId window);
    void unfocused(WindowId window);
    // The window with keyboard focus now, if one of the shell's has it.
    std::optional<WindowId> key() const { return key_; }
    // The window that had keyboard focus last (or opened last, when none has had it since).
    std::optional<WindowId> mostRecent() const;
    // Where a dialog that belongs to no window of its own goes: over the key window, else
    // over the window that opened last.
    std::optional<WindowId> dialogParent() const;

    std::optional<WindowId> autosaveOwner() const { return autosaveOwner_; }
    // The window's frame, to read or to update; null when it is not open.
    Frame* frame(WindowId window);
    // The top-left corners of every open window.
    std::vector<Point> corners() const;

  private:
    struct Entry {
        WindowId window;
        ViewId view;
        std::string title;
        Frame frame;
    };
    const Entry* find(WindowId window) const;

    std::vector<Entry> entries_;     // in the order they opened
    std::vector<WindowId> recency_;  // the most recently focused last
    std::optional<WindowId> key_;
    std::optional<WindowId> autosaveOwner_;
};

}  // namespace tarvo
