// Loaded by WebKit into every web process of the shell. It asks the core's request rule about
// each request the process is about to send, the targets of server redirects included, and
// cancels what the rule refuses before WebKit follows it: a redirect to file: or data: then
// ends that load and leaves the page as it was (followed, it would replace the page or make
// WebKit end the web process). It translates and decides nothing itself.
#include <webkit2/webkit-web-extension.h>

#include "confinement.h"

namespace {

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request,
                       WebKitURIResponse* redirectedResponse, gpointer) {
    bool allowed = false;
    try {
        const char* uri = webkit_uri_request_get_uri(request);
        allowed = uri && tarvo::requestAllowed({uri, redirectedResponse != nullptr});
    } catch (...) {
        allowed = false;  // nothing may cross into WebKit; what cannot be judged is refused
    }
    return allowed ? FALSE : TRUE;  // TRUE cancels the request
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
