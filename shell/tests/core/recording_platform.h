// A stand-in for the windowing platform that records every call the core makes and lets the
// test decide when queued work runs. Only postToMain may be called from other threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace tarvo::testing {

struct AlertShown {
    std::string messageText;
    std::string informativeText;
    std::string button;
    std::function<void()> dismissed;  // kept when the test dismisses alerts itself
};

struct WindowMade {
    WindowId window;
    ViewId view;
    WindowSpec shape;
    Configuration configuration;
};

struct Load {
    ViewId view;
    Request request;
};

using PathCompletion = std::function<void(std::optional<std::string>)>;

struct ErrorAlertShown {
    std::string title;
    std::string text;
    std::string button;
};

struct SavePanelShown {
    WindowId window;
    PanelTexts texts;
    std::string name;
    PathCompletion completion;
};

struct OpenPanelShown {
    WindowId window;
    PanelTexts texts;
    FileFilter filter;
    PathCompletion completion;
};

struct Write {
    std::string path;
    std::vector<unsigned char> bytes;
};

class RecordingPlatform : public Platform {
  public:
    // ---- what the test sets up ----
    std::optional<Rect> screen = Rect{{0, 0}, {1440, 875}};
    bool positionable = true;
    std::optional<KeptFrame> saved;  // the frame kept under any name
    double menuBarHeight = 0;        // of every window made
    Size chrome;                     // what the desktop adds around each window
    std::string supportFolder = "/nonexistent";
    std::string resources = "/nonexistent";
    std::map<ViewId, std::optional<std::string>> pageTitles;
    std::optional<std::string> writeError;
    bool sandboxed = true;
    // The sandbox check's answer waits in sandboxQuestions until the test gives it, as a
    // check still running would.
    bool sandboxCheckRunning = false;
    std::vector<std::function<void(bool)>> sandboxQuestions;
    bool sandboxDisplay = true;
    DisplayFacts display;
    // Alerts are dismissed as soon as they are shown, unless the test dismisses them itself.
    bool dismissAlerts = true;

    // ---- what the core did ----
    std::vector<std::string> log;  // every call by name, in order
    std::vector<MenuBar> menuBars;
    std::vector<AlertShown> alerts;
    std::vector<std::string> errorAlerts;  // each error alert's text
    std::vector<ErrorAlertShown> errorAlertsShown;
    std::vector<WindowMade> windows;
    std::vector<RenderingPlan> plans;
    std::vector<std::pair<std::string, KeptFrame>> savedFrames;  // every saveFrame, in order
    std::vector<std::pair<WindowId, Size>> minimumSizes;
    std::vector<std::vector<ListedWindow>> windowLists;  // every list the menus were given
    std::vector<std::optional<WindowId>> alertParents;   // of every alert and error alert
    std::vector<std::optional<WindowId>> abouts;         // the parent of every About
    std::vector<WindowId> minimized;
    std::vector<WindowId> withdrawn;
    std::vector<WindowId> unwithdrawn;
    std::vector<WindowId> closed;
    std::vector<std::pair<ViewId, EditCommand>> edits;
    std::vector<std::optional<WindowId>> activated;
    std::vector<std::pair<WindowId, Placement>> placed;
    std::vector<WindowId> raised;
    std::vector<WindowId> shown;
    std::map<WindowId, std::string> titles;
    std::vector<Load> loads;
    std::vector<ViewId> stopped;
    std::vector<ViewId> reloaded;
    std::vector<ViewId> restored;
    std::vector<std::string> opened;
    std::vector<SavePanelShown> savePanels;
    std::vector<OpenPanelShown> openPanels;
    std::vector<Write> writes;
    int terminations = 0;

