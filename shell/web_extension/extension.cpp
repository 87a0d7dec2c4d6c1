// Loaded by WebKit into every web process of the shell, in the sandbox. It translates and
// decides nothing itself: the request rule is the core's, and the page id is WebKit's.
#include <webkit2/webkit-web-extension.h>

#include "page_identity.h"
#include "request_guard.h"

namespace {

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    tarvo::extension::guardRequests(page);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    tarvo::extension::identifyPages();
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
