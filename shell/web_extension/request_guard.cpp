#include "request_guard.h"

#include "confinement.h"

namespace tarvo::extension {
namespace {

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request,
                       WebKitURIResponse* redirectedResponse, gpointer) {
    bool allowed = false;
    try {
        const char* uri = webkit_uri_request_get_uri(request);
        allowed = uri && requestAllowed({uri, redirectedResponse != nullptr});
    } catch (...) {
        allowed = false;  // nothing may cross into WebKit; what cannot be judged is refused
    }
    return allowed ? FALSE : TRUE;  // TRUE cancels the request
}

}  // namespace

void guardRequests(WebKitWebPage* page) {
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace tarvo::extension
