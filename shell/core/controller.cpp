#include "controller.h"

#include <algorithm>
#include <utility>

#include "export.h"
#include "kept_frame.h"
#include "menu.h"
#include "navigation.h"
#include "placement.h"
#include "service.h"
#include "texts.h"
#include "token.h"
#include "window_rules.h"

namespace tarvo {

namespace {

constexpr const char* startPage = "http://127.0.0.1:18784/";
constexpr const char* toolsPage = "hub.html";
constexpr const char* launchHeader = "X-Tarvo-Launch";
constexpr double loadTimeoutSeconds = 60;

FileFilter csvFilter() {
    return {shellTexts.csvFilter, {"text/csv"}, {"*.csv"}};
}

EditCommand editCommandOf(Action action) {
    switch (action) {
        case Action::cut:
            return EditCommand::cut;
        case Action::copy:
            return EditCommand::copy;
        case Action::paste:
            return EditCommand::paste;
        default:
            return EditCommand::selectAll;
    }
}

PanelTexts panelTexts(const char* title) {
    return {title, title, shellTexts.cancel};
}

// Answers a file chooser exactly once: the first answer counts, later ones are dropped, and
// a chooser that goes away without answering reads as cancelled.
class OnceAnswer {
  public:
    using Completion = std::function<void(std::optional<std::vector<std::string>>)>;
    explicit OnceAnswer(Completion completion) : completion_(std::move(completion)) {}
    ~OnceAnswer() { answer(std::nullopt); }
    OnceAnswer(const OnceAnswer&) = delete;
    OnceAnswer& operator=(const OnceAnswer&) = delete;

    void answer(std::optional<std::vector<std::string>> files) {
        if (!completion_) return;
        Completion completion = std::move(completion_);
        completion_ = nullptr;
        completion(std::move(files));
    }

