#include "web_view_signals.h"

#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "guarded.h"
#include "web_context.h"

namespace tarvo::gtk {
namespace {

constexpr const char* kEventsKey = "tarvo-view-events";
// WebKitGTK starts the web process sandbox with the bubblewrap found here at its build.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

ViewEvents* eventsOf(gpointer data) {
    return static_cast<ViewEvents*>(data);
}

NavigationAction actionOf(WebKitNavigationAction* action, bool hasTargetFrame) {
    NavigationAction out;
    if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
        if (const char* uri = webkit_uri_request_get_uri(request)) out.url = uri;
    }
    out.linkActivated =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    out.hasTargetFrame = hasTargetFrame;
    out.userGesture = webkit_navigation_action_is_user_gesture(action);
    return out;
}

PageResponse responseOf(WebKitResponsePolicyDecision* decision) {
    PageResponse out;
    if (WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision)) {
        if (const char* uri = webkit_uri_response_get_uri(response)) out.url = uri;
        out.status = static_cast<int>(webkit_uri_response_get_status_code(response));
    }
    out.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    out.displayable = webkit_response_policy_decision_is_mime_type_supported(decision);
    return out;
}

// ---- routed to the controller ----

// Navigations, new-window requests and responses, in every frame: the core decides; anything
// that is not decided is refused.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    Policy policy = Policy::cancel;
    guarded([&] {
        ViewEvents* events = eventsOf(data);
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                policy = events->navigate(
                    actionOf(action, type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION));
                break;
            }
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
                policy = events->respond(responseOf(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
                break;
            default:
                break;
        }
    });
    if (policy == Policy::allow) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    GtkWidget* made = nullptr;
    guarded([&] {
        // WebKit loads the request into the returned view itself.
        if (WebKitWebView* view = eventsOf(data)->create(actionOf(action, false)))
            made = GTK_WIDGET(view);
    });
    return made;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    guarded([&] {
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                eventsOf(data)->load(LoadEvent::started);
                break;
            case WEBKIT_LOAD_COMMITTED:
                eventsOf(data)->load(LoadEvent::committed);
                break;
            case WEBKIT_LOAD_FINISHED:
                eventsOf(data)->load(LoadEvent::finished);
                break;
            default:
                break;
        }
    });
}

// The user's own input to the page (not handled here: WebKit gets it as before).
gboolean onUserInput(WebKitWebView*, GdkEvent* event, gpointer data) {
    guarded([&] {
        if (event->type == GDK_BUTTON_PRESS || event->type == GDK_KEY_PRESS)
            eventsOf(data)->input();
    });
    return FALSE;
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    guarded([&] { eventsOf(data)->load(LoadEvent::failed); });
    // Handled: no error page is loaded in its place (it would count as a finished load).
    return TRUE;
}

void onTitle(WebKitWebView*, GParamSpec*, gpointer data) {
    guarded([&] { eventsOf(data)->load(LoadEvent::titleChanged); });
}

gboolean onFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
    ViewEvents* events = eventsOf(data);
    return runFileChooser(view, request,
                          [events](const ChooserEvidence& evidence, ChooserAnswer answer) {
                              events->choose(evidence, std::move(answer));
                          });
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
    guarded([&] {
        WebProcessEnd end = WebProcessEnd::crashed;
        if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = WebProcessEnd::exceededMemory;
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) end = WebProcessEnd::endedByShell;
        eventsOf(data)->ended(end);
    });
}

// Script dialogs are answered by the core's rule and never drawn.
gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    guarded([&] {
        ScriptDialogKind kind = ScriptDialogKind::alert;
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                kind = ScriptDialogKind::confirm;
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                kind = ScriptDialogKind::prompt;
                break;
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                kind = ScriptDialogKind::beforeUnload;
                break;
            default:
                break;
        }
        const ScriptDialogAnswer answer = answerScriptDialog(kind);
        if (kind == ScriptDialogKind::confirm || kind == ScriptDialogKind::beforeUnload)
            webkit_script_dialog_confirm_set_confirmed(dialog, answer.confirmed);
        // A prompt whose text is never set returns null.
        if (kind == ScriptDialogKind::prompt && answer.text)
            webkit_script_dialog_prompt_set_text(dialog, answer.text->c_str());
    });
    return TRUE;
}

ContextMenuEntry entryOf(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item)) return ContextMenuEntry::separator;
    switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
            return ContextMenuEntry::cut;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            return ContextMenuEntry::copy;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
            return ContextMenuEntry::paste;
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            return ContextMenuEntry::selectAll;
        default:
            return ContextMenuEntry::other;
    }
}

