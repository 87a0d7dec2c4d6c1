#include "gtk_platform.h"

#include <gdk/gdkwayland.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "atomic_write.h"
#include "bridge.h"
#include "compositor.h"
#include "display_facts.h"
#include "folders.h"
#include "guarded.h"
#include "launch_environment.h"
#include "menu_bar.h"
#include "panels.h"
#include "web_context.h"
#include "web_view_signals.h"
#include "window_fit.h"
#include "window_rules.h"

namespace tarvo::gtk {
namespace {

using Closure = std::function<void()>;

gboolean runClosure(gpointer data) {
    guarded([data] { (*static_cast<Closure*>(data))(); });
    return G_SOURCE_REMOVE;
}

void freeClosure(gpointer data) {
    delete static_cast<Closure*>(data);
}

// Touches nothing but GLib's main context, so any thread may call it at any time.
void addIdle(Closure fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, runClosure, new Closure(std::move(fn)), freeClosure);
}

void addTimeout(double seconds, Closure fn) {
    const double ms = std::ceil(std::max(seconds, 0.0) * 1000.0);
    const auto interval = ms >= double(UINT_MAX) ? UINT_MAX : static_cast<guint>(ms);
    g_timeout_add_full(G_PRIORITY_DEFAULT, interval, runClosure, new Closure(std::move(fn)),
                       freeClosure);
}

int toPixels(double points) {
    const double rounded = std::round(points);
    if (rounded >= double(INT_MAX)) return INT_MAX;
    if (rounded <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(rounded);
}

// The shell's windows look dark where the theme has a dark variant; the theme itself paints
// every piece of chrome (menus, title bars, dialogs), so its colours stay readable under any
// theme, light, dark or high-contrast. Only the page's own background is the shell's: black.
//
// The toolkit parses the theme when it makes its settings, and again when the variant changes:
// asked for as the setting's default before the settings exist, the dark variant is parsed
// once. A user's settings file that turns it off still comes after the default, and is
// overridden as before.
void preferDarkTheme() {
    constexpr const char* key = "gtk-application-prefer-dark-theme";
    auto* settingsClass = static_cast<GObjectClass*>(g_type_class_ref(GTK_TYPE_SETTINGS));
    GParamSpec* property = g_object_class_find_property(settingsClass, key);
    if (property && G_IS_PARAM_SPEC_BOOLEAN(property))
        G_PARAM_SPEC_BOOLEAN(property)->default_value = TRUE;
    g_type_class_unref(settingsClass);
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean dark = FALSE;
    g_object_get(settings, key, &dark, nullptr);
    if (!dark) g_object_set(settings, key, TRUE, nullptr);
}

void revealView(WebKitWebView* view) {
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         reinterpret_cast<gpointer>(&revealView));
    GtkWidget* widget = GTK_WIDGET(view);
    gtk_widget_set_child_visible(widget, TRUE);
    // The page takes the keys, as it would have had it been there when the window opened.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (GTK_IS_WINDOW(top) && !gtk_window_get_focus(GTK_WINDOW(top))) gtk_widget_grab_focus(widget);
}

void onRevealLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) revealView(view);
}

gboolean onRevealFailed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError*, gpointer) {
    revealView(view);
    return FALSE;
}

// The view is mapped once its first document is there (or its load failed), not with its
// window: see RenderingPlan::revealViewAtCommit. It has its size all along, so the page is
// laid out for it from the start. Call once the view is in its window.
void keepHiddenUntilCommitted(WebKitWebView* view) {
    gtk_widget_set_child_visible(GTK_WIDGET(view), FALSE);
    const auto marker = reinterpret_cast<gpointer>(&revealView);
    g_signal_connect(view, "load-changed", G_CALLBACK(onRevealLoad), marker);
    g_signal_connect(view, "load-failed", G_CALLBACK(onRevealFailed), marker);
}

}  // namespace

