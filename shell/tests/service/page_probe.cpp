// Drives the stand-in service's pages in a real WebKitGTK view the way the shell shows them, and
// reports what the pages did as one JSON object per line on standard output:
//   {"event":"chart", ...}   the chart page has its data
//   {"event":"export", ...}  a page posted "exportChart"; the decoded bytes are in the out folder
//   {"event":"candles", ...} the service's sample data, as the page fetched it
//   {"event":"csv", ...}     the toolbox showed a chosen CSV file
// Usage: page_probe TOKEN OUT_FOLDER CSV_FILE...   (the chart's own CSV export is opened last)
// Exits 0 when every step ran, non-zero on a failed load or when a step never comes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The slash at the end lets load append a bare page name, and an empty path gives the root page.
constexpr const char* kBase = "http://127.0.0.1:18784/";
constexpr guint kPollMs = 50;
constexpr guint kGuardSeconds = 60;

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Without the cast, a signed char would make UTF-8 bytes negative, and they would be
        // escaped as control characters.
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void emit(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Standard output is buffered when it goes to a pipe, so flushing lets a reader see each event
    // as it happens.
    std::fflush(stdout);
}

// Ends the process from inside whichever callback noticed the problem. Because it never returns,
// callers need no clean-up or return value after it.
[[noreturn]] void fail(const std::string& why) {
    emit("{\"event\":\"error\",\"why\":" + jsonText(why) + "}");
    std::exit(3);
}

// State shared by all the callbacks below. They run on the GTK main loop, one at a time, so it
// needs no lock.
struct Probe {
    WebKitWebView* view = nullptr;
    std::string out;
    std::vector<std::string> csvFiles;
    std::size_t nextCsv = 0;
    std::string chosen;  // the file the next chooser request gets
    std::string exportedCsv;
    int exports = 0;
    // Used for one load only: load sets it and onLoad takes it out again.
    std::function<void()> onLoaded;
};

Probe probe;

// Runs `body` as an async function in the page and hands its result, as text, to `then`.
void runJs(const std::string& body, std::function<void(std::string)> then) {
    // The C callback can carry only a pointer, so the function moves to the heap. The callback
    // below owns it from then on and frees it on leaving.
    auto* held = new std::function<void(std::string)>(std::move(then));
    webkit_web_view_call_async_javascript_function(
        probe.view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
        nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(std::string)>> next(
                static_cast<std::function<void(std::string)>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(object), result, &error);
            // A script that throws also ends up here, so any script error stops the whole run.
            if (value == nullptr) {
                const std::string why = error ? error->message : "script failed";
                g_clear_error(&error);
                fail(why);
            }
            char* text = jsc_value_to_string(value);
            // The text is copied before both it and the value are released. An undefined result
            // would arrive as the word "undefined", not as empty text, so polling scripts must
            // return '' themselves.
            std::string copy = text ? text : "";
            g_free(text);
            g_object_unref(value);
            (*next)(copy);
        },
        held);
}

// Calls `then` once `ready` holds, checking every few milliseconds.
void until(std::function<bool()> ready, std::function<void()> then) {
    // Belongs to the timer: the destroy function deletes it once the timer is removed, after
    // `then` has returned. So `then` may itself start another wait.
    struct Wait {
        std::function<bool()> ready;
        std::function<void()> then;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kPollMs,
        [](gpointer data) -> gboolean {
            auto* wait = static_cast<Wait*>(data);
            if (!wait->ready()) return G_SOURCE_CONTINUE;
            wait->then();
            return G_SOURCE_REMOVE;
        },
        new Wait{std::move(ready), std::move(then)},
        [](gpointer data) { delete static_cast<Wait*>(data); });
}

