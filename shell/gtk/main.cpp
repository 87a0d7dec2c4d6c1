// Tarvodesk's entry point: one running copy per session (a GtkApplication), one platform, one
// controller. A second launch hands its activation to the running copy and exits.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "controller.h"
#include "gtk_platform.h"
#include "seatless_display.h"
#include "session_bus.h"
#include "supervisor-posix.h"
#include "texts.h"

namespace {

constexpr const char* kApplicationId = "com.tarvomarkets.Tarvodesk";

struct Shell {
    tarvo::gtk::GtkPlatform* platform = nullptr;
    std::shared_ptr<tarvo::Reader> reader;
    bool launched = false;
};

// The first activation is the launch; every later one is a second launch in this session.
void onActivate(GApplication* application, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    try {
        if (shell->launched) {
            shell->reader->applicationReopened();
            return;
        }
        shell->launched = true;
        // The application lives until the shell quits, not only while windows are open.
        g_application_hold(application);
        shell->reader->applicationDidFinishLaunching();
    } catch (...) {
        // Nothing can be reported here: the alert path is the controller's own.
    }
}

// The application's "quit" action, for the desktop and for scripts over D-Bus.
void onQuit(GSimpleAction*, GVariant*, gpointer data) {
    static_cast<Shell*>(data)->platform->terminate();
}

}  // namespace

int main(int argc, char** argv) {
    tarvo::gtk::quietenSeatlessKeymapLookups();
    // The shell takes no arguments of its own; GTK's are left to GTK.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "%s\n", tarvo::linuxFailureTexts().noDisplay.c_str());
        return 1;
    }
    g_set_prgname("tarvodesk");
    g_set_application_name(tarvo::shellTexts.productName);
    // The icon is there once installed; a build tree run keeps GTK's default.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "tarvodesk"))
        gtk_window_set_default_icon_name("tarvodesk");

    // Without a session bus there is no other copy to find: the shell runs on its own, and
    // GLib is kept from starting a bus of its own for it.
    const bool unique = tarvo::gtk::preventBusAutolaunch();
    GtkApplication* application = gtk_application_new(
        kApplicationId, unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);

    // Declared first, so it is destroyed last: background threads post through it until the
    // supervisor is gone (the supervisor's destructor cuts them off).
    tarvo::gtk::GtkPlatform platform;
    tarvo::PosixSupervisor service(platform);
    Shell shell{&platform, tarvo::Reader::create(platform, service, tarvo::linuxFailureTexts()),
                false};
    platform.attach(shell.reader);
    platform.attach(application);

    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(onQuit), &shell);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit));
    g_object_unref(quit);
    g_signal_connect(application, "activate", G_CALLBACK(onActivate), &shell);

    // A second launch returns 0 here once the running copy has its activation.
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    shell.reader.reset();
    g_object_unref(application);
    return status;
}
