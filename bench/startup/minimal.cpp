// The yardstick of the start-up benchmark: the least a GTK 3 + WebKitGTK program does to show
// the shell's start page. One window of the shell's size holding one web view, on screen first;
// then the stand-in service started as the shell starts it (interpreter, flags, environment,
// data folder, token line) and its ready line read once; then the first load with the token
// header. No menus, bridge scripts, saved frames, navigation policy or supervision.
//
// Usage: tarvo-startup-minimal PATH/TO/reader/reader.py
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr const char* kStartPage = "http://127.0.0.1:18784/";
constexpr const char* kFirstTitle = "Tarvo Markets · 公开版";

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

struct App {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    GPid service = 0;
    int input = -1;   // the service's standard input, open until the program ends
    int output = -1;  // its standard output, read once
    std::string token;
    bool finished = false;  // the current load has finished
};

std::string makeToken() {
    std::string token;
    for (int i = 0; i < 2; ++i) {
        GText uuid(g_uuid_string_random());
        for (const char* c = uuid.get(); *c; ++c)
            if (*c != '-') token += g_ascii_tolower(*c);
    }
    return token;
}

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

// As the shell does: the window takes the page's title once its load has finished (WebKitGTK
// may report the title just after the finish), so the title says the page is complete.
void retitle(App& app) {
    if (!app.finished) return;
    if (const char* title = webkit_web_view_get_title(app.view); title && *title)
        gtk_window_set_title(app.window, title);
}

void onTitle(WebKitWebView*, GParamSpec*, gpointer data) {
    retitle(*static_cast<App*>(data));
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& app = *static_cast<App*>(data);
    if (event == WEBKIT_LOAD_STARTED) app.finished = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    app.finished = true;
    retitle(app);
}

void firstLoad(App& app) {
    WebKitURIRequest* request = webkit_uri_request_new(kStartPage);
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        soup_message_headers_replace(headers, "Pragma", "no-cache");
        soup_message_headers_append(headers, "X-Tarvo-Launch", app.token.c_str());
    }
    webkit_web_view_load_request(app.view, request);
    g_object_unref(request);
}

// The one read of the service's output, from the main loop (the shell uses a thread; the
// wait is the same).
gboolean onOutput(gint fd, GIOCondition, gpointer data) {
    auto& app = *static_cast<App*>(data);
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n > 0 && std::string_view(buffer, static_cast<std::size_t>(n)) == "ready\n") firstLoad(app);
    return G_SOURCE_REMOVE;
}

bool startService(App& app, const char* script) {
    GText folder(g_build_filename(g_get_user_data_dir(), "Tarvo Markets Public", nullptr));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) return false;
    const std::string home = std::string("HOME=") + folder.get();
    const gchar* argv[] = {"/usr/bin/python3", "-I", "-B", "-S", "-u", script, nullptr};
    const gchar* envp[] = {home.c_str(), "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=en_US.UTF-8",
                           nullptr};
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            folder.get(), const_cast<gchar**>(argv), const_cast<gchar**>(envp),
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
            &app.service, &app.input, &app.output, nullptr, &error)) {
        g_printerr("cannot start the service: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    const std::string line = app.token + "\n";
    if (::write(app.input, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return false;
    g_unix_fd_add(app.output, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onOutput, &app);
    return true;
}

void onDestroy(GtkWidget*, gpointer data) {
    auto& app = *static_cast<App*>(data);
    if (app.input >= 0) ::close(app.input);
    if (app.service > 0) ::kill(app.service, SIGTERM);
    gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    if (argc != 2) {
        g_printerr("usage: %s PATH/TO/reader/reader.py\n", argv[0]);
        return 2;
    }
    App app;
    app.token = makeToken();

    app.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(app.window, kFirstTitle);
    sizeLikeTheShell(app.window);
    app.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    const GdkRGBA black{0, 0, 0, 1};
    webkit_web_view_set_background_color(app.view, &black);
    gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
    g_signal_connect(app.view, "notify::title", G_CALLBACK(onTitle), &app);
    g_signal_connect(app.view, "load-changed", G_CALLBACK(onLoadChanged), &app);
    g_signal_connect(app.window, "destroy", G_CALLBACK(onDestroy), &app);
    gtk_widget_show_all(GTK_WIDGET(app.window));

    if (!startService(app, argv[1])) return 1;
    gtk_main();
    return 0;
}
