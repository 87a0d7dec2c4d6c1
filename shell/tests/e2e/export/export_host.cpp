// The shell's own adapter and controller, with a stand-in for the market service that is
// ready at once: the driving test serves the pages on 127.0.0.1:18784 itself. So the export
// channel, the file chooser and the panels run exactly as in the shell, from the web view's
// signals through the controller's checks to the GTK dialogs and the atomic write.
//
//   export_host
//
// Every dialog response goes to stdout as one JSON line, for the driving test to see which
// presses reached a dialog; everything else it reads from the windows and the files.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "failure_texts.h"
#include "gtk_platform.h"
#include "controller.h"
#include "service.h"

namespace {

// Says ready as soon as it is started and ends when it is stopped, on the main loop.
class ReadyService final : public tarvo::Service {
  public:
    explicit ReadyService(tarvo::EventLoop& loop) : loop_(loop) {}

    bool start(const tarvo::ServiceLaunch&, std::string_view,
               tarvo::ServiceEvents events) override {
        events_ = std::move(events);
        running_ = true;
        loop_.postToMain([this] {
            if (events_.ready) events_.ready(true);
        });
        return true;
    }
    void stop() override {
        if (!running_) return;
        loop_.postToMain([this] {
            running_ = false;
            if (events_.ended) events_.ended();
        });
    }
    bool running() const override { return running_; }

  private:
    tarvo::EventLoop& loop_;
    tarvo::ServiceEvents events_;
    bool running_ = false;
};

std::string quote(const char* text) {
    std::string out = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        auto u = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += *c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

// Every dialog response, before any handler.
gboolean onResponse(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* dialog = GTK_WINDOW(g_value_get_object(&values[0]));
    std::printf("{\"event\":\"response\",\"title\":%s,\"response\":%d}\n",
                quote(gtk_window_get_title(dialog)).c_str(), g_value_get_int(&values[1]));
    std::fflush(stdout);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("export_host: cannot open the display\n", stderr);
        return 2;
    }
    if (argc != 1) {
        std::fputs("usage: export_host\n", stderr);
        return 2;
    }
    g_type_class_unref(g_type_class_ref(GTK_TYPE_DIALOG));
    g_signal_add_emission_hook(g_signal_lookup("response", GTK_TYPE_DIALOG), 0, onResponse, nullptr,
                               nullptr);

    tarvo::gtk::GtkPlatform platform;
    ReadyService service(platform);
    std::shared_ptr<tarvo::Reader> reader =
        tarvo::Reader::create(platform, service, tarvo::linuxFailureTexts());
    platform.attach(reader);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            static_cast<tarvo::Reader*>(data)->applicationDidFinishLaunching();
            return G_SOURCE_REMOVE;
        },
        reader.get(), nullptr);
    gtk_main();
    reader.reset();
    return 0;
}