// The menu keeps what the core keeps; with nothing kept, no menu is shown.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
    bool empty = true;
    guarded([&] {
        std::vector<WebKitContextMenuItem*> items;
        std::vector<ContextMenuEntry> entries;
        for (GList* each = webkit_context_menu_get_items(menu); each; each = each->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
            items.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
            entries.push_back(entryOf(item));
        }
        const auto kept = keptContextMenuEntries(entries);
        std::vector<bool> keep(items.size(), false);
        for (std::size_t i : kept) keep[i] = true;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!keep[i]) webkit_context_menu_remove(menu, items[i]);
            g_object_unref(items[i]);
        }
        empty = kept.empty();
    });
    return empty ? TRUE : FALSE;
}

// ---- answered by the core's table (page_requests.h) ----

bool allowed(PageAsk ask) {
    return answerPageAsk(ask) == PageAnswer::allow;
}

// TRUE stops the print dialog.
gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) {
    return allowed(PageAsk::print) ? FALSE : TRUE;
}

// TRUE keeps the window from going fullscreen.
gboolean onEnterFullscreen(WebKitWebView*, gpointer) {
    return allowed(PageAsk::fullscreen) ? FALSE : TRUE;
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (allowed(PageAsk::permission)) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

gboolean onQueryPermissionState(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
    webkit_permission_state_query_finish(query, allowed(PageAsk::permissionQuery)
                                                    ? WEBKIT_PERMISSION_STATE_GRANTED
                                                    : WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

// TRUE: handled, so the toolkit shows nothing.
gboolean onShowNotification(WebKitWebView*, WebKitNotification*, gpointer) {
    return allowed(PageAsk::notification) ? FALSE : TRUE;
}

// Allowed, the toolkit's own credentials dialog would ask.
gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
    if (allowed(PageAsk::authentication)) return FALSE;
    webkit_authentication_request_cancel(request);
    return TRUE;
}

gboolean onColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer) {
    if (allowed(PageAsk::colourChooser)) return FALSE;
    webkit_color_chooser_request_cancel(request);
    return TRUE;
}

// Refused: the load fails with no error page and no exception is offered. The toolkit has no
// exception of its own to offer, so an allowed one would show its error page.
gboolean onTlsError(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer) {
    return allowed(PageAsk::certificateError) ? FALSE : TRUE;
}

void onClose(WebKitWebView* view, gpointer) {
    if (!allowed(PageAsk::closeWindow)) return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(toplevel)) gtk_window_close(GTK_WINDOW(toplevel));
}

// Messages from a web process extension: the shell loads none, so none is answered (FALSE: not
// handled).
gboolean onUserMessage(WebKitWebView*, WebKitUserMessage*, gpointer) {
    return FALSE;
}

// A request let go without an answer is sent anyway (the toolkit's rule), so a form is stopped
// only by the navigation policy, where it goes.
void onSubmitForm(WebKitWebView*, WebKitFormSubmissionRequest* request, gpointer) {
    if (allowed(PageAsk::formSubmission)) webkit_form_submission_request_submit(request);
}

// Cancelled as they start, before anything is written. An allowed download would go where the
// toolkit puts downloads.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    if (!allowed(PageAsk::download)) webkit_download_cancel(download);
}

// The same for the context's messages.
gboolean onContextUserMessage(WebKitWebContext*, WebKitUserMessage*, gpointer) {
    return FALSE;
}

// Notification permissions start with nothing allowed (and every request is answered above).
void onInitializeNotificationPermissions(WebKitWebContext* context, gpointer) {
    webkit_web_context_initialize_notification_permissions(context, nullptr, nullptr);
}

struct Connection {
    const char* signal;
    GCallback callback;
};