// One open shell window and its web view.
struct GtkPlatform::Shell {
    WindowId id;
    ViewId viewId;
    GtkWindow* window = nullptr;    // GTK's list of toplevels owns it until it is destroyed
    WebKitWebView* view = nullptr;  // our own reference, dropped with the Shell
    GtkAccelGroup* accel = nullptr;
    GdkGeometry minimum{};  // the size hints, kept to add the position hint to them
    GtkWidget* box = nullptr;
    GtkWidget* menuBar = nullptr;
    GtkMenuShell* windowsMenu = nullptr;
    bool reportQueued = false;  // a frame change waits for its idle turn

    Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    ~Shell() {
        if (view) g_object_unref(view);
        if (accel) g_object_unref(accel);
    }
};

GtkPlatform::GtkPlatform() {
    preferDarkTheme();
}

GtkPlatform::~GtkPlatform() {
    if (about_) g_signal_handlers_disconnect_by_data(about_, this);
    for (const auto& shell : shells_) {
        g_signal_handlers_disconnect_by_data(shell->window, this);
        disconnectViewSignals(shell->view);
    }
}

// ---- lookups ----

GtkPlatform::Shell* GtkPlatform::find(WindowId window) const {
    for (const auto& shell : shells_)
        if (shell->id == window) return shell.get();
    return nullptr;
}

GtkPlatform::Shell* GtkPlatform::findView(ViewId view) const {
    for (const auto& shell : shells_)
        if (shell->viewId == view) return shell.get();
    return nullptr;
}

GtkPlatform::Shell* GtkPlatform::findView(WebKitWebView* view) const {
    for (const auto& shell : shells_)
        if (shell->view == view) return shell.get();
    return nullptr;
}

GtkPlatform::Shell* GtkPlatform::findWindow(GtkWindow* window) const {
    for (const auto& shell : shells_)
        if (shell->window == window) return shell.get();
    return nullptr;
}

GtkWindow* GtkPlatform::windowOrNull(std::optional<WindowId> window) const {
    const Shell* shell = window ? find(*window) : nullptr;
    return shell ? shell->window : nullptr;
}

// ---- application ----

void GtkPlatform::installMenus(const MenuBar& bar) {
    menus_ = bar;
    for (const auto& shell : shells_) {
        if (shell->menuBar) gtk_widget_destroy(shell->menuBar);
        shell->menuBar = nullptr;
        shell->windowsMenu = nullptr;
        addMenuBar(*shell);
    }
    refreshWindowLists();
}

void GtkPlatform::addMenuBar(Shell& shell) {
    if (menus_.empty()) return;
    const WindowId id = shell.id;
    BuiltMenuBar built = buildMenuBar(menus_, shell.accel, [this, id](Action action) {
        if (auto r = reader()) r->perform(action, id);
    });
    shell.menuBar = built.bar;
    shell.windowsMenu = built.windowsMenu;
    gtk_box_pack_start(GTK_BOX(shell.box), built.bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(shell.box), built.bar, 0);
    // Shown now (it appears with its window), so that its height can be measured.
    gtk_widget_show_all(built.bar);
    if (plan_.redrawAfterMenus)
        g_signal_connect_swapped(built.bar, "deactivate", G_CALLBACK(gtk_widget_queue_draw),
                                 shell.view);
}

void GtkPlatform::listWindows(const std::vector<ListedWindow>& windows) {
    listed_ = windows;
    refreshWindowLists();
}

void GtkPlatform::refreshWindowLists() {
    const auto choose = [this](WindowId id) {
        if (auto r = reader()) r->chooseWindow(id);
    };
    for (const auto& shell : shells_)
        if (shell->windowsMenu) setWindowList(shell->windowsMenu, listed_, choose);
}