  private:
    Completion completion_;
};

}  // namespace

std::shared_ptr<Reader> Reader::create(Platform& platform, Service& service, FailureTexts texts,
                                       Settings settings) {
    return std::shared_ptr<Reader>(
        new Reader(platform, service, std::move(texts), std::move(settings)));
}

Reader::Reader(Platform& platform, Service& service, FailureTexts texts, Settings settings)
    : loop_(platform),
      files_(platform),
      desktop_(platform),
      service_(service),
      texts_(std::move(texts)),
      settings_(std::move(settings)),
      base_(startPage),
      // An empty token means the system's random source failed; the service start reports it.
      token_(makeLaunchToken().value_or("")) {}

Reader::~Reader() = default;

// ---- launch and quit ----

void Reader::applicationDidFinishLaunching() {
    menus();
    // No page in a sandbox that cannot reach the display (its web process would stop without
    // a word): the run ends with a failure status. Whether the sandbox starts at all is
    // found out meanwhile, and asked before the first page.
    if (!desktop_.webProcessesReachDisplay()) {
        failure(texts_.noSandboxDisplay, 1);
        return;
    }
    plan_ = planRendering(desktop_.displayFacts());
    desktop_.prepareWebViews(plan_);
    first_ = makeWindow(std::nullopt);
    desktop_.activate(*windows_.windowOf(*first_));
    startService();
}

void Reader::applicationWillTerminate() {
    exiting_ = true;
    service_.stop();
}

bool Reader::serviceRunning() const {
    return service_.running();
}

void Reader::menus() {
    desktop_.installMenus(menuBar());
}

// ---- the service ----

void Reader::startService() {
    if (token_.empty()) {
        failure(texts_.cannotStart);
        return;
    }
    const std::string folder = files_.userDataFolder() + "/" + dataFolderName;
    const std::string script = files_.resourcesFolder() + "/" + serviceScriptPath;
    const std::weak_ptr<Reader> weak = weak_from_this();
    ServiceEvents events;
    events.ready = [weak](bool ready) {
        if (auto reader = weak.lock()) reader->readyContinuation(ready);
    };
    events.ended = [weak] {
        if (auto reader = weak.lock()) reader->serviceStopped();
    };
    if (!service_.start(serviceLaunch(settings_.interpreter, script, folder), token_,
                        std::move(events))) {
        failure(texts_.cannotStart);
        return;
    }
    loop_.after(settings_.startupBudgetSeconds, [weak] {
        if (auto reader = weak.lock()) reader->budgetExpired();
    });
}

void Reader::readyContinuation(bool ready) {
    if (!ready) return;  // the budget or the service's end reports it
    if (failed_) return;
    if (!serviceRunning()) return;
    // Checked while the service started; no page is shown outside the sandbox. Until the
    // answer comes the start-up budget still runs.
    const std::weak_ptr<Reader> weak = weak_from_this();
    desktop_.webProcessesSandboxed([weak](bool sandboxed) {
        if (auto reader = weak.lock()) reader->showFirstPage(sandboxed);
    });
}

void Reader::showFirstPage(bool sandboxed) {
    if (failed_ || exiting_) return;
    if (!serviceRunning()) return;
    if (!sandboxed) {
        failure(texts_.noSandbox, 1);
        return;
    }
    if (!first_) return;
    loadPage(*first_, Request{base_,
                              Request::Cache::reloadIgnoringCache,
                              loadTimeoutSeconds,
                              {{launchHeader, token_}}});
}

void Reader::budgetExpired() {
    if (!starting_) return;
    failure(texts_.startTimedOut);
}

void Reader::serviceStopped() {
    if (exiting_) return;
    failure(texts_.serviceStopped);
}

void Reader::failure(const std::string& message, int exitStatus) {
    if (failed_ || exiting_) return;
    // Set before the alert: reports that arrive while it is open are dropped.
    failed_ = true;
    exitStatus_ = exitStatus;
    // The alert does not block: the shell quits when it is dismissed, whatever else is open.
    const std::weak_ptr<Reader> weak = weak_from_this();
    desktop_.alert(windows_.dialogParent(), shellTexts.productName, message, shellTexts.quit,
                   [weak] {
                       if (auto reader = weak.lock()) reader->desktop_.terminate();
                   });
}

// ---- windows ----

ViewId Reader::makeWindow(const std::optional<Configuration>& configuration) {
    Configuration config =
        configuration ? *configuration : Configuration{std::nullopt, {exportMessageName}};
    // A window of the shell's own joins the web process of an open one, where the plan says
    // so (the first view of all starts the process).
    if (!configuration && plan_.sharedWebProcess) {
        if (const auto open = windows_.mostRecent()) config.relatedTo = windows_.viewOf(*open);
    }
    const auto screen = desktop_.visibleScreen();
    const WindowAndView made = desktop_.makeWindow(WindowSpec{defaultWindowTitle}, config);
    // The web view gets the whole content size; the window grows by its menu bar. Both leave
    // room for the desktop's title bar and borders, so the whole window fits the screen.
    const Size chrome = desktop_.windowChrome();
    const Size aroundView{chrome.width, chrome.height + made.menuBarHeight};
    const Size minimum = minimumWindowSize(screen, made.menuBarHeight, chrome);
    desktop_.setMinimumSize(made.window, minimum);

    PlacementInput where{screen,
                         desktop_.canPositionWindows(),
                         withMenuBar(contentSize(screen, aroundView), made.menuBarHeight),
                         minimum,
                         std::nullopt,
                         std::nullopt,
                         windows_.corners(),
                         chrome};
    if (const auto kept = files_.savedFrame(savedFrameName)) where.saved = restoredFrame(*kept);
    if (const auto recent = windows_.mostRecent())
        where.cascadeFrom = windows_.frame(*recent)->normal;
    const Placement placement = placeNewWindow(where);
    desktop_.place(made.window, placement);

    // Until the adapter reports otherwise the window is where it was asked to be, and focused:
    // windows made before any event arrives still cascade from each other.
    windows_.add(made.window, made.view, defaultWindowTitle,
                 {{placement.origin.value_or(Point{}), placement.size}, placement.maximised});
    desktop_.listWindows(windows_.ordered());
    desktop_.show(made.window);
    return made.view;
}

void Reader::windowWillClose(WindowId window) {
    const auto view = windows_.remove(window);
    if (!view) return;
    hidden_.erase(std::remove(hidden_.begin(), hidden_.end(), window), hidden_.end());
    loads_.erase(*view);
    saves_.forget(window);
    desktop_.stopLoading(*view);
    if (first_ == *view) first_.reset();
    desktop_.listWindows(windows_.ordered());
    if (windows_.empty() && applicationShouldTerminateAfterLastWindowClosed()) desktop_.terminate();
}

void Reader::windowFrameChanged(WindowId window, const Rect& frame, bool maximised) {
    WindowRegistry::Frame* tracked = windows_.frame(window);
    if (!tracked) return;
    // A maximised window keeps the frame it had before, to save and to cascade from.
    if (!maximised) tracked->normal = frame;
    tracked->maximised = maximised;
    if (windows_.autosaveOwner() != window) return;
    std::optional<Point> origin;
    if (desktop_.canPositionWindows()) origin = tracked->normal.origin;
    const KeptFrame kept = frameToKeep(Placement{origin, tracked->normal.size, maximised});
    // Reports come in bursts that often change nothing that is kept.
    if (kept == lastKept_) return;
    lastKept_ = kept;
    files_.saveFrame(savedFrameName, kept);
}

void Reader::windowDidFocus(WindowId window) {
    windows_.focused(window);
}

void Reader::windowDidLoseFocus(WindowId window) {
    windows_.unfocused(window);
}

void Reader::chooseWindow(WindowId window) {
    if (!windows_.contains(window)) return;
    unhide(window);
    desktop_.raise(window);
}

void Reader::applicationDidActivate() {
    if (launched_) {
        applicationReopened();
        return;
    }
    launched_ = true;
    applicationDidFinishLaunching();
}

void Reader::applicationReopened() {
    const auto recent = windows_.mostRecent();
    // Every hidden window comes back behind the most recently focused one, which is raised
    // last: the activation's right to take the focus is spent on it.
    for (const WindowId window : std::vector<WindowId>(hidden_))
        if (window != recent) unhide(window);
    if (!recent) return;
    unhide(*recent);
    desktop_.raise(*recent);
}

void Reader::unhide(WindowId window) {
    const auto hidden = std::find(hidden_.begin(), hidden_.end(), window);
    if (hidden == hidden_.end()) return;
    hidden_.erase(hidden);
    desktop_.unwithdraw(window);
}

void Reader::perform(Action action, std::optional<WindowId> from) {
    // Commands for one window act on the window whose menu or key was used.
    const std::optional<WindowId> window =
        from && windows_.contains(*from) ? from : std::optional<WindowId>{};
    switch (action) {
        case Action::about:
            desktop_.about(window ? window : windows_.dialogParent(), shellTexts.productName);
            return;
        case Action::hide:
            // Withdrawn, not minimised: a compositor may refuse to restore a minimised window
            // at a later activation, but a window shown afresh is always on screen. A second
            // launch or the launcher shows them again (applicationReopened).
            for (const ListedWindow& each : windows_.ordered()) {
                if (std::find(hidden_.begin(), hidden_.end(), each.window) != hidden_.end())
                    continue;
                desktop_.withdraw(each.window);
                hidden_.push_back(each.window);
            }
            return;
        case Action::quit:
            desktop_.terminate();
            return;
        case Action::newChart:
            newChart();
            return;
        case Action::tools:
            tools();
            return;
        case Action::closeWindow:
            if (window) desktop_.close(*window);
            return;
        case Action::minimize:
            if (window) desktop_.minimize(*window);
            return;
        case Action::cut:
        case Action::copy:
        case Action::paste:
        case Action::selectAll:
            if (window) desktop_.edit(*windows_.viewOf(*window), editCommandOf(action));
            return;
    }
}

void Reader::newChart() {
    if (starting_) return;
    const ViewId view = makeWindow(std::nullopt);
    loadPage(view, Request{base_, Request::Cache::protocolDefault, loadTimeoutSeconds, {}});
}

void Reader::tools() {
    if (starting_) return;
    const ViewId view = makeWindow(std::nullopt);
    loadPage(view,
             Request{base_ + toolsPage, Request::Cache::protocolDefault, loadTimeoutSeconds, {}});
}

// ---- web views ----

void Reader::pageInput(ViewId /*view*/) {
    browserGate_.userInput();
}

Policy Reader::decidePolicy(ViewId view, const NavigationAction& action) {
    const NavigationVerdict verdict = decideNavigation(action);
    if (verdict.openInBrowser && browserGate_.admit())
        desktop_.openInBrowser(*verdict.openInBrowser, windows_.windowOf(view));
    return verdict.policy;
}

std::optional<ViewId> Reader::createWebView(ViewId opener, const NavigationAction& action) {
    if (!opensWindow(action)) return std::nullopt;
    // The opener's configuration carries its script message handlers; nothing is added.
    return makeWindow(Configuration{opener, {}});
}

void Reader::didFinishNavigation(ViewId view) {
    if (first_ == view) starting_ = false;  // the start-up completion
    if (!windows_.windowOf(view)) return;
    loads_[view].navigationFinished();
    retitle(view);
}

void Reader::didChangeTitle(ViewId view) {
    loadChanged(view, LoadEvent::titleChanged);
}

void Reader::loadPage(ViewId view, const Request& request) {
    const std::uint64_t generation = loads_[view].requested();
    desktop_.load(view, request);
    // The engine has no request timeout: a document that has not answered in time is stopped.
    if (request.timeoutSeconds <= 0) return;
    const std::weak_ptr<Reader> weak = weak_from_this();
    loop_.after(request.timeoutSeconds, [weak, view, generation] {
        const auto reader = weak.lock();
        if (!reader || reader->failed_ || reader->exiting_) return;  // the shell is quitting
        const auto cycle = reader->loads_.find(view);
        if (cycle != reader->loads_.end() && cycle->second.shouldStop(generation))
            reader->desktop_.stopLoading(view);
    });
}

void Reader::loadChanged(ViewId view, LoadEvent event) {
    if (!windows_.windowOf(view)) return;
    const LoadCycle::Step step = loads_[view].on(event);
    if (step.restorePrevious) desktop_.restorePreviousPage(view);
    if (step.finishedNavigation) {
        didFinishNavigation(view);
    } else if (step.retitle) {
        retitle(view);
    }
}

Policy Reader::decideResponse(ViewId /*view*/, const PageResponse& response) {
    switch (tarvo::decideResponse(response)) {
        case ResponseVerdict::show:
            return Policy::allow;
        case ResponseVerdict::sessionLost:
            // Every later page would be refused too: reported as a stopped service is.
            serviceStopped();
            return Policy::cancel;
        case ResponseVerdict::refuse:
            break;
    }
    return Policy::cancel;
}

void Reader::webProcessEnded(ViewId view, WebProcessEnd end) {
    if (!windows_.windowOf(view) || exiting_ || failed_) return;
    // The views of one process hear of its end one after another, in one turn of the loop:
    // each loads its page again, and the user is told at most once for them all.
    if (!endBurst_) {
        endBurst_ = true;
        endTold_ = false;
        const std::weak_ptr<Reader> weak = weak_from_this();
        loop_.postToMain([weak] {
            if (auto reader = weak.lock()) reader->endBurst_ = false;
        });
    }
    LoadCycle& cycle = loads_[view];
    switch (afterWebProcessEnd(end, cycle.reloadedRecently())) {
        case WebProcessVerdict::reload: {
            const std::uint64_t reload = cycle.reloading();
            desktop_.reload(view);
            const std::weak_ptr<Reader> weak = weak_from_this();
            loop_.after(reloadQuietSeconds, [weak, view, reload] {
                const auto reader = weak.lock();
                if (!reader) return;
                const auto found = reader->loads_.find(view);
                if (found != reader->loads_.end()) found->second.reloadSettled(reload);
            });
            break;
        }
        case WebProcessVerdict::tellUser:
            if (!endTold_)
                desktop_.errorAlert(windows_.windowOf(view), shellTexts.productName,
                                    shellTexts.pageStopped, shellTexts.ok);
            endTold_ = true;
            break;
        case WebProcessVerdict::nothing:
            break;
    }
}

void Reader::retitle(ViewId view) {
    const auto window = windows_.windowOf(view);
    if (!window) return;
    const auto pageTitle = desktop_.title(view);
    if (pageTitle && !pageTitle->empty()) {
        if (const auto cycle = loads_.find(view); cycle != loads_.end()) cycle->second.tookTitle();
    }
    const std::string title = windowTitle(pageTitle);
    desktop_.setTitle(*window, title);
    if (windows_.retitled(*window, title)) desktop_.listWindows(windows_.ordered());
}

void Reader::runOpenPanel(ViewId view, const FrameInfo& frame,
                          std::function<void(std::optional<std::vector<std::string>>)> completion) {
    if (!frame.mainFrame || !local(frame.url)) {
        completion(std::nullopt);
        return;
    }
    const auto window = windows_.windowOf(view);
    if (!window) {
        completion(std::nullopt);
        return;
    }
    auto once = std::make_shared<OnceAnswer>(std::move(completion));
    desktop_.openPanel(*window, panelTexts(shellTexts.openTitle), csvFilter(),
                       [once](std::optional<std::string> path) {
                           if (path) {
                               once->answer(std::vector<std::string>{std::move(*path)});
                           } else {
                               once->answer(std::nullopt);
                           }
                       });
}

void Reader::runOpenPanel(ViewId view, const ChooserEvidence& evidence,
                          std::function<void(std::optional<std::vector<std::string>>)> completion) {
    const bool top = chooserFromTopFrame(evidence);
    runOpenPanel(view, FrameInfo{top, top ? evidence.url : std::nullopt}, std::move(completion));
}

void Reader::didReceiveScriptMessage(ViewId view, const ScriptMessage& message) {
    if (message.name != exportMessageName) return;
    if (!message.sender.topDocument) return;
    if (!local(message.sender.url)) return;
    const auto window = windows_.windowOf(view);
    if (!window) return;
    auto file = checkExportBody(message.body);
    if (!file) return;
    if (auto now = saves_.offer(*window, std::move(*file))) showSavePanel(*window, std::move(*now));
}

void Reader::showSavePanel(WindowId window, ExportFile file) {
    // Shared, not copied, by every copy of the completion; freed when the panel lets go of it.
    auto bytes = std::make_shared<const std::vector<unsigned char>>(std::move(file.bytes));
    const std::weak_ptr<Reader> weak = weak_from_this();
    desktop_.savePanel(window, panelTexts(shellTexts.saveTitle), file.name,
                       [weak, bytes, window](std::optional<std::string> path) {
                           const auto reader = weak.lock();
                           if (!reader) return;
                           if (path) {
                               if (auto reason = reader->files_.writeAtomically(*path, *bytes)) {
                                   reader->desktop_.errorAlert(window, shellTexts.productName,
                                                               writeFailedText(*path, *reason),
                                                               shellTexts.ok);
                               }
                           }
                           // The next waiting export gets its panel once this one has ended.
                           if (auto next = reader->saves_.panelEnded(window))
                               reader->showSavePanel(window, std::move(*next));
                       });
}

}  // namespace tarvo
