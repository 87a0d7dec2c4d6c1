// The process's environment as the toolkit and the programs the shell starts see it.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "toolkit_language.h"

namespace tarvo::gtk {

// Puts the core's language setup into this process's environment; call before the toolkit
// starts and before any thread. Returns the user's own values of what it changed.
std::vector<EnvironmentEntry> useChineseToolkitTexts();

// Hands the launcher's activation token on in the form the toolkit passes to a running copy
// (see activation_token.h). Call before the toolkit starts.
void forwardLauncherActivation();

// Opens the URL with the user's default handler for it, started with the user's own values
// of the given variables. False when no handler took it.
bool openWithDefaultHandler(GdkDisplay* display, const std::string& url,
                            const std::vector<EnvironmentEntry>& user);

}  // namespace tarvo::gtk
