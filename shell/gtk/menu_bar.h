// A window's GtkMenuBar built from the core's menu table, and the list of open windows that the
// windows menu carries below its own items.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform.h"

namespace tarvo::gtk {

struct BuiltMenuBar {
    GtkWidget* bar = nullptr;             // floating, like any new widget
    GtkMenuShell* windowsMenu = nullptr;  // the menu that lists the open windows, if any
};

// Every item runs onAction with its action; a key becomes Ctrl+key on accel (the window's
// accelerator group).
BuiltMenuBar buildMenuBar(const MenuBar& table, GtkAccelGroup* accel,
                          std::function<void(Action)> onAction);

// The table's keys alone, for a window without a menu bar of its own (the about panel): each
// key runs onAction with its item's action.
void addKeys(const MenuBar& table, GtkAccelGroup* accel, std::function<void(Action)> onAction);

// Replaces the list of open windows below the menu's own items; choosing one runs choose with
// its window.
void setWindowList(GtkMenuShell* windowsMenu, const std::vector<ListedWindow>& windows,
                   const std::function<void(WindowId)>& choose);

}  // namespace tarvo::gtk
