// Window-modal save and open panels and the alerts, with the texts the controller gives.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace tarvo::gtk {

// Called with each new panel before it is shown, to keep it on the screen.
using PanelFit = std::function<void(GtkWindow*)>;

// A save chooser, modal for parent, the name filled in, the platform's default folder,
// overwrite confirmation on. completion runs once on the main thread with the chosen path or
// nothing.
void runSavePanel(GtkWindow* parent, const PanelTexts& texts, const std::string& name,
                  const PanelFit& fit, std::function<void(std::optional<std::string>)> completion);

// An open chooser, modal for parent, exactly one file, no folders, only the filter's files.
void runOpenPanel(GtkWindow* parent, const PanelTexts& texts, const FileFilter& filter,
                  const PanelFit& fit, std::function<void(std::optional<std::string>)> completion);

// Shows the dialog, modal, and returns at once: no nested main loop. When it is answered or
// closed in any way it is destroyed and dismissed runs once (from an idle callback).
void showAlert(GtkDialog* dialog, std::function<void()> dismissed);

// A modal message dialog with the error's text and one button. Returns at once; dismissed, if
// any, runs once when it has gone. parent may be null.
void runErrorAlert(GtkWindow* parent, const std::string& title, const std::string& text,
                   const std::string& button, std::function<void()> dismissed = nullptr);

}  // namespace tarvo::gtk