// The about panel is an ordinary window of the application: no window waits for it, its keys
// are the menu's keys, and a second request brings the open one forward.
void GtkPlatform::about(std::optional<WindowId>, const std::string& name) {
    if (about_) {
        gtk_window_present(GTK_WINDOW(about_));
        return;
    }
    about_ = GTK_WIDGET(g_object_new(GTK_TYPE_ABOUT_DIALOG, "program-name", name.c_str(), "version",
                                     TARVO_VERSION, "logo-icon-name", "tarvodesk", "modal", FALSE,
                                     nullptr));
    GtkAccelGroup* keys = gtk_accel_group_new();
    addKeys(menus_, keys, [this](Action action) { aboutAction(action); });
    gtk_window_add_accel_group(GTK_WINDOW(about_), keys);
    g_object_unref(keys);
    g_signal_connect(about_, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer) {
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                     }),
                     nullptr);
    g_signal_connect(about_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         static_cast<GtkPlatform*>(self)->about_ = nullptr;
                     }),
                     this);
    gtk_window_present(GTK_WINDOW(about_));
}

void GtkPlatform::aboutAction(Action action) {
    switch (action) {
        case Action::closeWindow:
            if (about_) gtk_widget_destroy(about_);
            return;
        case Action::minimize:
            if (about_) gtk_window_iconify(GTK_WINDOW(about_));
            return;
        case Action::cut:
        case Action::copy:
        case Action::paste:
        case Action::selectAll:
            return;  // the panel's own text keys are GTK's
        default:
            if (auto r = reader()) r->perform(action, std::nullopt);
            return;
    }
}

void GtkPlatform::activate(WindowId front) {
    if (GtkWindow* window = windowOrNull(front)) gtk_window_present(window);
}

void GtkPlatform::terminate() {
    if (terminated_) return;
    terminated_ = true;
    if (about_) gtk_widget_destroy(about_);
    // A frame change still waiting for its idle turn would be lost with the main loop.
    for (const auto& shell : shells_)
        if (shell->reportQueued) reportFrame(*shell);
    if (auto r = reader()) r->applicationWillTerminate();
    if (application_) {
        g_application_quit(G_APPLICATION(application_));
    } else if (gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

void GtkPlatform::alert(std::optional<WindowId> parent, const std::string& messageText,
                        const std::string& informativeText, const std::string& button,
                        std::function<void()> dismissed) {
    GtkWidget* dialog =
        gtk_message_dialog_new(windowOrNull(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_NONE, "%s", messageText.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             informativeText.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), messageText.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    showAlert(GTK_DIALOG(dialog), std::move(dismissed));
}

void GtkPlatform::errorAlert(std::optional<WindowId> parent, const std::string& title,
                             const std::string& errorText, const std::string& button) {
    runErrorAlert(windowOrNull(parent), title, errorText, button);
}

// ---- files ----

std::string GtkPlatform::userDataFolder() {
    return gtk::userDataFolder();
}

std::string GtkPlatform::resourcesFolder() {
    return resourcesFolderOfExecutable();
}

// ---- screens and windows ----

std::optional<KeptFrame> GtkPlatform::savedFrame(const std::string& name) {
    return frames_.load(name);
}

void GtkPlatform::saveFrame(const std::string& name, const KeptFrame& frame) {
    frames_.save(name, frame);
}

bool GtkPlatform::canPositionWindows() {
    GdkDisplay* display = gdk_display_get_default();
    return display && !GDK_IS_WAYLAND_DISPLAY(display);
}

std::optional<Rect> GtkPlatform::visibleScreen() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Without a designated primary monitor, the first one stands in for it.
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return Rect{{double(area.x), double(area.y)}, {double(area.width), double(area.height)}};
}

// The size the core gives is the window's inside (place() sizes the window, menu bar and web
// view): what is added around it is the desktop's title bar and borders, measured on the most
// recently opened window that is on screen, else estimated.
Size GtkPlatform::windowChrome() {
    for (auto shell = shells_.rbegin(); shell != shells_.rend(); ++shell) {
        if (gtk_widget_get_mapped(GTK_WIDGET((*shell)->window)))
            return decorations((*shell)->window);
    }
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const Size frame = decorations(GTK_WINDOW(probe));
    gtk_widget_destroy(probe);
    return frame;
}

WindowAndView GtkPlatform::makeWindow(const WindowSpec& shape, const Configuration& config) {
    auto shell = std::make_unique<Shell>();
    shell->id = WindowId{nextId_++};
    shell->viewId = ViewId{nextId_++};

    WebKitWebView* related = nullptr;
    if (config.relatedTo) {
        if (const Shell* opener = findView(*config.relatedTo)) related = opener->view;
    }
    const ViewId viewId = shell->viewId;
    WebKitWebView* view = makeWebView(context_.get(), related, config.messageHandlers,
                                      [this, viewId](const ScriptMessage& message) {
                                          if (auto r = reader())
                                              r->didReceiveScriptMessage(viewId, message);
                                      });
    shell->view = WEBKIT_WEB_VIEW(g_object_ref_sink(view));  // black under the page already
    applyCompositing(shell->view);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    shell->window = GTK_WINDOW(window);
    gtk_window_set_title(shell->window, shape.title.c_str());

    shell->accel = gtk_accel_group_new();
    gtk_window_add_accel_group(shell->window, shell->accel);
    shell->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), shell->box);
    gtk_box_pack_end(GTK_BOX(shell->box), GTK_WIDGET(shell->view), TRUE, TRUE, 0);
    if (plan_.revealViewAtCommit) keepHiddenUntilCommitted(shell->view);
    addMenuBar(*shell);

    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(onFocusIn), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(onFocusOut), this);
    // The application's window: it carries the application id (Wayland's app id) and the
    // activation of a second launch.
    if (application_) gtk_application_add_window(application_, shell->window);
    connectView(*shell);

    WindowAndView made{shell->id, shell->viewId, 0};
    if (shell->menuBar) {
        int natural = 0;
        gtk_widget_get_preferred_height(shell->menuBar, nullptr, &natural);
        made.menuBarHeight = natural;
    }
    shells_.push_back(std::move(shell));
    refreshWindowLists();
    return made;
}