// Calls `then` with the script's result once it is not empty.
void untilJs(const std::string& body, std::function<void(std::string)> then) {
    // Empty text means not yet. The next try is scheduled only after the last one has answered, so
    // two runs of the same script never overlap, however slow the page is.
    runJs(body, [body, then](const std::string& value) {
        if (!value.empty()) {
            then(value);
            return;
        }
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, kPollMs,
            [](gpointer data) -> gboolean {
                auto* again = static_cast<std::function<void()>*>(data);
                (*again)();
                // The timer fires once; if the page is still not ready, the repeated call sets up
                // a new one.
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>([body, then] { untilJs(body, then); }),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    });
}

void load(const std::string& path, const char* token, std::function<void()> then) {
    // Set before the request starts, so the finished load finds its continuation. Only one load
    // may be under way at a time, as a second would replace it.
    probe.onLoaded = std::move(then);
    WebKitURIRequest* request = webkit_uri_request_new((std::string(kBase) + path).c_str());
    if (token != nullptr) {
        // The headers belong to the request and are not released here.
        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
        soup_message_headers_append(headers, "X-Tarvo-Launch", token);
        soup_message_headers_append(headers, "Cache-Control", "no-cache");
    }
    webkit_web_view_load_request(probe.view, request);
    g_object_unref(request);
}

// Handles one file for each call and is called again from its own last callback, so the files go
// strictly one after another. When none is left it ends the main loop, and with it the run.
void openNextCsv() {
    if (probe.nextCsv == probe.csvFiles.size()) {
        gtk_main_quit();
        return;
    }
    // Must be set before the click that opens the chooser. It stays the same until the next call,
    // so the report further down names the right file.
    probe.chosen = probe.csvFiles[probe.nextCsv++];
    // The page is loaded afresh for each file, which clears csvRows. Otherwise the rows of the
    // previous file would satisfy the wait at once.
    load("hub.html", nullptr, [] {
        runJs("document.getElementById('csv-input').click(); return 'clicked';",
              [](const std::string&) {
                  untilJs(
                      "const rows = document.body.dataset.csvRows;"
                      "return rows === undefined ? '' : JSON.stringify({"
                      "  rows: Number(rows), title: document.title,"
                      "  summary: document.getElementById('csv-rows').textContent,"
                      "  tableRows: document.querySelectorAll('#csv-table tr').length,"
                      "  firstRow: Array.from(document.querySelectorAll("
                      "    '#csv-table tr:nth-child(2) td'), (td) => td.textContent),"
                      "  chart: !document.getElementById('csv-chart-wrap').hidden});",
                      [](const std::string& report) {
                          // The report is already JSON text, so it goes in without quoting.
                          emit("{\"event\":\"csv\",\"file\":" + jsonText(probe.chosen) +
                               ",\"report\":" + report + "}");
                          openNextCsv();
                      });
              });
    });
}

void fetchCandles() {
    runJs("return await (await fetch('/api/candles')).text();", [](const std::string& json) {
        emit("{\"event\":\"candles\",\"json\":" + json + "}");
        // Added only now, when the CSV export has been written, which makes it the last file
        // opened.
        if (!probe.exportedCsv.empty()) probe.csvFiles.push_back(probe.exportedCsv);
        openNextCsv();
    });
}

// Presses a page button, then waits for the export message it must post.
void press(const char* id, std::function<void()> then) {
    // The count is read before the click, so a message that arrives ahead of the script's own
    // result is still noticed.
    const int before = probe.exports;
    runJs(std::string("document.getElementById('") + id + "').click(); return 'ok';",
          [before, then](const std::string&) {
              until([before] { return probe.exports > before; }, then);
          });
}

void exportBoth() {
    // The second press starts only after the first export has arrived, so each wait sees its own
    // message.
    press("export-png", [] { press("export-csv", fetchCandles); });
}

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
    // The message keeps ownership of its body, while the two properties read from it are new
    // references that are released below.
    JSCValue* body = webkit_javascript_result_get_js_value(message);
    JSCValue* nameValue = jsc_value_object_get_property(body, "name");
    JSCValue* dataValue = jsc_value_object_get_property(body, "data");
    char* name = jsc_value_to_string(nameValue);
    char* data = jsc_value_to_string(dataValue);
    const std::string nameText = name ? name : "";
    const std::string dataText = data ? data : "";
    g_free(name);
    g_free(data);
    g_object_unref(nameValue);
    g_object_unref(dataValue);
    // Only plain names go into the out folder; anything else is reported and not written.
    std::string file;
    // For a refused name such as "../a.csv" or ".a", `file` stays empty and the event shows it so.
    if (!nameText.empty() && nameText.find('/') == std::string::npos && nameText[0] != '.') {
        // The decoded bytes may contain zeros, as a PNG does, so the length has to be passed along
        // with them.
        gsize length = 0;
        guchar* bytes = g_base64_decode(dataText.c_str(), &length);
        file = probe.out + "/" + nameText;
        GError* error = nullptr;
        if (!g_file_set_contents(file.c_str(), reinterpret_cast<const char*>(bytes),
                                 static_cast<gssize>(length), &error)) {
            const std::string why = error->message;
            g_clear_error(&error);
            fail(why);
        }
        g_free(bytes);
        if (g_str_has_suffix(nameText.c_str(), ".csv")) probe.exportedCsv = file;
    }
    // Only the first 64 characters of the data are shown. The length is that of the whole base64
    // text, not of the decoded bytes.
    emit("{\"event\":\"export\",\"name\":" + jsonText(nameText) +
         ",\"data\":" + jsonText(dataText.substr(0, 64)) +
         ",\"length\":" + std::to_string(dataText.size()) + ",\"file\":" + jsonText(file) + "}");
    // This is what press waits for. It also rises for a refused name, so the run goes on and the
    // event tells what happened.
    ++probe.exports;
}