    void installMenus(const MenuBar& bar) override {
        log.push_back("installMenus");
        menuBars.push_back(bar);
    }
    void activate(WindowId front) override {
        log.push_back("activate");
        activated.push_back(front);
    }
    void terminate() override {
        log.push_back("terminate");
        ++terminations;
    }
    void alert(std::optional<WindowId> parent, const std::string& messageText,
               const std::string& informativeText, const std::string& button,
               std::function<void()> dismissed) override {
        log.push_back("alert");
        alertParents.push_back(parent);
        alerts.push_back({messageText, informativeText, button, nullptr});
        if (dismissAlerts) {
            dismissed();
        } else {
            alerts.back().dismissed = std::move(dismissed);
        }
    }
    void errorAlert(std::optional<WindowId> parent, const std::string& title,
                    const std::string& errorText, const std::string& button) override {
        log.push_back("errorAlert");
        alertParents.push_back(parent);
        errorAlerts.push_back(errorText);
        errorAlertsShown.push_back({title, errorText, button});
    }
    std::string userDataFolder() override {
        log.push_back("userDataFolder");
        return supportFolder;
    }
    std::string resourcesFolder() override {
        log.push_back("resourcesFolder");
        return resources;
    }
    void about(std::optional<WindowId> parent, const std::string&) override {
        log.push_back("about");
        abouts.push_back(parent);
    }
    void listWindows(const std::vector<ListedWindow>& listed) override {
        log.push_back("listWindows");
        windowLists.push_back(listed);
    }
    std::optional<KeptFrame> savedFrame(const std::string& name) override {
        log.push_back("savedFrame " + name);
        return saved;
    }
    void saveFrame(const std::string& name, const KeptFrame& frame) override {
        log.push_back("saveFrame " + name);
        savedFrames.emplace_back(name, frame);
    }
    std::optional<Rect> visibleScreen() override { return screen; }
    bool canPositionWindows() override { return positionable; }
    Size windowChrome() override { return chrome; }
    WindowAndView makeWindow(const WindowSpec& shape, const Configuration& config) override {
        log.push_back("makeWindow");
        const WindowAndView made{WindowId{next_}, ViewId{next_ + 1000}, menuBarHeight};
        ++next_;
        windows.push_back({made.window, made.view, shape, config});
        return made;
    }
    void setMinimumSize(WindowId window, Size minimum) override {
        log.push_back("setMinimumSize");
        minimumSizes.emplace_back(window, minimum);
    }
    void minimize(WindowId window) override {
        log.push_back("minimize");
        minimized.push_back(window);
    }
    void withdraw(WindowId window) override {
        log.push_back("withdraw");
        withdrawn.push_back(window);
    }
    void unwithdraw(WindowId window) override {
        log.push_back("unwithdraw");
        unwithdrawn.push_back(window);
    }
    void close(WindowId window) override {
        log.push_back("close");
        closed.push_back(window);
    }
    void edit(ViewId view, EditCommand command) override {
        log.push_back("edit");
        edits.emplace_back(view, command);
    }
    void place(WindowId window, const Placement& placement) override {
        log.push_back("place");
        placed.emplace_back(window, placement);
    }
    void raise(WindowId window) override {
        log.push_back("raise");
        raised.push_back(window);
    }
    void show(WindowId window) override {
        log.push_back("show");
        shown.push_back(window);
    }
    void setTitle(WindowId window, const std::string& title) override {
        log.push_back("setTitle");
        titles[window] = title;
    }
    void load(ViewId view, const Request& request) override {
        log.push_back("load");
        loads.push_back({view, request});
    }
    void stopLoading(ViewId view) override {
        log.push_back("stopLoading");
        stopped.push_back(view);
    }
    std::optional<std::string> title(ViewId view) override {
        const auto found = pageTitles.find(view);
        return found == pageTitles.end() ? std::nullopt : found->second;
    }
    void reload(ViewId view) override {
        log.push_back("reload");
        reloaded.push_back(view);
    }
    DisplayFacts displayFacts() override { return display; }
    void prepareWebViews(const RenderingPlan& plan) override {
        log.push_back("prepareWebViews");
        plans.push_back(plan);
    }
    void webProcessesSandboxed(std::function<void(bool sandboxed)> answer) override {
        log.push_back("webProcessesSandboxed");
        if (sandboxCheckRunning) {
            sandboxQuestions.push_back(std::move(answer));
        } else {
            answer(sandboxed);
        }
    }
    bool webProcessesReachDisplay() override { return sandboxDisplay; }
    void restorePreviousPage(ViewId view) override {
        log.push_back("restorePreviousPage");
        restored.push_back(view);
    }
    void openInBrowser(const std::string& url, std::optional<WindowId>) override {
        log.push_back("openInBrowser");
        opened.push_back(url);
    }
    void savePanel(WindowId window, const PanelTexts& texts, const std::string& name,
                   PathCompletion completion) override {
        log.push_back("savePanel");
        savePanels.push_back({window, texts, name, std::move(completion)});
    }
    void openPanel(WindowId window, const PanelTexts& texts, const FileFilter& filter,
                   PathCompletion completion) override {
        log.push_back("openPanel");
        openPanels.push_back({window, texts, filter, std::move(completion)});
    }
    std::optional<std::string> writeAtomically(const std::string& path,
                                               const std::vector<unsigned char>& bytes) override {
        log.push_back("writeAtomically");
        writes.push_back({path, bytes});
        return writeError;
    }