void GtkPlatform::setMinimumSize(WindowId window, Size minimum) {
    Shell* shell = find(window);
    if (!shell) return;
    shell->minimum.min_width = toPixels(minimum.width);
    shell->minimum.min_height = toPixels(minimum.height);
    gtk_window_set_geometry_hints(shell->window, nullptr, &shell->minimum, GDK_HINT_MIN_SIZE);
}

void GtkPlatform::place(WindowId window, const Placement& placement) {
    Shell* shell = find(window);
    if (!shell) return;
    GtkWindow* gtkWindow = shell->window;
    gtk_window_resize(gtkWindow, toPixels(placement.size.width), toPixels(placement.size.height));
    if (placement.origin) {
        // Marked as the user's own position: window managers such as metacity place a new
        // window themselves unless told so.
        gtk_window_set_geometry_hints(gtkWindow, nullptr, &shell->minimum,
                                      GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_USER_POS));
        gtk_window_move(gtkWindow, toPixels(placement.origin->x), toPixels(placement.origin->y));
    }
    if (placement.maximised) gtk_window_maximize(gtkWindow);
}

void GtkPlatform::show(WindowId window) {
    if (GtkWindow* gtkWindow = windowOrNull(window)) {
        gtk_widget_show_all(GTK_WIDGET(gtkWindow));
        gtk_window_present(gtkWindow);
        // Keys go to the page from the start, as they do after a click into it.
        if (Shell* shell = find(window)) gtk_widget_grab_focus(GTK_WIDGET(shell->view));
    }
}

