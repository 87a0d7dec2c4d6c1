/*
 * Adjusts the process's own environment and opens URLs in the user's default program.
 * chineseToolkitTexts and forwardedActivation work out the entries, reading through the helpers
 * here, and apply writes them. The list useChineseToolkitTexts returns can be passed to
 * openWithDefaultHandler, so the launched program gets those values instead of the shell's.
 */
#include "launch_environment.h"

#include <clocale>
#include <cstdlib>

#include "activation_token.h"

namespace tarvo::gtk {

namespace {

// An unset variable gives nullopt, one set to nothing an empty string.
std::optional<std::string> variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

// Whether the C library can load the locale (setlocale would take it).
bool available(const std::string& name) {
    locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), locale_t{});
    if (!locale) return false;
    freelocale(locale);
    return true;
}

// An entry without a value removes the variable. Changing the environment is not thread-safe, so
// run this before other threads start.
void apply(const std::vector<EnvironmentEntry>& entries) {
    for (const auto& entry : entries) {
        if (entry.value)
            g_setenv(entry.name.c_str(), entry.value->c_str(), TRUE);
        else
            g_unsetenv(entry.name.c_str());
    }
}

}  // namespace

std::vector<EnvironmentEntry> useChineseToolkitTexts() {
    const LanguageSetup setup = chineseToolkitTexts(variable, available);
    apply(setup.apply);
    return setup.restore;
}

void forwardLauncherActivation() {
    apply(forwardedActivation(variable));
}

bool openWithDefaultHandler(GdkDisplay* display, const std::string& url,
                            const std::vector<EnvironmentEntry>& user) {
    GdkAppLaunchContext* context = display ? gdk_display_get_app_launch_context(display) : nullptr;
    GAppLaunchContext* launch = context ? G_APP_LAUNCH_CONTEXT(context) : nullptr;
    if (launch) {
        // Changes only the launch context's environment; the shell keeps its own.
        for (const auto& entry : user) {
            if (entry.value)
                g_app_launch_context_setenv(launch, entry.name.c_str(), entry.value->c_str());
            else
                g_app_launch_context_unsetenv(launch, entry.name.c_str());
        }
    }
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(url.c_str(), launch, &error);
    g_clear_error(&error);
    // launch is the same object under a cast, so one unref releases both.
    if (context) g_object_unref(context);
    return opened;
}

}  // namespace tarvo::gtk
