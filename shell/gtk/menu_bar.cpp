/*
 * Turns the core's menu table into GTK menus and Ctrl shortcuts, and keeps a replaceable list of
 * open windows at the end of one menu. A click and a shortcut end in the same callback: an item's
 * accelerator emits its "activate" signal, while addKeys, which has no items, hangs closures on
 * the accelerator group itself. The windowsMenu that buildMenuBar returns is what setWindowList
 * takes, and each call there first removes what the last one added.
 */
#include "menu_bar.h"

#include <memory>
#include <utility>

#include "guarded.h"

namespace tarvo::gtk {
namespace {

// Marks the items that setWindowList owns.
constexpr const char* kListedKey = "tarvo-window-list";

// The heap copy of run belongs to the signal's closure: the last lambda deletes it when the
// handler goes, which is when the item is destroyed at the latest.
void connectActivate(GtkWidget* item, std::function<void()> run) {
    auto* closure = new std::function<void()>(std::move(run));
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            guarded(*static_cast<std::function<void()>*>(data));  // else not carried out
        }),
        closure, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags(0));
}

}  // namespace

BuiltMenuBar buildMenuBar(const MenuBar& table, GtkAccelGroup* accel,
                          std::function<void(Action)> onAction) {
    BuiltMenuBar built;
    built.bar = gtk_menu_bar_new();
    // Each item's lambda holds a share of this one handler, so it outlives the call and goes with
    // the last closure.
    auto shared = std::make_shared<std::function<void(Action)>>(std::move(onAction));
    for (const Menu& menu : table) {
        GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
        GtkWidget* submenu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(submenu), accel);
        for (const MenuItem& entry : menu.items) {
            GtkWidget* item = gtk_menu_item_new_with_label(entry.title.c_str());
            if (entry.key != 0) {
                // A key of 'n' (110) gives keyval 110 and shows as Ctrl+N beside the title.
                gtk_widget_add_accelerator(item, "activate", accel,
                                           gdk_unicode_to_keyval(static_cast<guint32>(entry.key)),
                                           GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
            }
            const Action action = entry.action;
            connectActivate(item, [shared, action] { (*shared)(action); });
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), item);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
        gtk_menu_shell_append(GTK_MENU_SHELL(built.bar), top);
        if (menu.windowsMenu) built.windowsMenu = GTK_MENU_SHELL(submenu);
    }
    return built;
}

void addKeys(const MenuBar& table, GtkAccelGroup* accel, std::function<void(Action)> onAction) {
    auto shared = std::make_shared<std::function<void(Action)>>(std::move(onAction));
    for (const Menu& menu : table) {
        for (const MenuItem& entry : menu.items) {
            if (entry.key == 0) continue;
            auto* run =
                new std::function<void()>([shared, action = entry.action] { (*shared)(action); });
            // The closure starts floating and the accelerator group takes it over, so run lives
            // until the group drops the closure.
            GClosure* closure = g_cclosure_new(
                G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
                    guarded(*static_cast<std::function<void()>*>(data));
                    // TRUE marks the key as handled, so GTK does not pass it on to the focused
                    // widget.
                    return TRUE;
                }),
                run,
                [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); });
            gtk_accel_group_connect(accel, gdk_unicode_to_keyval(static_cast<guint32>(entry.key)),
                                    GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE, closure);
        }
    }
}

void setWindowList(GtkMenuShell* windowsMenu, const std::vector<ListedWindow>& windows,
                   const std::function<void(WindowId)>& choose) {
    // GTK returns a fresh list, so destroying a child does not disturb the walk; only the list
    // itself is freed afterwards.
    GList* children = gtk_container_get_children(GTK_CONTAINER(windowsMenu));
    for (GList* child = children; child; child = child->next) {
        if (g_object_get_data(G_OBJECT(child->data), kListedKey))
            gtk_widget_destroy(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    if (windows.empty()) return;
    // As the platform's own window list does, a separator sets the open windows apart.
    GtkWidget* separator = gtk_separator_menu_item_new();
    // The separator carries the mark too: two windows make three marked items, and the next call
    // removes all three.
    g_object_set_data(G_OBJECT(separator), kListedKey, GINT_TO_POINTER(1));
    gtk_menu_shell_append(windowsMenu, separator);
    for (const ListedWindow& window : windows) {
        GtkWidget* item = gtk_menu_item_new_with_label(window.title.c_str());
        g_object_set_data(G_OBJECT(item), kListedKey, GINT_TO_POINTER(1));
        // The id is copied because the item outlives the windows vector.
        const WindowId id = window.window;
        connectActivate(item, [choose, id] { choose(id); });
        gtk_menu_shell_append(windowsMenu, item);
    }
    gtk_widget_show_all(GTK_WIDGET(windowsMenu));
}

}  // namespace tarvo::gtk