gboolean onChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
    // The list must end with a null pointer. Returning TRUE tells WebKit the request is handled,
    // so no dialog opens.
    const char* files[] = {probe.chosen.c_str(), nullptr};
    webkit_file_chooser_request_select_files(request, files);
    return TRUE;
}

void onLoad(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED || !probe.onLoaded) return;
    // Taken out before it is called, because the continuation may call load and set the next one;
    // clearing it afterwards would lose that.
    auto then = std::exchange(probe.onLoaded, nullptr);
    then();
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    fail(std::string("load failed: ") + uri + ": " + error->message);
}

}  // namespace

int main(int argc, char** argv) {
    // Removes the options GTK itself understands from argv, so the count below covers only the
    // probe's own arguments.
    gtk_init(&argc, &argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: page_probe TOKEN OUT_FOLDER CSV_FILE...\n");
        return 2;
    }
    probe.out = argv[2];
    for (int i = 3; i < argc; ++i) probe.csvFiles.emplace_back(argv[i]);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Registered before the first load, so that the page can already find the handler. The name
    // must match the detail of the signal connected next.
    webkit_user_content_manager_register_script_message_handler(content, "exportChart");
    g_signal_connect(content, "script-message-received::exportChart", G_CALLBACK(onMessage),
                     nullptr);
    // The content manager can be given only while the view is being built.
    probe.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    // The view holds its own reference from here on.
    g_object_unref(content);
    g_signal_connect(probe.view, "load-changed", G_CALLBACK(onLoad), nullptr);
    g_signal_connect(probe.view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
    g_signal_connect(probe.view, "run-file-chooser", G_CALLBACK(onChooser), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(probe.view));
    gtk_widget_show_all(window);

    // One limit for the whole run: it is never restarted between steps, so all of them together
    // must finish within kGuardSeconds.
    g_timeout_add_seconds(
        kGuardSeconds, [](gpointer) -> gboolean { fail("a step never came"); }, nullptr);
    // Starts the chain: chart page, both exports, candles, then each CSV file. Only this load
    // carries the token; the toolbox pages are loaded without it.
    load("", argv[1], [] {
        untilJs(
            "const n = document.body.dataset.candles;"
            "return n === undefined ? '' : JSON.stringify({candles: Number(n), title: "
            "document.title, png: !document.getElementById('export-png').disabled});",
            [](const std::string& report) {
                emit("{\"event\":\"chart\",\"report\":" + report + "}");
                exportBoth();
            });
    });
    // Returns only after openNextCsv has run out of files; every failure leaves through fail
    // instead.
    gtk_main();
    gtk_widget_destroy(window);
    return 0;
}
