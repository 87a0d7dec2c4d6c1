/*
 * Runs file choosers and alerts without a nested main loop: each function shows its dialog,
 * returns, and reports later through a callback. A chooser's state sits in a PanelRun that the
 * dialog's "destroy" handler owns; a response and a destruction both lead to end(), which lets
 * only the first through and queues the completion as an idle. Alerts take the same route with a
 * bare function in place of the PanelRun. The delay means that a callback finds the dialog already
 * destroyed and may open another.
 */
#include "panels.h"

#include <glib.h>

#include <memory>
#include <utility>

#include "file_filter.h"
#include "guarded.h"

namespace tarvo::gtk {
namespace {

using Completion = std::function<void(std::optional<std::string>)>;

// One panel from show to end. The completion runs once, from an idle callback after the panel
// is gone, whichever way it ends: a response, or the panel destroyed with its window.
struct PanelRun {
    Completion completion;
    GtkFileFilter* filter = nullptr;    // open panels: the files the list shows
    std::optional<FileFilter> accepts;  // open panels: the files that may be chosen
    // Set by the first ending; answering a panel also destroys it, so end() is reached twice and
    // the second call must do nothing.
    bool ended = false;

    ~PanelRun() {
        if (filter) g_object_unref(filter);
    }
};

// Holds the result apart from the PanelRun, which is freed with the dialog, before the idle runs.
struct Ending {
    Completion completion;
    std::optional<std::string> path;
};

void end(PanelRun* run, std::optional<std::string> path) {
    if (run->ended) return;
    run->ended = true;
    auto* ending = new Ending{std::move(run->completion), std::move(path)};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            std::unique_ptr<Ending> e(static_cast<Ending*>(data));
            // An exception must not unwind through GLib's C main loop.
            try {
                if (e->completion) e->completion(std::move(e->path));
            } catch (...) {
                // Nothing can be reported from here; the panel has ended either way.
            }
            return G_SOURCE_REMOVE;
        },
        ending, nullptr);
}

std::optional<std::string> chosenPath(GtkFileChooser* chooser) {
    std::unique_ptr<gchar, decltype(&g_free)> name(gtk_file_chooser_get_filename(chooser), g_free);
    // The chooser has no name to give when nothing is selected or typed.
    if (!name) return std::nullopt;
    return std::string(name.get());
}

// What the core's filter rule reads of a chosen file.
ChosenFile chosenFile(const std::string& path) {
    ChosenFile file;
    // False for a folder or for a path that does not exist.
    file.regular = g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
    std::unique_ptr<gchar, decltype(&g_free)> base(g_path_get_basename(path.c_str()), g_free);
    std::unique_ptr<gchar, decltype(&g_free)> display(g_filename_display_name(base.get()), g_free);
    file.name = display.get();
    // With no data passed, the type is guessed from the name alone and the file is not read.
    std::unique_ptr<gchar, decltype(&g_free)> type(
        g_content_type_guess(path.c_str(), nullptr, 0, nullptr), g_free);
    std::unique_ptr<gchar, decltype(&g_free)> mime(
        type ? g_content_type_get_mime_type(type.get()) : nullptr, g_free);
    if (mime) file.type = mime.get();
    return file;
}

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto* run = static_cast<PanelRun*>(data);
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        // With no path the check below is skipped and the panel ends with nothing, like a cancel.
        // Save panels have no accepts, so they take whatever path was chosen.
        path = chosenPath(GTK_FILE_CHOOSER(dialog));
        // The core's rule: a typed path outside the filter keeps the panel open.
        if (path && run->accepts && !filterAccepts(*run->accepts, chosenFile(*path))) return;
    }
    // This comes before the destroy, whose own end() carries no path and would otherwise win; run
    // may also be freed by the destroy, so it is not touched after it.
    end(run, std::move(path));
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void onDestroy(GtkWidget*, gpointer data) {
    end(static_cast<PanelRun*>(data), std::nullopt);
}

