// First version: simple dialogs. Modal handling and filters follow.
#include "panels.h"

#include <glib.h>

namespace tarvo::gtk {

void runSavePanel(GtkWindow* parent, const std::string& name,
                  std::function<void(std::optional<std::string>)> completion) {
    (void)parent;
    (void)name;
    completion(std::nullopt);
}

void runOpenPanel(GtkWindow* parent, const FileFilter& filter,
                  std::function<void(std::optional<std::string>)> completion) {
    (void)parent;
    (void)filter;
    completion(std::nullopt);
}

std::optional<std::string> writeAtomically(const std::string& path,
                                           const std::vector<unsigned char>& bytes) {
    GError* error = nullptr;
    if (g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                                 static_cast<gssize>(bytes.size()),
                                 static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                    G_FILE_SET_CONTENTS_DURABLE),
                                 0644, &error))
        return std::nullopt;
    std::string text = error ? error->message : "write failed";
    g_clear_error(&error);
    return text;
}

void runErrorAlert(GtkWindow* parent, const std::string& text) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "好", GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace tarvo::gtk
