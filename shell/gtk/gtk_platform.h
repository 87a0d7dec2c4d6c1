// The core's three platform roles on GTK 3 and WebKitGTK: each call becomes one or two toolkit
// calls, each toolkit signal one call on the controller. Nothing here decides what the shell
// does.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller.h"
#include "frame_store.h"
#include "platform.h"
#include "toolkit_language.h"

namespace tarvo::gtk {

class GtkPlatform final : public Platform {
  public:
    GtkPlatform();
    // Disconnects every handler that points here; the windows themselves end with the process.
    ~GtkPlatform() override;
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    // The controller that the toolkit's signals go to.
    void attach(std::weak_ptr<Reader> reader) { reader_ = std::move(reader); }
    // The application whose windows these are and which quitting ends; without one, quitting
    // ends gtk_main.
    void attach(GtkApplication* application) { application_ = application; }
    // The user's own values of the environment variables the shell changed for itself, given
    // back to the programs it starts for the user (the browser).
    void attach(std::vector<EnvironmentEntry> userEnvironment) {
        userEnvironment_ = std::move(userEnvironment);
    }

    // ---- the event loop ----
    void postToMain(std::function<void()> fn) override;
    void after(double seconds, std::function<void()> fn) override;

    // ---- files ----
    std::string userDataFolder() override;
    std::string resourcesFolder() override;
    std::optional<std::string> writeAtomically(const std::string& path,
                                               const std::vector<unsigned char>& bytes) override;
    std::optional<KeptFrame> savedFrame(const std::string& name) override;
    void saveFrame(const std::string& name, const KeptFrame& frame) override;

    // ---- the desktop ----
    void installMenus(const MenuBar& bar) override;
    void activate(WindowId front) override;
    void terminate() override;
    void alert(std::optional<WindowId> parent, const std::string& messageText,
               const std::string& informativeText, const std::string& button,
               std::function<void()> dismissed) override;
    void errorAlert(std::optional<WindowId> parent, const std::string& title,
                    const std::string& errorText, const std::string& button) override;
    void about(std::optional<WindowId> parent, const std::string& name) override;
    void listWindows(const std::vector<ListedWindow>& windows) override;

    std::optional<Rect> visibleScreen() override;
    bool canPositionWindows() override;
    Size windowChrome() override;
    WindowAndView makeWindow(const WindowSpec& shape, const Configuration& config) override;
    void setMinimumSize(WindowId window, Size minimum) override;
    void place(WindowId window, const Placement& placement) override;
    void show(WindowId window) override;
    void raise(WindowId window) override;
    void setTitle(WindowId window, const std::string& title) override;
    void minimize(WindowId window) override;
    void withdraw(WindowId window) override;
    void unwithdraw(WindowId window) override;
    void close(WindowId window) override;

    void load(ViewId view, const Request& request) override;
    void stopLoading(ViewId view) override;
    std::optional<std::string> title(ViewId view) override;
    void reload(ViewId view) override;
    void restorePreviousPage(ViewId view) override;
    void edit(ViewId view, EditCommand command) override;
    DisplayFacts displayFacts() override;
    void prepareWebViews(const RenderingPlan& plan) override;
    void webProcessesSandboxed(std::function<void(bool sandboxed)> answer) override;
    bool webProcessesReachDisplay() override;

    void openInBrowser(const std::string& url, std::optional<WindowId> from) override;

    void savePanel(WindowId window, const PanelTexts& texts, const std::string& name,
                   std::function<void(std::optional<std::string>)> completion) override;
    void openPanel(WindowId window, const PanelTexts& texts, const FileFilter& filter,
                   std::function<void(std::optional<std::string>)> completion) override;

  private:
    struct Shell;

    std::shared_ptr<Reader> reader() const { return reader_.lock(); }
    Shell* find(WindowId window) const;
    Shell* findView(ViewId view) const;
    Shell* findView(WebKitWebView* view) const;
    Shell* findWindow(GtkWindow* window) const;
    GtkWindow* windowOrNull(std::optional<WindowId> window) const;

    void addMenuBar(Shell& shell);
    void aboutAction(Action action);
    void refreshWindowLists();
    void closed(GtkWindow* window);
    void frameChanged(GtkWindow* window);
    void reportFrame(Shell& shell);

    static void onDestroy(GtkWidget* widget, gpointer self);
    void applyCompositing(WebKitWebView* view) const;
    void startWebProcess();
    void sandboxKnown(bool runs);
    static gboolean onConfigure(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean onWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean onFocusIn(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean onFocusOut(GtkWidget* widget, GdkEvent* event, gpointer self);
    void connectView(Shell& shell);

    std::weak_ptr<Reader> reader_;
    GtkApplication* application_ = nullptr;
    MenuBar menus_;
    std::vector<ListedWindow> listed_;            // what every windows menu lists
    std::vector<std::unique_ptr<Shell>> shells_;  // the open windows' toolkit objects
    std::uint64_t nextId_ = 1;
    bool terminated_ = false;
    FrameStore frames_;
    struct Unref {
        void operator()(gpointer object) const { g_object_unref(object); }
    };
    // The run's one web context: every fresh view is made on it (related views take it from
    // their opener).
    std::unique_ptr<WebKitWebContext, Unref> context_;
    GtkWidget* about_ = nullptr;  // the about panel while it is open
    std::vector<EnvironmentEntry> userEnvironment_;
    RenderingPlan plan_;
    bool sandboxCheckStarted_ = false;  // with the web context
    std::optional<bool> sandboxed_;     // its answer, once it has come to the main thread
    std::vector<std::function<void(bool)>> sandboxQuestions_;  // asked before it came
};

}  // namespace tarvo::gtk
