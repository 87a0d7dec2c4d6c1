// Tarvodesk's entry point: one platform, one controller, the GTK main loop.
#include <gtk/gtk.h>

#include "gtk_platform.h"
#include "reader.h"
#include "supervisor-posix.h"

int main(int argc, char** argv) {
    // The shell takes no arguments of its own; GTK's are left to GTK.
    if (!gtk_init_check(&argc, &argv)) return 1;
    g_set_prgname("tarvodesk");
    g_set_application_name("Tarvo Markets 公开版");
    // The icon is there once installed; a build tree run keeps GTK's default.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "tarvodesk"))
        gtk_window_set_default_icon_name("tarvodesk");

    // Declared first, so it is destroyed last: background threads post through it until the
    // supervisor is gone (the supervisor's destructor cuts them off).
    tarvo::gtk::GtkPlatform platform;
    tarvo::PosixSupervisor service(platform);
    std::shared_ptr<tarvo::Reader> reader =
        tarvo::Reader::create(platform, service, tarvo::linuxFailureTexts());
    platform.attach(reader);

    // Launching has finished once the main loop runs.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            try {
                static_cast<tarvo::Reader*>(data)->applicationDidFinishLaunching();
            } catch (...) {
                // Nothing can be reported here: the start is not made and the alert path is
                // the controller's own.
            }
            return G_SOURCE_REMOVE;
        },
        reader.get(), nullptr);
    gtk_main();

    reader.reset();
    return 0;
}
