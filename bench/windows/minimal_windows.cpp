// The yardstick of the windows benchmark (run.sh): a plain WebKitGTK program that shows a page
// in a window of the shell's size and opens another window with a fresh web view of the same
// page on Ctrl+N, with the web process sandbox on and WebKit's defaults otherwise. Each window
// takes the page's title once its load has finished, as the shell's windows do.
//
// Usage: tarvo-windows-minimal URL [--related] [--acceleration=never|always] [--show=commit]
//   --related            later views share the first view's web process
//   --acceleration=...   the views' hardware acceleration policy (default: WebKit's)
//   --show=commit        a later window is mapped once its load has committed, not at once
// The options are there to measure variants against the plain program; the benchmark runs it
// without any.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string url;
    bool related = false;
    bool showAtCommit = false;
    bool setPolicy = false;
    WebKitHardwareAccelerationPolicy policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
};

struct Window {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool finished = false;
    bool shown = false;
};

struct App {
    Options options;
    std::vector<std::unique_ptr<Window>> windows;
};

App* theApp = nullptr;

// The shell's first content size: 95 % × 91 % of the monitor's work area, up to 1620 × 1020.
void sizeLikeTheShell(GtkWindow* window) {
    double width = 1280, height = 800;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        width = area.width;
        height = area.height;
    }
    gtk_window_set_default_size(window,
                                static_cast<int>(std::lround(std::min(width * 0.95, 1620.0))),
                                static_cast<int>(std::lround(std::min(height * 0.91, 1020.0))));
}

void retitle(Window& w) {
    if (!w.finished) return;
    if (const char* title = webkit_web_view_get_title(w.view); title && *title)
        gtk_window_set_title(w.window, title);
}

void show(Window& w) {
    if (w.shown) return;
    w.shown = true;
    gtk_widget_show_all(GTK_WIDGET(w.window));
    gtk_window_present(w.window);
}

void onTitle(WebKitWebView*, GParamSpec*, gpointer data) {
    retitle(*static_cast<Window*>(data));
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& w = *static_cast<Window*>(data);
    if (event == WEBKIT_LOAD_STARTED) w.finished = false;
    if (event == WEBKIT_LOAD_COMMITTED) show(w);
    if (event != WEBKIT_LOAD_FINISHED) return;
    w.finished = true;
    show(w);
    retitle(w);
}

void onDestroy(GtkWidget* widget, gpointer) {
    auto& windows = theApp->windows;
    windows.erase(
        std::remove_if(windows.begin(), windows.end(),
                       [widget](const auto& w) { return GTK_WIDGET(w->window) == widget; }),
        windows.end());
    if (windows.empty()) gtk_main_quit();
}

gboolean onNewWindow(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer);

void openWindow(App& app) {
    auto w = std::make_unique<Window>();
    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w->window, "minimal");
    sizeLikeTheShell(w->window);
    if (app.options.related && !app.windows.empty()) {
        w->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(app.windows[0]->view));
    } else {
        w->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    }
    if (app.options.setPolicy)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(w->view),
                                                         app.options.policy);
    const GdkRGBA black{0, 0, 0, 1};
    webkit_web_view_set_background_color(w->view, &black);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_accel_group_connect(accel, GDK_KEY_n, GDK_CONTROL_MASK, GtkAccelFlags(0),
                            g_cclosure_new(G_CALLBACK(onNewWindow), nullptr, nullptr));
    gtk_window_add_accel_group(w->window, accel);
    g_object_unref(accel);
    g_signal_connect(w->view, "notify::title", G_CALLBACK(onTitle), w.get());
    g_signal_connect(w->view, "load-changed", G_CALLBACK(onLoadChanged), w.get());
    g_signal_connect(w->window, "destroy", G_CALLBACK(onDestroy), nullptr);
    const bool later = !app.windows.empty();
    Window& made = *w;
    app.windows.push_back(std::move(w));
    if (!later || !app.options.showAtCommit) show(made);
    webkit_web_view_load_uri(made.view, app.options.url.c_str());
}

gboolean onNewWindow(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer) {
    openWindow(*theApp);
    return TRUE;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--related") {
            options.related = true;
        } else if (arg == "--show=commit") {
            options.showAtCommit = true;
        } else if (arg == "--acceleration=never") {
            options.setPolicy = true;
            options.policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
        } else if (arg == "--acceleration=always") {
            options.setPolicy = true;
            options.policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        } else if (options.url.empty() && arg.rfind("--", 0) != 0) {
            options.url = arg;
        } else {
            return false;
        }
    }
    return !options.url.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    App app;
    if (!parse(argc, argv, app.options)) {
        g_printerr("usage: %s URL [--related] [--acceleration=never|always] [--show=commit]\n",
                   argv[0]);
        return 2;
    }
    theApp = &app;
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    openWindow(app);
    gtk_main();
    theApp = nullptr;
    return 0;
}