// Builds the dialog, lets configure set what is particular to saving or opening, then hands run to
// the dialog and shows it.
void runPanel(GtkWindow* parent, GtkFileChooserAction action, const PanelTexts& texts,
              const PanelFit& fit, std::unique_ptr<PanelRun> run,
              const std::function<void(GtkFileChooser*)>& configure) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        texts.title.c_str(), parent, action, texts.cancel.c_str(), GTK_RESPONSE_CANCEL,
        texts.accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // Only local files have a path, and a path is what chosenPath reads.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    configure(chooser);
    // Until here the unique_ptr would free run if configure threw; from here the notifier of the
    // "destroy" handler does. The "response" handler only borrows it.
    PanelRun* raw = run.release();
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), raw);
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(onDestroy), raw,
        [](gpointer p, GClosure*) { delete static_cast<PanelRun*>(p); }, GConnectFlags(0));
    if (fit) fit(GTK_WINDOW(dialog));
    gtk_widget_show(dialog);
}

}  // namespace

void runSavePanel(GtkWindow* parent, const PanelTexts& texts, const std::string& name,
                  const PanelFit& fit, Completion completion) {
    auto run = std::make_unique<PanelRun>();
    run->completion = std::move(completion);
    // No folder is set: the chooser opens in the toolkit's default.
    runPanel(parent, GTK_FILE_CHOOSER_ACTION_SAVE, texts, fit, std::move(run),
             [&name](GtkFileChooser* chooser) {
                 // The toolkit asks before replacing an existing file, and "response" arrives only
                 // once the user has agreed.
                 gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                 gtk_file_chooser_set_current_name(chooser, name.c_str());
             });
}

void runOpenPanel(GtkWindow* parent, const PanelTexts& texts, const FileFilter& filter,
                  const PanelFit& fit, Completion completion) {
    auto run = std::make_unique<PanelRun>();
    run->completion = std::move(completion);
    GtkFileFilter* files = gtk_file_filter_new();
    // A new filter is floating; sinking it gives the run a reference of its own, which ~PanelRun
    // drops. The chooser takes another when the filter is added.
    g_object_ref_sink(files);
    gtk_file_filter_set_name(files, filter.name.c_str());
    for (const auto& type : filter.mimeTypes) gtk_file_filter_add_mime_type(files, type.c_str());
    for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(files, pattern.c_str());
    run->filter = files;
    // GTK's filter only narrows the list, and a name can still be typed, so onResponse needs the
    // rule itself.
    run->accepts = filter;
    runPanel(parent, GTK_FILE_CHOOSER_ACTION_OPEN, texts, fit, std::move(run),
             [files](GtkFileChooser* chooser) {
                 gtk_file_chooser_add_filter(chooser, files);
                 gtk_file_chooser_set_filter(chooser, files);
             });
}

void showAlert(GtkDialog* dialog, std::function<void()> dismissed) {
    // Freed by the "destroy" handler's notifier, with the function still inside if it never ran.
    auto* pending = new std::function<void()>(std::move(dismissed));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
                         gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     nullptr);
    // Destroyed by its button, by the window manager's close, or with its parent: dismissed
    // runs once, after the dialog is gone.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* fn = static_cast<std::function<void()>*>(data);
            if (!*fn) return;  // GTK may emit "destroy" more than once
            // The function moves to the idle because pending may be freed before the idle runs. It
            // is then cleared, as a moved-from std::function need not be empty and the check above
            // relies on that.
            auto* later = new std::function<void()>(std::move(*fn));
            *fn = nullptr;
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer p) -> gboolean {
                    guarded(*static_cast<std::function<void()>*>(p));
                    return G_SOURCE_REMOVE;
                },
                later, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
        }),
        pending, [](gpointer p, GClosure*) { delete static_cast<std::function<void()>*>(p); },
        GConnectFlags(0));
    gtk_widget_show(GTK_WIDGET(dialog));
}

void runErrorAlert(GtkWindow* parent, const std::string& title, const std::string& text,
                   const std::string& button, std::function<void()> dismissed) {
    // The text goes in as an argument, not as the format, so a percent sign in it, as in "50%
    // done", is shown as it is.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Without a callback an empty lambda stands in, and the alert takes the same path.
    showAlert(
        GTK_DIALOG(dialog), dismissed ? std::move(dismissed) : [] {});
}

}  // namespace tarvo::gtk