void GtkPlatform::raise(WindowId window) {
    Shell* shell = find(window);
    if (!shell) return;
    GtkWindow* gtkWindow = shell->window;
    const bool activates =
        compositorActivatesWindows(gtk_widget_get_display(GTK_WIDGET(gtkWindow)));
    if (raiseWay(activates, gtk_window_is_active(gtkWindow)) == RaiseWay::mapAfresh) {
        // GTK keeps the size and the maximised state across the new map.
        gtk_widget_hide(GTK_WIDGET(gtkWindow));
        gtk_widget_show(GTK_WIDGET(gtkWindow));
    }
    // The time of the user's action (a menu choice), else that of the activation, which GTK
    // takes from the second launch's startup id or activation token.
    gtk_window_present_with_time(gtkWindow, gtk_get_current_event_time());
}

void GtkPlatform::setTitle(WindowId window, const std::string& title) {
    if (GtkWindow* gtkWindow = windowOrNull(window)) gtk_window_set_title(gtkWindow, title.c_str());
}

void GtkPlatform::minimize(WindowId window) {
    if (GtkWindow* gtkWindow = windowOrNull(window)) gtk_window_iconify(gtkWindow);
}

// GTK keeps the window's size and maximised state, and the X server its place, while it is
// unmapped.
void GtkPlatform::withdraw(WindowId window) {
    if (GtkWindow* gtkWindow = windowOrNull(window)) gtk_widget_hide(GTK_WIDGET(gtkWindow));
}

void GtkPlatform::unwithdraw(WindowId window) {
    if (GtkWindow* gtkWindow = windowOrNull(window)) gtk_widget_show(GTK_WIDGET(gtkWindow));
}

void GtkPlatform::close(WindowId window) {
    if (GtkWindow* gtkWindow = windowOrNull(window)) gtk_window_close(gtkWindow);
}

void GtkPlatform::frameChanged(GtkWindow* window) {
    Shell* shell = findWindow(window);
    if (!shell || shell->reportQueued) return;
    // A move or resize sends a burst of events: report once the burst is over.
    shell->reportQueued = true;
    const WindowId id = shell->id;
    addIdle([this, id] {
        if (Shell* changed = find(id)) reportFrame(*changed);
    });
}

void GtkPlatform::reportFrame(Shell& shell) {
    shell.reportQueued = false;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(shell.window, &x, &y);
    gtk_window_get_size(shell.window, &width, &height);
    if (auto r = reader())
        r->windowFrameChanged(shell.id,
                              Rect{{double(x), double(y)}, {double(width), double(height)}},
                              gtk_window_is_maximized(shell.window));
}

void GtkPlatform::closed(GtkWindow* window) {
    Shell* shell = findWindow(window);
    if (!shell) return;
    const WindowId id = shell->id;
    if (auto r = reader()) r->windowWillClose(id);
    const auto entry = std::find_if(shells_.begin(), shells_.end(),
                                    [id](const auto& each) { return each->id == id; });
    if (entry == shells_.end()) return;
    g_signal_handlers_disconnect_by_data((*entry)->window, this);
    disconnectViewSignals((*entry)->view);
    shells_.erase(entry);
}

// ---- web views ----

DisplayFacts GtkPlatform::displayFacts() {
    return readDisplayFacts(gdk_display_get_default());
}

void GtkPlatform::prepareWebViews(const RenderingPlan& plan) {
    plan_ = plan;
    // The environment is set before the check's thread starts: it is not for threads.
    for (auto& changed : applyRenderer(plan)) userEnvironment_.push_back(std::move(changed));
    refuseUnsandboxedPages();
    sandboxCheckStarted_ = checkSandboxInBackground(
        [this](bool runs) { addIdle([this, runs] { sandboxKnown(runs); }); });
    context_.reset(makeWebContext());
    prepareWebContext(context_.get());
}

// WebKit starts a view's web process at its first load, and a related view's at once: a view
// made related to the first one and dropped again starts the first view's process while the
// service starts. Only once the sandbox is known to work: WebKit ends the whole program when a
// web process's sandbox cannot start.
void GtkPlatform::startWebProcess() {
    if (!plan_.startWebProcessEarly || shells_.empty()) return;
    g_object_unref(g_object_ref_sink(webkit_web_view_new_with_related_view(shells_.front()->view)));
}

