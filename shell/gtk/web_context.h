// The one web context of a run. Every view of the shell is made on it, so all windows share
// one session (the service's cookie works in each of them), and that session is ephemeral:
// cookies, storage, databases, caches and service workers live in memory and end with the run.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tarvo::gtk {

// The context, with its network confined to the service (see confinement.h): a request to any
// other host or port goes to a proxy that cannot be connected to, so it fails before any name
// lookup, TCP connection or TLS handshake, whatever address form the page wrote. A new
// reference; the caller owns it.
WebKitWebContext* makeWebContext();

// What each view's settings must close for web content to stay in: service workers, and the
// prefetch, preconnect and DNS prefetch hints (the network layer would act on them itself).
void confineSettings(WebKitSettings* settings);

// Whether WebKit's web process sandbox is given the socket of this display (see
// display_socket.h): a local X11 or Wayland socket that exists.
bool sandboxReachesDisplay(GdkDisplay* display);

// Lets the view's web process name file: URLs to WebKit without being ended for it. WebKit
// ends a web process that reports a file: URL it was never handed, and a server redirect to
// file: makes the process report one before any policy is asked (the process would end on every
// such answer, and its page with it). Once the process is known to have seen "file:///", the
// process itself refuses the redirect, as an http page may not show a file, and the page stays
// as it was. Nothing becomes readable: no policy, security rule or sandbox changes, and the
// navigation started here to hand the process that URL is refused by the shell's own policy.
// Call before each load that may start a new web process.
void admitFileUrls(WebKitWebView* view);

}  // namespace tarvo::gtk
