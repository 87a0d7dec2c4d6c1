// Every signal through which a page can act on the shell, in one place (web_view_signals.cpp):
// each either goes to the controller's decision or is closed there, with the reason.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "bridge.h"
#include "controller.h"
#include "load_cycle.h"
#include "page_requests.h"

namespace tarvo::gtk {

// Where one view's page requests go. Each runs on the main thread; none may throw into GTK
// (each call is guarded).
struct ViewEvents {
    std::function<Policy(const NavigationAction&)> navigate;
    // A page asks for a new window: the view to load it into, or null.
    std::function<WebKitWebView*(const NavigationAction&)> create;
    std::function<Policy(const PageResponse&)> respond;
    std::function<void(LoadEvent)> load;
    std::function<void(const ChooserEvidence&, ChooserAnswer)> choose;
    std::function<void(WebProcessEnd)> ended;
    std::function<void()> input;  // the user pressed a mouse button or a key in the page
};

// Connects every page-facing signal of the view and sets what its settings must close.
void connectViewSignals(WebKitWebView* view, ViewEvents events);
// Disconnects them (the view may outlive its window's entry for a moment).
void disconnectViewSignals(WebKitWebView* view);

// Takes away WebKit's variable for running pages unsandboxed. It changes the environment:
// call before any thread starts.
void refuseUnsandboxedPages();
// Closes the doors of the web context shared by every view (downloads, notifications) and
// turns the web process sandbox on. Call once, before the first view.
void prepareWebContext(WebKitWebContext* context);
// Whether the web process sandbox can start on this system, found out on a thread of its own
// (bubblewrap is run once, as WebKit runs it): whenKnown gets the answer on that thread. The
// thread is not waited for, not even at the exit: a check held up must not hold up the quit.
// False when no thread could be started.
bool checkSandboxInBackground(std::function<void(bool runs)> whenKnown);

}  // namespace tarvo::gtk
