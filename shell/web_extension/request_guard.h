// Asks the core's request rule about each request a page's process is about to send, the
// targets of server redirects included, and cancels what the rule refuses before WebKit
// follows it: a redirect to file: or data: then ends that load and leaves the page as it was
// (followed, it would replace the page or make WebKit end the web process).
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace tarvo::extension {

void guardRequests(WebKitWebPage* page);

}  // namespace tarvo::extension