void GtkPlatform::applyCompositing(WebKitWebView* view) const {
    if (!plan_.acceleratedCompositing)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void GtkPlatform::sandboxKnown(bool runs) {
    sandboxed_ = runs;
    if (runs) startWebProcess();
    auto waiting = std::move(sandboxQuestions_);
    sandboxQuestions_.clear();
    for (auto& answer : waiting) answer(runs);
}

void GtkPlatform::webProcessesSandboxed(std::function<void(bool sandboxed)> answer) {
    if (sandboxed_) {
        answer(*sandboxed_);
    } else if (!sandboxCheckStarted_) {
        answer(false);  // no check was started: no web content
    } else {
        sandboxQuestions_.push_back(std::move(answer));
    }
}

void GtkPlatform::load(ViewId view, const Request& request) {
    Shell* shell = findView(view);
    if (!shell) return;
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest)) {
        if (request.cache == Request::Cache::reloadIgnoringCache) {
            // WebKitGTK keeps a disk cache; these make it fetch from the server.
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
        for (const auto& [name, value] : request.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    admitFileUrls(shell->view);
    // The timeout is the controller's (it stops the view itself).
    webkit_web_view_load_request(shell->view, uriRequest);
    g_object_unref(uriRequest);
}

void GtkPlatform::restorePreviousPage(ViewId view) {
    Shell* shell = findView(view);
    if (shell && webkit_web_view_can_go_back(shell->view)) webkit_web_view_go_back(shell->view);
}

void GtkPlatform::reload(ViewId view) {
    Shell* shell = findView(view);
    if (!shell) return;
    // After a crash the page comes back in a new web process, which must be admitted first;
    // WebKit's own reload would then reload the empty document of that new process, so the
    // page's address is loaded again instead.
    const char* uri = webkit_web_view_get_uri(shell->view);
    if (!uri) {
        webkit_web_view_reload(shell->view);
        return;
    }
    const std::string again = uri;
    admitFileUrls(shell->view);
    webkit_web_view_load_uri(shell->view, again.c_str());
}

void GtkPlatform::edit(ViewId view, EditCommand command) {
    Shell* shell = findView(view);
    if (!shell) return;
    const char* name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
    switch (command) {
        case EditCommand::cut:
            name = WEBKIT_EDITING_COMMAND_CUT;
            break;
        case EditCommand::copy:
            name = WEBKIT_EDITING_COMMAND_COPY;
            break;
        case EditCommand::paste:
            name = WEBKIT_EDITING_COMMAND_PASTE;
            break;
        case EditCommand::selectAll:
            break;
    }
    webkit_web_view_execute_editing_command(shell->view, name);
}

void GtkPlatform::stopLoading(ViewId view) {
    if (Shell* shell = findView(view)) webkit_web_view_stop_loading(shell->view);
}

std::optional<std::string> GtkPlatform::title(ViewId view) {
    Shell* shell = findView(view);
    if (!shell) return std::nullopt;
    const char* text = webkit_web_view_get_title(shell->view);
    if (!text) return std::nullopt;
    return std::string(text);
}

bool GtkPlatform::webProcessesReachDisplay() {
    return sandboxReachesDisplay(gdk_display_get_default());
}

// ---- the outside world ----

void GtkPlatform::openInBrowser(const std::string& url, std::optional<WindowId>) {
    // Whether a browser took it is of no interest: the navigation stays cancelled either way.
    openWithDefaultHandler(gdk_display_get_default(), url, userEnvironment_);
}

// ---- panels ----

void GtkPlatform::savePanel(WindowId window, const PanelTexts& texts, const std::string& name,
                            std::function<void(std::optional<std::string>)> completion) {
    const auto screen = visibleScreen();
    runSavePanel(
        windowOrNull(window), texts, name,
        [screen](GtkWindow* panel) { keepOnScreen(panel, screen); }, std::move(completion));
}

void GtkPlatform::openPanel(WindowId window, const PanelTexts& texts, const FileFilter& filter,
                            std::function<void(std::optional<std::string>)> completion) {
    const auto screen = visibleScreen();
    runOpenPanel(
        windowOrNull(window), texts, filter,
        [screen](GtkWindow* panel) { keepOnScreen(panel, screen); }, std::move(completion));
}

std::optional<std::string> GtkPlatform::writeAtomically(const std::string& path,
                                                        const std::vector<unsigned char>& bytes) {
    return gtk::writeAtomically(path, bytes);
}

// ---- the main thread ----

void GtkPlatform::postToMain(std::function<void()> fn) {
    addIdle(std::move(fn));
}

void GtkPlatform::after(double seconds, std::function<void()> fn) {
    addTimeout(seconds, std::move(fn));
}

// ---- signals ----

void GtkPlatform::onDestroy(GtkWidget* widget, gpointer self) {
    guarded([&] { static_cast<GtkPlatform*>(self)->closed(GTK_WINDOW(widget)); });
}

gboolean GtkPlatform::onConfigure(GtkWidget* widget, GdkEvent*, gpointer self) {
    guarded([&] { static_cast<GtkPlatform*>(self)->frameChanged(GTK_WINDOW(widget)); });
    return FALSE;
}

gboolean GtkPlatform::onWindowState(GtkWidget* widget, GdkEventWindowState*, gpointer self) {
    guarded([&] { static_cast<GtkPlatform*>(self)->frameChanged(GTK_WINDOW(widget)); });
    return FALSE;
}

gboolean GtkPlatform::onFocusIn(GtkWidget* widget, GdkEvent*, gpointer self) {
    guarded([&] {
        auto* platform = static_cast<GtkPlatform*>(self);
        Shell* shell = platform->findWindow(GTK_WINDOW(widget));
        if (!shell) return;
        if (const auto r = platform->reader()) r->windowDidFocus(shell->id);
    });
    return FALSE;
}

gboolean GtkPlatform::onFocusOut(GtkWidget* widget, GdkEvent*, gpointer self) {
    guarded([&] {
        auto* platform = static_cast<GtkPlatform*>(self);
        Shell* shell = platform->findWindow(GTK_WINDOW(widget));
        if (!shell) return;
        if (const auto r = platform->reader()) r->windowDidLoseFocus(shell->id);
    });
    return FALSE;
}

// Every page-facing signal of the view goes to the controller through this one table of
// events; what no page may do is closed in web_view_signals.cpp.
void GtkPlatform::connectView(Shell& shell) {
    const ViewId id = shell.viewId;
    ViewEvents events;
    events.navigate = [this, id](const NavigationAction& action) {
        const auto r = reader();
        return r ? r->decidePolicy(id, action) : Policy::cancel;
    };
    events.create = [this, id](const NavigationAction& action) -> WebKitWebView* {
        const auto r = reader();
        if (!r) return nullptr;
        const auto created = r->createWebView(id, action);
        const Shell* made = created ? findView(*created) : nullptr;
        return made ? made->view : nullptr;
    };
    events.respond = [this, id](const PageResponse& response) {
        const auto r = reader();
        return r ? r->decideResponse(id, response) : Policy::cancel;
    };
    events.load = [this, id](LoadEvent event) {
        if (const auto r = reader()) r->loadChanged(id, event);
    };
    events.choose = [this, id](const ChooserEvidence& evidence, ChooserAnswer answer) {
        // Without a controller the answer is dropped, which cancels the request.
        if (const auto r = reader()) r->runOpenPanel(id, evidence, std::move(answer));
    };
    events.ended = [this, id](WebProcessEnd end) {
        if (const auto r = reader()) r->webProcessEnded(id, end);
    };
    events.input = [this, id] {
        if (const auto r = reader()) r->pageInput(id);
    };
    connectViewSignals(shell.view, std::move(events));
}

}  // namespace tarvo::gtk