    // ---- the main thread's queue ----
    void postToMain(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            posts_.push_back(std::move(fn));
        }
        posted_.notify_all();
    }
    void after(double seconds, std::function<void()> fn) override {
        log.push_back("after");
        timers_.push_back({seconds, Clock::now() + toDuration(seconds), std::move(fn)});
    }

    std::size_t pendingPosts() {
        std::lock_guard lock(mutex_);
        return posts_.size();
    }
    std::size_t pendingTimers() const { return timers_.size(); }
    // The delays asked for, armed or already run.
    std::vector<double> timerDelays() const { return delays_(); }

    // Runs every queued post, including those queued while running. Returns how many ran.
    std::size_t runPosts() {
        std::size_t ran = 0;
        while (auto fn = takePost(0)) {
            (*fn)();
            ++ran;
        }
        return ran;
    }
    // Runs only the post at this position in the queue.
    void runPost(std::size_t index) {
        if (auto fn = takePost(index)) (*fn)();
    }
    // Fires every armed timer now, whatever its delay.
    void fireTimers() {
        auto due = std::move(timers_);
        timers_.clear();
        for (auto& timer : due) {
            ranDelays_.push_back(timer.seconds);
            timer.fn();
        }
    }
    // Waits (up to the timeout) until at least count posts are queued.
    bool waitForPosts(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, timeout, [&] { return posts_.size() >= count; });
    }
    // Plays the main loop: runs posts and the timers that are due until done() holds or the
    // timeout passes. True when done() held.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            runPosts();
            runDueTimers();
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
            std::unique_lock lock(mutex_);
            posted_.wait_for(lock, std::chrono::milliseconds(10), [&] { return !posts_.empty(); });
        }
    }
    // Plays the main loop for a while, whatever happens.
    void runFor(std::chrono::milliseconds span) {
        runUntil([] { return false; }, span);
    }

  private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        double seconds;
        Clock::time_point due;
        std::function<void()> fn;
    };
    static Clock::duration toDuration(double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    std::vector<double> delays_() const {
        std::vector<double> result = ranDelays_;
        for (const auto& timer : timers_) result.push_back(timer.seconds);
        return result;
    }
    std::optional<std::function<void()>> takePost(std::size_t index) {
        std::lock_guard lock(mutex_);
        if (index >= posts_.size()) return std::nullopt;
        auto fn = std::move(posts_[static_cast<std::ptrdiff_t>(index)]);
        posts_.erase(posts_.begin() + static_cast<std::ptrdiff_t>(index));
        return fn;
    }
    void runDueTimers() {
        const auto now = Clock::now();
        std::vector<Timer> due;
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = timers_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& timer : due) {
            ranDelays_.push_back(timer.seconds);
            timer.fn();
        }
    }

    std::uint64_t next_ = 1;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> posts_;
    std::vector<Timer> timers_;
    std::vector<double> ranDelays_;
};

}  // namespace tarvo::testing
