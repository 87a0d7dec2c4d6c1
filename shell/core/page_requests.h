// What a page may get from the web view beyond navigation: script dialogs, the context menu,
// responses, file choosers, the end of its web process. Plain functions of what the adapter
// saw, so every answer is decided here and tested as a table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// ---- script dialogs ----

enum class ScriptDialogKind { alert, confirm, prompt, beforeUnload };

struct ScriptDialogAnswer {
    bool confirmed = false;           // confirm() and the leave-page question
    std::optional<std::string> text;  // prompt(): absent is null
};

// No dialog is ever shown: alert() returns at once, confirm() is false, prompt() is null, and
// a page that asks before being left is left.
ScriptDialogAnswer answerScriptDialog(ScriptDialogKind kind);

// ---- the context menu ----

enum class ContextMenuEntry { cut, copy, paste, selectAll, separator, other };

// The positions of the entries to keep, in order: the four editing commands, and a separator
// only between two kept groups. Nothing that navigates, fetches, saves, inspects or opens.
std::vector<std::size_t> keptContextMenuEntries(const std::vector<ContextMenuEntry>& entries);

// ---- responses ----

struct PageResponse {
    std::optional<std::string> url;  // after redirects
    bool mainFrame = false;          // the main resource of the top frame
    bool displayable = false;        // the view can show this type itself
    int status = 0;                  // HTTP status
};

enum class ResponseVerdict {
    show,
    refuse,       // the page stays as it was
    sessionLost,  // refused, and the service's session is gone: report it once
};

// Only local responses the view can show are shown; anything else would be a download or an
// empty page. The service answers 403 to every request without its session, so a 403 for a
// top-frame page means the web engine has lost the session (its network process restarted).
ResponseVerdict decideResponse(const PageResponse& response);

// ---- the file chooser's frame ----

// What the top document's guard saw when a chooser was asked for; the web engine itself does
// not say which frame asked.
struct ChooserEvidence {
    bool answered = false;  // the guard ran and gave these values
    // Milliseconds since the guard itself asked for the chooser of a clicked file input of the
    // top document (before any page listener ran), unless an earlier request used it; absent
    // when there is none.
    std::optional<double> sinceTopInputClick;
    bool latestInputInSubFrame = false;  // the latest trusted input went to a sub-frame
    std::optional<double> sinceSubFrameInput;
    bool focusInSubFrame = false;
    std::optional<std::string> url;  // the top document's address (the controller checks it)
};

// How long a click on a top-frame file input vouches for the chooser that follows it, and how
// long input to a sub-frame keeps every chooser refused (a frame's user activation lasts 5 s).
inline constexpr double chooserClickMs = 3000;
inline constexpr double subFrameQuietMs = 10000;

// True only when the request can have come from nothing but a click on a file input of the top
// frame: a sub-frame's showPicker() or click() (however it got its activation) leaves no such
// click behind, or leaves input in the sub-frame.
bool chooserFromTopFrame(const ChooserEvidence& evidence);

// ---- everything else a page can ask of the view ----

enum class PageAsk {
    print,             // window.print()
    fullscreen,        // requestFullscreen()
    permission,        // geolocation, notifications, camera, microphone, pointer lock,
                       // clipboard reads, device information, media keys and every other kind
    permissionQuery,   // navigator.permissions.query()
    notification,      // a notification to show
    authentication,    // an HTTP authentication challenge
    colourChooser,     // a colour input's chooser
    certificateError,  // a TLS certificate the engine does not trust
    closeWindow,       // window.close()
    formSubmission,    // a form is sent; where it goes is the navigation policy's decision
    download,          // anything that would be saved to disk
};

enum class PageAnswer { refuse, allow };

// What the shell answers. A page gets no printing, no fullscreen, no permission (every query
// reads as denied), no notification, no credentials dialog, no colour chooser, no exception for
// a bad certificate, no closing of its window, and no download; forms are sent (the navigation
// policy still decides where they may go).
PageAnswer answerPageAsk(PageAsk ask);

// ---- the end of a web process ----

enum class WebProcessEnd { crashed, exceededMemory, endedByShell };

enum class WebProcessVerdict { reload, tellUser, nothing };

// A page whose process ended is loaded again; when it ends again soon after that reload (a
// page that crashes its process on every load), the user is told instead of reloading in a
// loop.
inline constexpr double reloadQuietSeconds = 30;
WebProcessVerdict afterWebProcessEnd(WebProcessEnd end, bool reloadedRecently);

}  // namespace tarvo
