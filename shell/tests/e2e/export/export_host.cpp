// A small GTK program that shows one page in a window whose web view comes from makeWebView,
// and runs the export and file-chooser paths with the real panels. Every event goes to stdout
// as one JSON line, for the driving test to read.
//
//   export_host URL
//
// A post whose body has text "name" and "data" opens the save panel (data decoded as base64,
// leniently: the strict checks belong to the core and are tested there); a chooser request from
// the main frame opens the CSV open panel. Popups get their own window and view, related to
// the opener's.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bridge.h"
#include "panels.h"

namespace {

using tarvo::FrameInfo;
using tarvo::MessageBody;
using tarvo::ScriptMessage;

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string quote(const std::optional<std::string>& text) {
    return text ? quote(*text) : std::string("null");
}

void emit(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string bodyJson(const MessageBody& body) {
    switch (body.kind) {
        case MessageBody::Kind::text:
            return "{\"kind\":\"text\",\"text\":" + quote(body.text) + "}";
        case MessageBody::Kind::object: {
            std::string members;
            for (const auto& [key, value] : body.members)
                members += (members.empty() ? "[" : ",[") + quote(key) + "," + quote(value) + "]";
            return "{\"kind\":\"object\",\"members\":[" + members + "]}";
        }
        case MessageBody::Kind::other:
            break;
    }
    return "{\"kind\":\"other\"}";
}

std::optional<std::string> member(const MessageBody& body, const std::string& key) {
    for (const auto& [k, v] : body.members)
        if (k == key) return v;
    return std::nullopt;
}

struct Host;
WebKitWebView* openView(Host& host, WebKitWebView* related, const std::string& tag);

struct Host {
    int popups = 0;
};

void save(GtkWindow* window, const MessageBody& body) {
    auto name = member(body, "name");
    auto data = member(body, "data");
    if (!name || !data) return;
    gsize size = 0;
    guchar* decoded = g_base64_decode(data->c_str(), &size);
    std::vector<unsigned char> bytes(decoded, decoded + size);
    g_free(decoded);
    tarvo::gtk::runSavePanel(window, *name,
                             [window, bytes = std::move(bytes)](std::optional<std::string> path) {
                                 if (!path) {
                                     emit("{\"event\":\"save-cancelled\"}");
                                     return;
                                 }
                                 if (auto error = tarvo::gtk::writeAtomically(*path, bytes)) {
                                     emit("{\"event\":\"save-failed\",\"path\":" + quote(*path) +
                                          ",\"error\":" + quote(*error) + "}");
                                     tarvo::gtk::runErrorAlert(window, *error);
                                     emit("{\"event\":\"alert-dismissed\"}");
                                     return;
                                 }
                                 emit("{\"event\":\"saved\",\"path\":" + quote(*path) + "}");
                             });
}

gboolean onChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
    return tarvo::gtk::runFileChooser(
        view, request, [view](const FrameInfo& frame, tarvo::gtk::ChooserAnswer answer) {
            emit(std::string("{\"event\":\"chooser\",\"main\":") +
                 (frame.mainFrame ? "true" : "false") + ",\"url\":" + quote(frame.url) + "}");
            if (!frame.mainFrame) return;  // dropped: the request is cancelled
            auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
            tarvo::FileFilter csv{"CSV 文件", {"text/csv"}, {"*.csv"}};
            tarvo::gtk::runOpenPanel(window, csv, [answer](std::optional<std::string> path) {
                emit("{\"event\":\"open-ended\",\"path\":" + quote(path) + "}");
                if (path)
                    answer(std::vector<std::string>{*path});
                else
                    answer(std::nullopt);
            });
        });
}

void onLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    emit("{\"event\":\"loaded\",\"view\":" + quote(std::string(static_cast<const char*>(data))) +
         ",\"uri\":" + quote(std::string(webkit_web_view_get_uri(view))) + "}");
}

void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
    const char* title = webkit_web_view_get_title(view);
    emit("{\"event\":\"title\",\"view\":" + quote(std::string(static_cast<const char*>(data))) +
         ",\"title\":" + quote(std::string(title ? title : "")) + "}");
}

GtkWidget* onCreate(WebKitWebView* opener, WebKitNavigationAction*, gpointer data) {
    auto& host = *static_cast<Host*>(data);
    return GTK_WIDGET(openView(host, opener, "popup" + std::to_string(++host.popups)));
}

WebKitWebView* openView(Host& host, WebKitWebView* related, const std::string& tag) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), ("export-host " + tag).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 640);
    WebKitWebView* view = tarvo::gtk::makeWebView(
        related, related ? std::vector<std::string>{} : std::vector<std::string>{"exportChart"},
        [tag, window](const ScriptMessage& message) {
            emit("{\"event\":\"message\",\"view\":" + quote(tag) + ",\"name\":" +
                 quote(message.name) + ",\"main\":" + (message.frame.mainFrame ? "true" : "false") +
                 ",\"url\":" + quote(message.frame.url) + ",\"body\":" + bodyJson(message.body) +
                 "}");
            save(GTK_WINDOW(window), message.body);
        });
    // Tests open popups from script without a click.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(view), TRUE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    char* label = g_strdup(tag.c_str());
    g_object_set_data_full(G_OBJECT(view), "tag", label, g_free);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoad), label);
    g_signal_connect(view, "notify::title", G_CALLBACK(onTitle), label);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(onChooser), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), &host);
    // window.close() from a popup closes its window, as in the shell.
    if (related) g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    if (related)
        g_signal_connect_swapped(view, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
    else
        gtk_widget_show_all(window);
    if (!related) g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return view;
}

// Every dialog response, before any handler: tests see which presses reached a dialog.
gboolean onResponse(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* dialog = GTK_WINDOW(g_value_get_object(&values[0]));
    const char* title = gtk_window_get_title(dialog);
    emit("{\"event\":\"response\",\"title\":" + quote(std::string(title ? title : "")) +
         ",\"response\":" + std::to_string(g_value_get_int(&values[1])) + "}");
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        std::fputs("usage: export_host URL\n", stderr);
        return 2;
    }
    g_type_class_unref(g_type_class_ref(GTK_TYPE_DIALOG));
    g_signal_add_emission_hook(g_signal_lookup("response", GTK_TYPE_DIALOG), 0, onResponse, nullptr,
                               nullptr);
    Host host;
    WebKitWebView* view = openView(host, nullptr, "main");
    webkit_web_view_load_uri(view, argv[1]);
    gtk_main();
    return 0;
}
