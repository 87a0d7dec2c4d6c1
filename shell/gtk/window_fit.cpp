#include "window_fit.h"

#include <gdk/gdkwayland.h>

#include <algorithm>

#include "guarded.h"
#include "placement.h"
#include "window_rules.h"

namespace tarvo::gtk {
namespace {

// A window manager's title bar and borders, in device pixels, before they can be read: about
// what the common ones draw, a little more rather than less.
constexpr double kFrameTitle = 40;
constexpr double kFrameBorders = 8;

// Where the toolkit draws the title bar itself (client-side decorations), its window also
// holds the shadow around it, and some compositors (weston) place the whole of it on screen:
// a window is then as much larger than its content as its allocation is larger than its size.
// Before it is laid out, about what GTK's default theme draws.
constexpr double kOwnWidth = 56;
constexpr double kOwnHeight = 96;

std::optional<Size> ownDecorations(GtkWindow* window) {
    if (!gtk_widget_get_realized(GTK_WIDGET(window))) return std::nullopt;
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    const int allocatedWidth = gtk_widget_get_allocated_width(GTK_WIDGET(window));
    const int allocatedHeight = gtk_widget_get_allocated_height(GTK_WIDGET(window));
    if (allocatedWidth <= width || allocatedHeight <= height) return std::nullopt;
    return Size{double(allocatedWidth - width), double(allocatedHeight - height)};
}

bool drawsOwnTitleBar(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    return display && GDK_IS_WAYLAND_DISPLAY(display);
}

int scaleOf(GtkWindow* window) {
    return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(window)), 1);
}

struct Fit {
    std::optional<Rect> screen;
    bool queued = false;  // a fit waits for its idle turn
};

void fit(GtkWindow* panel, const Fit& how) {
    int width = 0, height = 0;
    gtk_window_get_size(panel, &width, &height);
    GtkRequisition smallest{};
    gtk_widget_get_preferred_size(GTK_WIDGET(panel), &smallest, nullptr);
    const Size least{double(smallest.width), double(smallest.height)};
    const Size around = decorations(panel);
    const Size size = panelSize({double(width), double(height)}, least, how.screen, around);
    const int w = int(size.width), h = int(size.height);
    // The largest size the rule allows is also given as the panel's largest size, which GTK
    // and the compositor keep to whatever size the panel asks for later.
    if (how.screen) {
        const Size room = panelSize(how.screen->size, least, how.screen, around);
        GdkGeometry largest{};
        largest.max_width = int(room.width);
        largest.max_height = int(room.height);
        gtk_window_set_geometry_hints(panel, nullptr, &largest, GDK_HINT_MAX_SIZE);
    }
    if (w != width || h != height) {
        gtk_window_set_default_size(panel, w, h);
        gtk_window_resize(panel, w, h);
        return;  // moved, if need be, once the new size has come
    }
    // Where the desktop lets windows be placed, the whole frame is moved onto the screen.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(panel));
    if (!how.screen || !surface || !gtk_widget_get_mapped(GTK_WIDGET(panel)) ||
        drawsOwnTitleBar(panel))
        return;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    const Point corner = keptOnScreen(
        {{double(frame.x), double(frame.y)}, {double(frame.width), double(frame.height)}},
        *how.screen);
    if (int(corner.x) != frame.x || int(corner.y) != frame.y)
        gtk_window_move(panel, int(corner.x), int(corner.y));
}

void refit(GtkWidget* widget, gpointer data) {
    guarded([&] {
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        if (GTK_IS_WINDOW(top)) fit(GTK_WINDOW(top), *static_cast<Fit*>(data));
    });
}

constexpr const char* kFitKey = "tarvo-fit";

gboolean fitWhenIdle(gpointer widget) {
    auto* how = static_cast<Fit*>(g_object_get_data(G_OBJECT(widget), kFitKey));
    if (how) {
        how->queued = false;
        // A panel destroyed meanwhile has nothing left to fit.
        if (gtk_widget_get_realized(GTK_WIDGET(widget))) refit(GTK_WIDGET(widget), how);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

Size decorations(GtkWindow* window) {
    if (drawsOwnTitleBar(window))
        return ownDecorations(window).value_or(Size{kOwnWidth, kOwnHeight});
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface && gtk_widget_get_mapped(GTK_WIDGET(window))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(surface, &frame);
        // The same size: no window manager frames the window.
        const int width = gdk_window_get_width(surface);
        const int height = gdk_window_get_height(surface);
        return {double(std::max(frame.width - width, 0)),
                double(std::max(frame.height - height, 0))};
    }
    const double scale = scaleOf(window);
    return {kFrameBorders / scale, kFrameTitle / scale};
}

void keepOnScreen(GtkWindow* panel, const std::optional<Rect>& screen) {
    // The panel owns its fit: a fit queued for the idle turn holds the panel, not its signal
    // handlers, and may run after the panel was destroyed and its handlers let go.
    auto* how = new Fit{screen};
    g_object_set_data_full(G_OBJECT(panel), kFitKey, how,
                           [](gpointer data) { delete static_cast<Fit*>(data); });
    // The chooser applies its default or kept size when it is realized and mapped, and again
    // whenever it asks for another default size; each size it takes is fitted once it shows.
    g_signal_connect_after(panel, "realize", G_CALLBACK(refit), how);
    g_signal_connect_after(panel, "map", G_CALLBACK(refit), how);
    // GTK's own handler ends the configure event: the size is fitted on the next idle turn,
    // once GTK has taken the new size and the window manager its frame.
    g_signal_connect(panel, "configure-event",
                     G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                         auto* fitting = static_cast<Fit*>(data);
                         if (fitting->queued) return FALSE;
                         fitting->queued = true;
                         g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, fitWhenIdle, g_object_ref(widget),
                                         g_object_unref);
                         return FALSE;
                     }),
                     how);
}

}  // namespace tarvo::gtk
