#include "session_bus.h"

#include <glib.h>
#include <sys/stat.h>

#include <memory>

namespace tarvo::gtk {

bool preventBusAutolaunch() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    std::unique_ptr<gchar, decltype(&g_free)> socket(
        g_build_filename(g_get_user_runtime_dir(), "bus", nullptr), g_free);
    struct stat info {};
    if (::stat(socket.get(), &info) == 0 && S_ISSOCK(info.st_mode)) return true;
    // An address with a transport that no D-Bus library connects to: every attempt fails at
    // once, and none starts a bus.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", TRUE);
    return false;
}

}  // namespace tarvo::gtk