// Every signal of a view through which a page can act. Not connected, with the reason:
// - "run-as-modal": showModalDialog no longer exists in WebKit, so no page can raise it;
// - "show-option-menu": a <select>'s own list, drawn by WebKit inside the window;
// - "web-process-crashed": the deprecated twin of "web-process-terminated";
// - "insecure-content-detected": notice only; no non-local content loads in any frame;
// - "ready-to-show", "mouse-target-changed", "resource-load-started", "leave-fullscreen",
//   "context-menu-dismissed", "notify::is-web-process-responsive": notices that let the page
//   do nothing (a page that hangs its process keeps its window, which the user can close).
// Elsewhere, each with its own decision:
// - the content manager's "script-message-received::exportChart" (bridge.cpp): the one
//   message a page can send, to the controller's export check; no handler is registered
//   with a reply, so "script-message-with-reply-received" cannot fire;
// - the context's signals (prepareWebContext below): downloads, notifications, extensions;
// - a download's own signals never fire: it is cancelled when it starts;
// - the inspector cannot open (developer extras are off), automation is never allowed.
// The network process has no signal in this API: its restart shows as the service's 403,
// which the response decision reports.
const Connection kViewSignals[] = {
    {"decide-policy", G_CALLBACK(onDecidePolicy)},
    {"button-press-event", G_CALLBACK(onUserInput)},
    {"key-press-event", G_CALLBACK(onUserInput)},
    {"create", G_CALLBACK(onCreate)},
    {"load-changed", G_CALLBACK(onLoadChanged)},
    {"load-failed", G_CALLBACK(onLoadFailed)},
    {"notify::title", G_CALLBACK(onTitle)},
    {"run-file-chooser", G_CALLBACK(onFileChooser)},
    {"web-process-terminated", G_CALLBACK(onWebProcessTerminated)},
    {"script-dialog", G_CALLBACK(onScriptDialog)},
    {"context-menu", G_CALLBACK(onContextMenu)},
    {"print", G_CALLBACK(onPrint)},
    {"enter-fullscreen", G_CALLBACK(onEnterFullscreen)},
    {"permission-request", G_CALLBACK(onPermissionRequest)},
    {"query-permission-state", G_CALLBACK(onQueryPermissionState)},
    {"show-notification", G_CALLBACK(onShowNotification)},
    {"authenticate", G_CALLBACK(onAuthenticate)},
    {"run-color-chooser", G_CALLBACK(onColorChooser)},
    {"load-failed-with-tls-errors", G_CALLBACK(onTlsError)},
    {"close", G_CALLBACK(onClose)},
    {"user-message-received", G_CALLBACK(onUserMessage)},
    {"submit-form", G_CALLBACK(onSubmitForm)},
};

// What the pages do not need is off, whatever WebKitGTK's defaults are.
void closeSettings(WebKitWebView* view) {
    WebKitSettings* s = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(s, FALSE);  // no inspector
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(s, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_top_navigation_to_data_urls(s, FALSE);
    webkit_settings_set_allow_modal_dialogs(s, FALSE);
    webkit_settings_set_disable_web_security(s, FALSE);
    webkit_settings_set_enable_fullscreen(s, FALSE);
    webkit_settings_set_enable_webgl(s, FALSE);
    webkit_settings_set_enable_webrtc(s, FALSE);
    webkit_settings_set_enable_media_stream(s, FALSE);
    webkit_settings_set_enable_mock_capture_devices(s, FALSE);
    webkit_settings_set_enable_media(s, FALSE);
    webkit_settings_set_enable_mediasource(s, FALSE);
    webkit_settings_set_enable_encrypted_media(s, FALSE);
    webkit_settings_set_enable_webaudio(s, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(s, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_enable_spatial_navigation(s, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
}

// Whether bubblewrap can make the namespaces the sandbox needs here: the same tool, asked
// for a new user, pid, network and IPC namespace, runs /bin/true.
bool bubblewrapRuns() {
    if (!g_file_test(kBubblewrap, G_FILE_TEST_IS_EXECUTABLE)) return false;
    const gchar* argv[] = {
        kBubblewrap,         "--ro-bind",     "/",         "/",    "--unshare-all",
        "--die-with-parent", "--new-session", "/bin/true", nullptr};
    gint status = 0;
    GError* error = nullptr;
    const gboolean spawned = g_spawn_sync(
        nullptr, const_cast<gchar**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    return spawned && g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

void connectViewSignals(WebKitWebView* view, ViewEvents events) {
    auto* owned = new ViewEvents(std::move(events));
    g_object_set_data_full(G_OBJECT(view), kEventsKey, owned,
                           [](gpointer p) { delete static_cast<ViewEvents*>(p); });
    for (const Connection& each : kViewSignals)
        g_signal_connect(view, each.signal, each.callback, owned);
    closeSettings(view);
    confineSettings(webkit_web_view_get_settings(view));
}

void disconnectViewSignals(WebKitWebView* view) {
    if (gpointer owned = g_object_get_data(G_OBJECT(view), kEventsKey))
        g_signal_handlers_disconnect_by_data(view, owned);
}

bool checkSandboxInBackground(std::function<void(bool runs)> whenKnown) {
    // Only its answer is awaited, when the first page is about to load; meanwhile the window
    // and the service start.
    try {
        std::thread([whenKnown = std::move(whenKnown)] { whenKnown(bubblewrapRuns()); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void refuseUnsandboxedPages() {
    // WebKit honours this variable by running pages unsandboxed; the shell never does.
    g_unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
}

void prepareWebContext(WebKitWebContext* context) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
    g_signal_connect(context, "user-message-received", G_CALLBACK(onContextUserMessage), nullptr);
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(onInitializeNotificationPermissions), nullptr);
    // Not connected: "automation-started" (automation is off unless allowed, and it is not);
    // "initialize-web-extensions" (no extension is loaded).
}

}  // namespace tarvo::gtk
