#include "web_context.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <optional>
#include <string>

#include "confinement.h"
#include "display_socket.h"
#include "folders.h"

namespace tarvo::gtk {
namespace {

// WebKit features that would let a page outlive its load, or make the network layer open a
// connection or a name lookup of its own before any request is decided.
constexpr const char* kFeaturesOff[] = {
    "ServiceWorkers",  // a worker would answer the next navigation itself
    "ServiceWorkerNavigationPreload",
    "LinkPreconnect",            // <link rel=preconnect>
    "LinkPreconnectEarlyHints",  // 103 answers' preconnect hints
    "LinkDNSPrefetch",           // <link rel=dns-prefetch>
    "LinkPrefetch",              // <link rel=prefetch>
};

// Whether a server answers on the socket file. A file alone proves nothing: an X server that
// was killed leaves its socket behind, and a new server on the same display number may listen
// only on the abstract socket, which the sandbox cannot reach.
bool socketAnswers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}

}  // namespace

WebKitWebContext* makeWebContext() {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    webkit_website_data_manager_set_itp_enabled(data, FALSE);
    const std::string direct = serviceHostPort();
    const gchar* ignore[] = {direct.c_str(), nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(refusingProxy, ignore);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           proxy);
    webkit_network_proxy_settings_free(proxy);
    // The request guard (shell/web_extension): WebKit loads it into each web process and
    // gives the sandbox read access to this folder.
    const std::string extensions = webExtensionsFolderOfExecutable();
    if (!extensions.empty())
        webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
    return context;
}

void confineSettings(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        const char* id = webkit_feature_get_identifier(feature);
        for (const char* off : kFeaturesOff) {
            if (g_strcmp0(id, off) == 0)
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

bool sandboxReachesDisplay(GdkDisplay* display) {
    if (!display) return false;
    DisplayKind kind = DisplayKind::other;
    std::optional<std::string> name;
    if (GDK_IS_X11_DISPLAY(display)) {
        kind = DisplayKind::x11;
        if (const char* text = gdk_display_get_name(display)) name = text;
    } else if (GDK_IS_WAYLAND_DISPLAY(display)) {
        kind = DisplayKind::wayland;
        if (const char* text = g_getenv("WAYLAND_DISPLAY")) name = text;
    }
    std::optional<std::string> runtime;
    if (const char* folder = g_get_user_runtime_dir()) runtime = folder;
    const auto socket = sandboxDisplaySocket(kind, name, runtime);
    return socket && socketAnswers(*socket);
}

void admitFileUrls(WebKitWebView* view) {
    webkit_web_view_load_html(view, "", "file:///");
}

}  // namespace tarvo::gtk
