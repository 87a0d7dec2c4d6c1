// The shell's controller, class Reader (the name the product gives its controller; the market
// service's script, reader/reader.py, is another thing and lives in the resources): every
// platform callback of the shell lands here and all shell state lives here. It decides; the adapter
// only carries out what it asks of the platform's roles (platform.h).
//
// Public operations are named after the platform events they answer. All of them run on the
// main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser_gate.h"
#include "failure_texts.h"
#include "kept_frame.h"
#include "load_cycle.h"
#include "page_requests.h"
#include "platform.h"
#include "rendering.h"
#include "save_queue.h"
#include "service.h"
#include "window_registry.h"

namespace tarvo {

// What a web view is about to navigate to, as the web engine reports it.
struct NavigationAction {
    std::optional<std::string> url;  // the request's URL text; absent when it has none
    bool linkActivated = false;      // the user followed a link
    bool hasTargetFrame = true;      // false when the action asks for a new window
    bool userGesture = false;        // the engine saw the user's click or key behind it
};

enum class Policy { cancel = 0, allow = 1 };

// The frame that asked for a file chooser.
struct FrameInfo {
    bool mainFrame = false;
    std::optional<std::string> url;  // the frame's current page
};

// Who posted a script message, as far as the platform can vouch for it.
struct MessageSender {
    // Posted through the view's top document. A platform that names the posting frame says
    // false for a sub-frame; one that cannot delivers only posts made through the top
    // document's own channel (which a frame of the same origin reaches too: it can run
    // anything the top document can).
    bool topDocument = false;
    // The address of the document that posted, when it posted.
    std::optional<std::string> url;
};

// A script message body converted from the page's value.
struct MessageBody {
    enum class Kind { text, object, other };
    Kind kind = Kind::other;
    std::string text;  // Kind::text
    // Kind::object: every property; the value is absent when it is not a text.
    std::vector<std::pair<std::string, std::optional<std::string>>> members;
};

struct ScriptMessage {
    std::string name;
    MessageSender sender;
    MessageBody body;
};

// Reader::Settings. Declared outside the class so that `Settings settings = {}` can default to
// its member initialisers inside it.
struct ReaderSettings {
    std::string interpreter = "/usr/bin/python3";
    double startupBudgetSeconds = 24;
};

class Reader : public std::enable_shared_from_this<Reader> {
  public:
    // Built-in values; tests shorten the budget or point at another interpreter.
    using Settings = ReaderSettings;

    // Makes the one controller, with a fresh launch token. Nothing is started or shown. The
    // platform and the service outlive it; the texts are the platform's own failure advice.
    static std::shared_ptr<Reader> create(Platform& platform, Service& service, FailureTexts texts,
                                          Settings settings = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // ---- application ----
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // The application was launched again while running (a second launch in the same session):
    // the most recently focused window comes to the front, and every window "隐藏" took off
    // the screen comes back behind it.
    void applicationReopened();
    // The application was activated, as a platform that reports every launch alike says: the
    // first activation is the launch, every later one a second launch.
    void applicationDidActivate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // ---- windows and menu commands ----
    void windowWillClose(WindowId window);
    // The window was moved, resized, maximised or restored: frame is its top-left corner and
    // content size now.
    void windowFrameChanged(WindowId window, const Rect& frame, bool maximised);
    // The window received keyboard focus, or lost it.
    void windowDidFocus(WindowId window);
    void windowDidLoseFocus(WindowId window);
    // A menu command, from the window whose menu or key equivalent was used (none for the
    // application's own quit, or when no window of the shell has focus).
    void perform(Action action, std::optional<WindowId> from);
    // The user chose the window from the list of open windows.
    void chooseWindow(WindowId window);
    void newChart();
    void tools();

    // ---- web views ----
    // The user pressed a mouse button or a key in the view's page.
    void pageInput(ViewId view);
    Policy decidePolicy(ViewId view, const NavigationAction& action);
    // A page asks for a new window; the engine loads the request into the returned view.
    std::optional<ViewId> createWebView(ViewId opener, const NavigationAction& action);
    void didFinishNavigation(ViewId view);
    // The page reported a title. The window takes it only as the title of the navigation that
    // finished last, while it has none from that page yet (load_cycle.h).
    void didChangeTitle(ViewId view);
    // A file input asks for a chooser. completion is called exactly once: with the chosen
    // paths, or with nothing.
    void runOpenPanel(ViewId view, const FrameInfo& frame,
                      std::function<void(std::optional<std::vector<std::string>>)> completion);
    // The same, from the evidence the adapter collected about the asking frame.
    void runOpenPanel(ViewId view, const ChooserEvidence& evidence,
                      std::function<void(std::optional<std::vector<std::string>>)> completion);
    void didReceiveScriptMessage(ViewId view, const ScriptMessage& message);
    // Every load event of a view; the finished navigation and title changes follow from them.
    void loadChanged(ViewId view, LoadEvent event);
    // A response arrived for a frame of the view: show it or leave the page as it was.
    Policy decideResponse(ViewId view, const PageResponse& response);
    // The view's web content process ended.
    void webProcessEnded(ViewId view, WebProcessEnd end);

    // ---- state, for the adapter's and the tests' eyes ----
    bool starting() const { return starting_; }
    bool exiting() const { return exiting_; }
    bool failed() const { return failed_; }
    // The status the program ends with: 0, or the failure's own when one was reported.
    int exitStatus() const { return exitStatus_; }
    std::optional<ViewId> first() const { return first_; }
    std::size_t windowCount() const { return windows_.size(); }
    const WindowRegistry& windows() const { return windows_; }
    // The service process was launched and has not been seen to end.
    bool serviceRunning() const;

  private:
    Reader(Platform& platform, Service& service, FailureTexts texts, Settings settings);

    void menus();
    ViewId makeWindow(const std::optional<Configuration>& configuration);
    void retitle(ViewId view);
    void loadPage(ViewId view, const Request& request);
    void showSavePanel(WindowId window, ExportFile file);
    void startService();
    void readyContinuation(bool ready);
    // The first page, once the service is ready and the sandbox's answer has come.
    void showFirstPage(bool sandboxed);
    void budgetExpired();
    void serviceStopped();
    // Shows the failure alert (once) and quits when it is dismissed, with exitStatus.
    void failure(const std::string& message, int exitStatus = 0);
    // Puts a window "隐藏" took off the screen back on it (nothing if it is not hidden).
    void unhide(WindowId window);

    EventLoop& loop_;
    Files& files_;
    Desktop& desktop_;
    Service& service_;
    FailureTexts texts_;
    Settings settings_;
    std::string base_;
    std::string token_;
    WindowRegistry windows_;
    bool starting_ = true;
    bool exiting_ = false;
    bool failed_ = false;
    int exitStatus_ = 0;
    std::optional<ViewId> first_;
    bool launched_ = false;  // the first activation has come
    // The windows "隐藏" took off the screen, in their order, until they are shown again.
    std::vector<WindowId> hidden_;
    std::optional<KeptFrame> lastKept_;  // the frame last handed to Files::saveFrame
    std::map<ViewId, LoadCycle> loads_;
    SaveQueue saves_;
    BrowserGate browserGate_;
    RenderingPlan plan_;  // chosen at launch, before the first view
    // Process ends heard in this turn of the main loop, and whether the user was told of one.
    bool endBurst_ = false;
    bool endTold_ = false;
};

}  // namespace tarvo
