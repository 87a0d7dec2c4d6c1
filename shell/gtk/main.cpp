// Tarvodesk's entry point: one running copy per session (a GtkApplication), one platform, one
// controller. A second launch hands its activation to the running copy and exits.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controller.h"
#include "display_facts.h"
#include "folders.h"
#include "gtk_platform.h"
#include "launch_environment.h"
#include "seatless_display.h"
#include "session_bus.h"
#include "supervisor-posix.h"
#include "texts.h"

namespace {

constexpr const char* kApplicationId = "com.tarvomarkets.Tarvodesk";

struct Shell {
    tarvo::gtk::GtkPlatform* platform = nullptr;
    std::shared_ptr<tarvo::Reader> reader;
};

// Only the running copy starts up: it lives until the shell quits, not only while windows are
// open.
void onStartup(GApplication* application, gpointer) {
    g_application_hold(application);
}

// Every launch in the session, this one included, activates the running copy.
void onActivate(GApplication*, gpointer data) {
    try {
        static_cast<Shell*>(data)->reader->applicationDidActivate();
    } catch (...) {
        // Nothing can be reported here: the alert path is the controller's own.
    }
}

// The application's "quit" action, for the desktop and for scripts over D-Bus: the menu's quit.
void onQuit(GSimpleAction*, GVariant*, gpointer data) {
    try {
        static_cast<Shell*>(data)->reader->perform(tarvo::Action::quit, std::nullopt);
    } catch (...) {
        // Nothing can be reported here.
    }
}

// The application's "hide" action, for the desktop and for scripts over D-Bus: the menu's hide.
void onHide(GSimpleAction*, GVariant*, gpointer data) {
    try {
        static_cast<Shell*>(data)->reader->perform(tarvo::Action::hide, std::nullopt);
    } catch (...) {
        // Nothing can be reported here.
    }
}

}  // namespace

// The product's icon from the icon folder beside the resources: the system's own once
// installed under /usr, the build tree's (laid out the same way) before that. Looked up once
// the first window is on screen (reading the icon theme would hold that window and its web
// process back): the windows already open take it then, later ones by default.
void findProductIcon() {
    const std::string resources = tarvo::gtk::resourcesFolderOfExecutable();
    if (resources.empty()) return;
    gchar* share = g_path_get_dirname(resources.c_str());
    gchar* icons = g_build_filename(share, "icons", nullptr);
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    gchar** path = nullptr;
    gint count = 0;
    gtk_icon_theme_get_search_path(theme, &path, &count);
    bool known = false;
    for (gint i = 0; i < count; ++i) known = known || g_strcmp0(path[i], icons) == 0;
    g_strfreev(path);
    if (!known) gtk_icon_theme_append_search_path(theme, icons);
    g_free(icons);
    g_free(share);
    if (!gtk_icon_theme_has_icon(theme, "tarvodesk")) return;
    gtk_window_set_default_icon_name("tarvodesk");
    GList* open = gtk_window_list_toplevels();
    for (GList* each = open; each; each = each->next) {
        GtkWindow* window = GTK_WINDOW(each->data);
        if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) continue;  // menus
        if (!gtk_window_get_icon_name(window) && !gtk_window_get_icon(window))
            gtk_window_set_icon_name(window, "tarvodesk");
    }
    g_list_free(open);
}

gboolean findProductIconLater(gpointer) {
    findProductIcon();
    return G_SOURCE_REMOVE;
}

// Assistive technologies name the application by its accessible root, which GTK names after
// the program's file name: it is the product's name instead.
const gchar* productAccessibleName(AtkObject*) {
    return g_get_application_name();
}

void nameAccessibleRoot() {
    if (AtkObject* root = atk_get_root())
        ATK_OBJECT_GET_CLASS(root)->get_name = productAccessibleName;
}

int main(int argc, char** argv) {
    // Before the toolkit reads the locale, and before any thread starts.
    std::vector<tarvo::EnvironmentEntry> userEnvironment = tarvo::gtk::useChineseToolkitTexts();
    if (auto changed =
            tarvo::gtk::applyToolkitGl(tarvo::toolkitGl(tarvo::gtk::softwareRendering())))
        userEnvironment.push_back(std::move(*changed));
    tarvo::gtk::forwardLauncherActivation();
    tarvo::gtk::quietenSeatlessKeymapLookups();
    // The shell takes no arguments of its own; GTK's are left to GTK.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "%s\n", tarvo::linuxFailureTexts().noDisplay.c_str());
        return 1;
    }
    g_set_prgname("tarvodesk");
    g_set_application_name(tarvo::shellTexts.productName);
    // After the launch, which runs before the main loop's first turn, and after the first
    // window's drawing and start-up work, which come at higher priorities.
    g_idle_add_full(G_PRIORITY_LOW, findProductIconLater, nullptr, nullptr);
    nameAccessibleRoot();

    // Without a session bus there is no other copy to find: the shell runs on its own, and
    // GLib is kept from starting a bus of its own for it.
    const bool unique = tarvo::gtk::preventBusAutolaunch();
    GtkApplication* application = gtk_application_new(
        kApplicationId, unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);

    // Declared first, so it is destroyed last: background threads post through it until the
    // supervisor is gone (the supervisor's destructor cuts them off).
    tarvo::gtk::GtkPlatform platform;
    tarvo::PosixSupervisor service(platform);
    Shell shell{&platform, tarvo::Reader::create(platform, service, tarvo::linuxFailureTexts())};
    platform.attach(shell.reader);
    platform.attach(application);
    platform.attach(std::move(userEnvironment));

    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(onQuit), &shell);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit));
    g_object_unref(quit);
    GSimpleAction* hide = g_simple_action_new("hide", nullptr);
    g_signal_connect(hide, "activate", G_CALLBACK(onHide), &shell);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(hide));
    g_object_unref(hide);
    g_signal_connect(application, "startup", G_CALLBACK(onStartup), nullptr);
    g_signal_connect(application, "activate", G_CALLBACK(onActivate), &shell);

    // A second launch returns 0 here once the running copy has its activation.
    int status = g_application_run(G_APPLICATION(application), argc, argv);
    if (status == 0) status = shell.reader->exitStatus();
    shell.reader.reset();
    g_object_unref(application);
    return status;
}
