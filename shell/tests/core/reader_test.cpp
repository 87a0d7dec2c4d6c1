// The controller on a recording platform: launch and quit, flags, report-once, the ready
// continuation, the start-up budget, windows and the registry, navigation, titles, and the
// two bridges from pages (export messages and file choosers).
#include <gtest/gtest.h>

#include <algorithm>

#include "menu.h"
#include "service_scene.h"

namespace tarvo {
namespace {

using testing::RecordingPlatform;
using testing::ServiceScene;

const std::string alertTitle = "Tarvo Markets 公开版";
const std::string cannotStart =
    "无法启动行情服务。请先安装 Apple 命令行工具，并将应用放入「应用程序」。";
// Spelled out here and not shared with the controller, so a change of wording there makes these
// tests fail.
const std::string timedOut = "启动超时。请检查 Apple 命令行工具和本机端口后重新打开。";
const std::string stopped =
    "本机行情服务已停止。请确认已安装 Apple 命令行工具，且没有另一个公开版正在运行。";

// A service that says ready, then ends a moment later on its own.
const std::string readyThenEnds = R"(
import os, sys, time
sys.stdin.buffer.readline()
os.write(1, b"ready\n")
time.sleep(0.3)
)";

// Says ready only after a pause, so the test can act before the ready line arrives.
const std::string slowReady = R"(
import os, sys, time
sys.stdin.buffer.readline()
time.sleep(0.5)
os.write(1, b"ready\n")
sys.stdin.buffer.read()
)";

// Takes the log by value, so the platform's own record stays whole. Entries equal to the name go,
// and the others keep their order.
std::vector<std::string> without(std::vector<std::string> log, const std::string& name) {
    log.erase(std::remove(log.begin(), log.end(), name), log.end());
    return log;
}

// ---- launch, quit and flags ----

TEST(Launch, MenusThenEmptyFirstWindowThenActivationThenService) {
    // The scene builds the controller, but nothing happens until the launch call below. The log is
    // compared as a whole, so an extra platform call fails the test just like a missing one.
    ServiceScene scene;
    auto& p = scene.platform;
    EXPECT_TRUE(scene.reader->starting());
    EXPECT_FALSE(scene.reader->exiting());
    EXPECT_FALSE(scene.reader->failed());
    EXPECT_FALSE(scene.reader->first());
    EXPECT_TRUE(p.log.empty());  // construction shows and starts nothing

    scene.reader->applicationDidFinishLaunching();
    // The window is shown before the folders are asked for, so a slow service start does not delay
    // it. "centre" appears because no frame is saved yet, and the final "after" is the timer of
    // the start-up budget.
    const std::vector<std::string> expected = {
        "installMenus", "makeWindow",         "savedFrame TarvodeskMain",
        "centre",       "focusedWindowFrame", "show",
        "activate",     "userDataFolder",     "resourcesFolder",
        "after",
    };
    EXPECT_EQ(p.log, expected);
    ASSERT_EQ(p.menuBars.size(), 1u);
    EXPECT_EQ(p.menuBars[0].size(), menuBar().size());
    EXPECT_EQ(scene.reader->first(), p.windows[0].view);
    EXPECT_EQ(scene.reader->windowCount(), 1u);
    EXPECT_TRUE(p.loads.empty());  // the first window waits for the ready line
    EXPECT_EQ(p.timerDelays(), std::vector<double>{24});  // the shipped budget
    EXPECT_TRUE(scene.reader->serviceRunning());
}

// The start ends when the first window's page has finished loading, not when its load is
// requested, so the flag is still true after launchUntilLoaded. Repeating a finish or a quit must
// not turn a flag back.
TEST(Launch, FlagsChangeOnceInOneDirection) {
    ServiceScene scene;
    auto& r = *scene.reader;
    ASSERT_TRUE(scene.launchUntilLoaded());
    EXPECT_TRUE(r.starting());

    r.didFinishNavigation(ViewId{4242});  // a view that is not the first
    EXPECT_TRUE(r.starting());
    r.didFinishNavigation(scene.firstView());
    EXPECT_FALSE(r.starting());
    r.didFinishNavigation(scene.firstView());
    EXPECT_FALSE(r.starting());

    r.applicationWillTerminate();
    EXPECT_TRUE(r.exiting());
    r.applicationWillTerminate();
    EXPECT_TRUE(r.exiting());
    EXPECT_FALSE(r.failed());  // quitting is not a failure
    EXPECT_TRUE(scene.platform.alerts.empty());
}

TEST(Failure, ReportedOnceThenQuit) {
    // This service ends by itself, which gives the controller a second failure to deal with after
    // the budget has run out.
    ServiceScene scene(readyThenEnds);
    auto& p = scene.platform;
    scene.reader->applicationDidFinishLaunching();
    p.fireTimers();  // the budget runs out while starting
    ASSERT_EQ(p.alerts.size(), 1u);
    EXPECT_EQ(p.alerts[0].messageText, alertTitle);
    EXPECT_EQ(p.alerts[0].informativeText, timedOut);
    EXPECT_EQ(p.alerts[0].button, "退出");
    EXPECT_TRUE(scene.reader->failed());
    // The order matters as well as the count: terminate is the last entry, so the user has seen
    // the alert before the quit.
    EXPECT_EQ(p.log.back(), "terminate");  // quit right after the alert
    EXPECT_EQ(p.terminations, 1);

    // The service's end afterwards is a second failure: dropped.
    ASSERT_TRUE(p.runUntil([&] { return !scene.reader->serviceRunning(); }));
    EXPECT_EQ(p.alerts.size(), 1u);
    EXPECT_EQ(p.terminations, 1);
}

TEST(Failure, NothingIsReportedWhileQuitting) {
    ServiceScene scene(readyThenEnds);
    auto& p = scene.platform;
    scene.reader->applicationDidFinishLaunching();
    // Quitting is noted before the service ends and before the budget runs out. Both would be
    // failures otherwise, and here both pass without an alert or a second request to quit.
    scene.reader->applicationWillTerminate();
    ASSERT_TRUE(p.runUntil([&] { return !scene.reader->serviceRunning(); }));
    p.fireTimers();
    EXPECT_TRUE(p.alerts.empty());
    EXPECT_FALSE(scene.reader->failed());
    EXPECT_EQ(p.terminations, 0);
}

// ---- the ready continuation ----

TEST(ReadyContinuation, LoadsTheStartPageWithTheToken) {
    // The first load differs from those of later windows in two ways: it goes past the cache, and
    // it carries the launch token in a header. Of the token, only its length of 64 is checked.
    ServiceScene scene;
    ASSERT_TRUE(scene.launchUntilLoaded());
    const auto& load = scene.platform.loads.at(0);
    EXPECT_EQ(load.view, scene.firstView());
    EXPECT_EQ(load.request.url, "http://127.0.0.1:18784/");
    EXPECT_EQ(load.request.cache, Request::Cache::reloadIgnoringCache);
    EXPECT_EQ(load.request.timeoutSeconds, 60);
    ASSERT_EQ(load.request.headers.size(), 1u);
    EXPECT_EQ(load.request.headers[0].first, "X-Tarvo-Launch");
    EXPECT_EQ(load.request.headers[0].second.size(), 64u);
    // Keeps the loop running a little longer, so that a second load coming late would still be
    // counted.
    scene.platform.runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(scene.platform.loads.size(), 1u);  // once
}

TEST(ReadyContinuation, NothingWhenTheControllerIsGone) {
    ServiceScene scene;
    scene.reader->applicationDidFinishLaunching();
    // Waits until the ready line is queued but does not run it. The controller can then be
    // destroyed with the continuation still to come.
    ASSERT_TRUE(scene.platform.waitForPosts(1));  // the ready line is queued
    scene.reader->applicationWillTerminate();
    // The queued continuation outlives the controller here, so it must notice that the controller
    // is gone and do nothing.
    scene.reader.reset();
    scene.platform.runPosts();
    EXPECT_TRUE(scene.platform.loads.empty());
}

TEST(ReadyContinuation, NothingAfterAFailure) {
    // The service waits half a second before it says ready, which leaves time to fire the budget
    // timer first.
    ServiceScene scene(slowReady);
    scene.reader->applicationDidFinishLaunching();
    scene.platform.fireTimers();  // failed before the ready line came
    ASSERT_TRUE(scene.reader->failed());
    // The ready line does arrive after the failure; the continuation runs and must decide for
    // itself not to load.
    ASSERT_TRUE(scene.platform.waitForPosts(1));
    scene.platform.runPosts();
    EXPECT_TRUE(scene.platform.loads.empty());
}

TEST(ReadyContinuation, NothingWhenTheServiceIsNoLongerRunning) {
    ServiceScene scene(readyThenEnds);
    auto& p = scene.platform;
    scene.reader->applicationDidFinishLaunching();
    ASSERT_TRUE(p.waitForPosts(2));            // the ready line, then the service's end
    scene.reader->applicationWillTerminate();  // so the end is not reported
    // Runs the second queued post, counted from 0, ahead of the first. The ready line stays queued
    // while the controller already knows that the service has ended.
    p.runPost(1);                              // the end is seen first
    ASSERT_FALSE(scene.reader->serviceRunning());
    ASSERT_FALSE(scene.reader->failed());
    p.runPosts();
    EXPECT_TRUE(p.loads.empty());
}

TEST(ReadyContinuation, NothingWhenTheFirstWindowClosed) {
    // The ready line has to come after the window is closed, hence the slow service. The full
    // second further down covers its half-second pause.
    ServiceScene scene(slowReady);
    auto& p = scene.platform;
    scene.reader->applicationDidFinishLaunching();
    scene.reader->windowWillClose(scene.firstWindow());
    EXPECT_FALSE(scene.reader->first());
    p.runFor(std::chrono::seconds(1));
    EXPECT_TRUE(p.loads.empty());
    // A first window closed by the user is not a failure, so nothing is reported either.
    EXPECT_TRUE(p.alerts.empty());
}

// ---- the start-up budget ----

TEST(StartupBudget, TimesOutBeforeTheFirstPageNotAfter) {
    {
        // Each block has its own scene, destroyed at the closing brace, so the service and timers
        // of one case do not reach the next.
        ServiceScene scene;
        ASSERT_TRUE(scene.launchUntilLoaded());  // the ready line alone does not end the start
        scene.platform.fireTimers();
        ASSERT_EQ(scene.platform.alerts.size(), 1u);
        EXPECT_EQ(scene.platform.alerts[0].informativeText, timedOut);
    }
    {
        ServiceScene scene;
        ASSERT_TRUE(scene.launchUntilLoaded());
        // This call is the one difference from the block above, and it turns the same timer into a
        // no-op.
        scene.reader->didFinishNavigation(scene.firstView());
        scene.platform.fireTimers();
        EXPECT_TRUE(scene.platform.alerts.empty());
        EXPECT_FALSE(scene.reader->failed());
    }
    {
        // A finish in another window does not end the start.
        ServiceScene scene;
        ASSERT_TRUE(scene.launchUntilLoaded());
        // Once the first window is closed, no page is left that could end the start, so the budget
        // runs out with an alert even though that view reports a finish.
        scene.reader->windowWillClose(scene.firstWindow());
        scene.reader->didFinishNavigation(scene.firstView());  // no longer the first
        EXPECT_TRUE(scene.reader->starting());
        scene.platform.fireTimers();
        EXPECT_EQ(scene.platform.alerts.size(), 1u);
    }
}

// ---- windows and the registry ----

class Windows : public ::testing::Test {
  protected:
    // Brings the controller past its start, since window commands do nothing before that. Only the
    // log is cleared: the first window, its load and its centring stay on record, so indexes and
    // counts in the tests begin with them. If the launch fails, gtest skips the test's body.
    void SetUp() override {
        ASSERT_TRUE(scene.launchUntilLoaded());
        scene.reader->didFinishNavigation(scene.firstView());
        p.log.clear();
    }
    // Must stay first: members are initialised in the order they are declared, and the two
    // references below point into the scene.
    ServiceScene scene;
    RecordingPlatform& p = scene.platform;
    Reader& r = *scene.reader;
};

TEST_F(Windows, FirstWindowKeepsItsFrameAndIsCentredWhenNothingIsSaved) {
    const auto& first = p.windows.at(0);
    // The content size that a 1440 × 875 screen gives.
    EXPECT_DOUBLE_EQ(first.shape.content.width, 1368);
    EXPECT_DOUBLE_EQ(first.shape.content.height, 796.25);
    EXPECT_EQ(first.shape.minimum, (Size{840, 560}));
    EXPECT_EQ(first.shape.title, "Tarvo Markets · 公开版");
    EXPECT_FALSE(first.configuration.relatedTo);
    EXPECT_EQ(first.configuration.messageHandlers, std::vector<std::string>{"exportChart"});
    EXPECT_EQ(p.centred, std::vector<WindowId>{first.window});
    EXPECT_TRUE(p.moves.empty());
    const Rect moved{{40, 30}, {900, 600}};
    // A report about the first window is saved under the same name that is read when a window is
    // made, so the next one can take it up.
    r.windowFrameChanged(first.window, moved);
    EXPECT_EQ(p.savedFrames, (std::vector<std::pair<std::string, Rect>>{{"TarvodeskMain", moved}}));
}

TEST_F(Windows, LaterWindowsTakeTheSavedFrameAndCascadeFromTheFocusedWindow) {
    // Set only now, because the platform is asked for these values when a window is made. The
    // first window was made without them.
    p.saved = Rect{{5, 6}, {900, 700}};
    p.focusedWindow = Rect{{100, 60}, {1368, 796.25}};
    p.screen = std::nullopt;
    r.newChart();
    const auto& second = p.windows.at(1);
    // The saved frame is set first and the window moved afterwards, so the size comes from the
    // frame and the corner from the cascade. In the other order the frame would undo the move.
    EXPECT_EQ(p.log, (std::vector<std::string>{"makeWindow", "savedFrame TarvodeskMain", "setFrame",
                                               "focusedWindowFrame", "moveTo", "show", "load"}));
    EXPECT_EQ(p.frames, (std::vector<std::pair<WindowId, Rect>>{{second.window, *p.saved}}));
    ASSERT_EQ(p.moves.size(), 1u);
    EXPECT_EQ(p.moves[0].first, second.window);
    // One step of 22 each way from (100, 60).
    EXPECT_EQ(p.moves[0].second, (Point{122, 82}));  // the focused window's corner, offset
    r.windowFrameChanged(second.window, Rect{{1, 2}, {3, 4}});
    EXPECT_TRUE(p.savedFrames.empty());  // only the first window's frame is kept
    // The size used when the platform knows no screen.
    EXPECT_EQ(second.shape.content, (Size{1216, 728}));
    EXPECT_EQ(second.configuration.messageHandlers, std::vector<std::string>{"exportChart"});

    // Nothing saved, no key window: centred, not cascaded.
    p.saved.reset();
    p.focusedWindow.reset();
    p.log.clear();
    r.tools();
    // With no focused window there is no moveTo, and the centred position stays. The load is left
    // out of the comparison, which is about placing the window.
    EXPECT_EQ(without(p.log, "load"),
              (std::vector<std::string>{"makeWindow", "savedFrame TarvodeskMain", "centre",
                                        "focusedWindowFrame", "show"}));
}

TEST_F(Windows, FrameKeptOnlyForTheWindowMadeWhileTheRegistryIsEmpty) {
    // Which windows' moves reach the saved frame, in order of the reports below.
    const auto keptAfter = [&](std::initializer_list<WindowId> reported) {
        // Cleared first, so the returned size counts just the reports of this call.
        p.savedFrames.clear();
        for (const WindowId window : reported) r.windowFrameChanged(window, Rect{{1, 1}, {9, 9}});
        return p.savedFrames.size();
    };
    r.newChart();
    EXPECT_EQ(keptAfter({p.windows[1].window}), 0u);
    // Closing a later window does not touch the first one's right to save its frame.
    r.windowWillClose(p.windows[1].window);
    EXPECT_EQ(keptAfter({p.windows[0].window}), 1u);
    r.windowWillClose(p.windows[0].window);
    ASSERT_EQ(r.windowCount(), 0u);
    EXPECT_EQ(keptAfter({p.windows[0].window}), 0u);  // closed: its late reports count no more
    // The registry is empty again, so this window takes over the saved frame. It is number 2
    // because the platform's list keeps closed windows, and indexes follow the order of creation.
    r.newChart();
    EXPECT_EQ(keptAfter({p.windows[2].window}), 1u);
}

// Both commands use the normal cache rules and send no headers: the token goes out with the start
// page alone. The two windows differ just in the page they load.
TEST_F(Windows, ChartAndToolsLoadTheirPagesWithoutTheToken) {
    r.newChart();
    r.tools();
    ASSERT_EQ(p.loads.size(), 3u);  // the first load and these two
    EXPECT_EQ(p.loads[1].view, p.windows[1].view);
    EXPECT_EQ(p.loads[1].request.url, "http://127.0.0.1:18784/");
    EXPECT_EQ(p.loads[2].view, p.windows[2].view);
    EXPECT_EQ(p.loads[2].request.url, "http://127.0.0.1:18784/hub.html");
    for (const auto& load : {p.loads[1], p.loads[2]}) {
        EXPECT_EQ(load.request.cache, Request::Cache::protocolDefault);
        EXPECT_EQ(load.request.timeoutSeconds, 60);
        EXPECT_TRUE(load.request.headers.empty());
    }
    EXPECT_EQ(r.windowCount(), 3u);
}

TEST(WindowCommands, InertWhileStarting) {
    // Made by hand and not with the fixture, whose set-up would already have ended the start.
    ServiceScene scene;
    ASSERT_TRUE(scene.launchUntilLoaded());
    scene.platform.log.clear();
    scene.reader->newChart();
    scene.reader->tools();
    EXPECT_TRUE(scene.platform.log.empty());
    EXPECT_EQ(scene.reader->windowCount(), 1u);
}

TEST_F(Windows, ClosingForgetsExactlyThatWindow) {
    r.newChart();
    // A copy, since the window's ids are needed after it has been closed.
    const auto chart = p.windows[1];
    r.windowWillClose(WindowId{999});  // not ours
    EXPECT_EQ(r.windowCount(), 2u);
    EXPECT_TRUE(p.stopped.empty());

    // Closing takes the window out of the registry and stops its view once. The first window stays
    // the first, because another one was closed.
    r.windowWillClose(chart.window);
    EXPECT_EQ(r.windowCount(), 1u);
    EXPECT_EQ(p.stopped, std::vector<ViewId>{chart.view});
    EXPECT_EQ(r.first(), p.windows[0].view);

    r.windowWillClose(chart.window);  // a second notice changes nothing
    EXPECT_EQ(p.stopped.size(), 1u);

    r.windowWillClose(p.windows[0].window);
    EXPECT_FALSE(r.first());
    EXPECT_EQ(r.windowCount(), 0u);
    // Asked once no window is left: the application then ends and does not stay open without
    // windows.
    EXPECT_TRUE(r.applicationShouldTerminateAfterLastWindowClosed());
}

// ---- navigation, new windows and titles ----

TEST_F(Windows, NavigationDecisionsReachThePlatform) {
    // Two results are checked: the policy given back to the engine, and which addresses are handed
    // to the system.
    const ViewId view = scene.firstView();
    EXPECT_EQ(r.decidePolicy(view, {"http://127.0.0.1:18784/hub.html", true, true}), Policy::allow);
    EXPECT_EQ(r.decidePolicy(view, {"https://www.example.com/", true, true}), Policy::cancel);
    EXPECT_EQ(r.decidePolicy(view, {"https://www.example.com/x", false, true}), Policy::cancel);
    EXPECT_EQ(r.decidePolicy(view, {"http://www.example.com/", true, true}), Policy::cancel);
    EXPECT_EQ(r.decidePolicy(view, {std::nullopt, true, true}), Policy::cancel);
    // One address out of five is opened outside. The https address whose first flag is false is
    // cancelled and not opened, and plain http is not opened even with the flag set.
    EXPECT_EQ(p.opened, std::vector<std::string>{"https://www.example.com/"});
}

TEST_F(Windows, PagesOpenLocalWindowsSharingTheirConfiguration) {
    const ViewId opener = scene.firstView();
    // Refused although the address is local: the last flag is true here and false in the call that
    // succeeds below.
    EXPECT_FALSE(r.createWebView(opener, {"http://127.0.0.1:18784/", false, true}));
    EXPECT_FALSE(r.createWebView(opener, {"https://www.example.com/", true, false}));
    EXPECT_FALSE(r.createWebView(opener, {std::nullopt, false, false}));
    EXPECT_EQ(r.windowCount(), 1u);
    // An outside address asked for as a new window is dropped and not passed to the system, unlike
    // one reached by navigation.
    EXPECT_TRUE(p.opened.empty());

    p.saved = Rect{{0, 0}, {800, 600}};
    p.focusedWindow = Rect{{10, 20}, {800, 600}};
    const auto view = r.createWebView(opener, {"http://127.0.0.1:18784/hub.html", true, false});
    ASSERT_TRUE(view);
    const auto& made = p.windows.back();
    EXPECT_EQ(*view, made.view);
    // The new window is tied to its opener and has no handler list of its own, in contrast to
    // windows opened by a command, which name exportChart and have no opener.
    EXPECT_EQ(made.configuration.relatedTo, opener);
    EXPECT_TRUE(made.configuration.messageHandlers.empty());
    EXPECT_EQ(r.windowCount(), 2u);
    EXPECT_EQ(p.moves.back().second, (Point{32, 42}));
    // The one load is the fixture's. A second one from the controller would load the page twice.
    EXPECT_EQ(p.loads.size(), 1u);  // the engine loads the request itself
}

// The window title is the page's title followed by a fixed ending. No title and an empty title are
// different cases: the first falls back to the application's name, the second leaves just the
// ending.
TEST_F(Windows, TitleFollowsThePageAfterEveryFinish) {
    const ViewId view = scene.firstView();
    const WindowId window = scene.firstWindow();
    p.pageTitles[view] = "OKX BTCUSDT";
    r.didFinishNavigation(view);
    EXPECT_EQ(p.titles[window], "OKX BTCUSDT · 公开版");
    p.pageTitles[view] = std::nullopt;
    r.didFinishNavigation(view);
    EXPECT_EQ(p.titles[window], "Tarvo Markets · 公开版");
    p.pageTitles[view] = "";
    // A change of title is taken up here without a new finish, because the last finish was
    // followed by a read that found no title.
    r.didChangeTitle(view);
    EXPECT_EQ(p.titles[window], " · 公开版");

    r.windowWillClose(window);
    p.log.clear();
    r.didFinishNavigation(view);  // in no window: no title
    r.didChangeTitle(view);
    EXPECT_TRUE(p.log.empty());
}

// ---- the export bridge and the file chooser: no service needed, windows come from pages ----

class Bridges : public ::testing::Test {
  protected:
    // A page's request for a window is enough to create one, without a launch and without a
    // service. The opener's id belongs to no window here, which does not prevent it.
    void SetUp() override {
        reader = Reader::create(p);
        view = *reader->createWebView(ViewId{7}, {"http://127.0.0.1:18784/", false, false});
        window = p.windows.back().window;
    }
    // Builds a message that passes the checks, so a test can spoil one part and know what caused
    // the refusal. The data is base64: "iVBORw==" stands for the four bytes 0x89, P, N, G.
    static ScriptMessage exportMessage(std::string name = "OKX_BTCUSDT_1h_1700000000.png",
                                       std::string data = "iVBORw==") {
        ScriptMessage message;
        message.name = "exportChart";
        message.frame = {true, "http://127.0.0.1:18784/"};
        message.body.kind = MessageBody::Kind::object;
        message.body.members = {{"name", std::move(name)}, {"data", std::move(data)}};
        return message;
    }
    // Declared before the controller, and so destroyed after it: the controller works on this
    // platform for as long as it lives.
    RecordingPlatform p;
    std::shared_ptr<Reader> reader;
    ViewId view;
    WindowId window;
};

TEST_F(Bridges, ExportFromTheMainFrameOfALocalPageOpensTheSavePanel) {
    reader->didReceiveScriptMessage(view, exportMessage());
    ASSERT_EQ(p.savePanels.size(), 1u);
    EXPECT_EQ(p.savePanels[0].window, window);
    EXPECT_EQ(p.savePanels[0].name, "OKX_BTCUSDT_1h_1700000000.png");
    EXPECT_TRUE(p.writes.empty());  // nothing before the user chooses

    // Plays the part of the user who picks a path. The decoded bytes are written at this point, to
    // the path chosen and not to the name suggested by the page.
    p.savePanels[0].completion("/home/user/chart.png");
    ASSERT_EQ(p.writes.size(), 1u);
    EXPECT_EQ(p.writes[0].path, "/home/user/chart.png");
    EXPECT_EQ(p.writes[0].bytes, (std::vector<unsigned char>{0x89, 'P', 'N', 'G'}));
    EXPECT_TRUE(p.errorAlerts.empty());
}

TEST_F(Bridges, CancelWritesNothingAndAFailedWriteShowsItsError) {
    reader->didReceiveScriptMessage(view, exportMessage());
    reader->didReceiveScriptMessage(view, exportMessage("OKX_BTCUSDT_1h_1.csv", ""));
    // Both panels are asked for at once. The controller does not hold back the second one while
    // the first is open, even for the same window.
    ASSERT_EQ(p.savePanels.size(), 2u);  // independent of each other
    p.savePanels[0].completion(std::nullopt);
    EXPECT_TRUE(p.writes.empty());

    p.writeError = "Permission denied";
    p.savePanels[1].completion("/root/locked/table.csv");
    ASSERT_EQ(p.writes.size(), 1u);
    // Empty data is still a valid export, so a write takes place with no bytes in it.
    EXPECT_TRUE(p.writes[0].bytes.empty());  // an empty file
    EXPECT_EQ(p.errorAlerts, std::vector<std::string>{"Permission denied"});
    // A failed write is shown as an error but is not a failure of the application, so the alert
    // that leads to quitting stays away.
    EXPECT_TRUE(p.alerts.empty());

    // A panel that ends after the controller is gone writes nothing.
    reader->didReceiveScriptMessage(view, exportMessage());
    // The callback is copied out so that it can be called after the controller is destroyed. It
    // has to check for that itself, and the count of writes stays at 1.
    auto late = p.savePanels.back().completion;
    reader.reset();
    late("/tmp/x.png");
    EXPECT_EQ(p.writes.size(), 1u);
}

TEST_F(Bridges, ExportSenderChecks) {
    struct Case {
        const char* what;
        ScriptMessage message;
    };
    auto wrongName = exportMessage();
    // Differs in the case of one letter: handler names are compared exactly.
    wrongName.name = "exportchart";
    auto subFrame = exportMessage();
    subFrame.frame.mainFrame = false;
    auto remotePage = exportMessage();
    remotePage.frame.url = "https://www.example.com/";
    auto noPage = exportMessage();
    noPage.frame.url.reset();
    auto localhostPage = exportMessage();
    localhostPage.frame.url = "http://localhost:18784/";
    // The allowed ending must be the last part of the name, so ".png.txt" is refused.
    auto badBody = exportMessage("OKX_BTC_1h_1.png.txt");
    const Case cases[] = {{"name", wrongName},          {"sub-frame", subFrame},
                          {"remote page", remotePage},  {"no page", noPage},
                          {"localhost", localhostPage}, {"bad name", badBody}};
    for (const auto& c : cases) {
        reader->didReceiveScriptMessage(view, c.message);
        // The list is not cleared between rows, so one message let through also fails the rows
        // after it. The first one reported is the real cause.
        EXPECT_TRUE(p.savePanels.empty()) << c.what;
    }
    reader->didReceiveScriptMessage(ViewId{12345}, exportMessage());  // a view in no window
    // The same message that opens a panel in an earlier test is refused once its window is closed,
    // since there is no window left to attach a panel to.
    reader->windowWillClose(window);
    reader->didReceiveScriptMessage(view, exportMessage());  // its window already closed
    EXPECT_TRUE(p.savePanels.empty());
    EXPECT_TRUE(p.alerts.empty());
    EXPECT_TRUE(p.errorAlerts.empty());
}

// A refused chooser must still be answered, because the page's request stays open until then. The
// answer comes before runOpenPanel returns and no panel is opened.
TEST_F(Bridges, FileChooserChecksAnswerCancelledAtOnce) {
    struct Case {
        const char* what;
        ViewId view;
        FrameInfo frame;
    };
    const Case cases[] = {
        {"sub-frame", view, {false, "http://127.0.0.1:18784/hub.html"}},
        {"remote page", view, {true, "https://www.example.com/"}},
        {"no page", view, {true, std::nullopt}},
        {"no window", ViewId{12345}, {true, "http://127.0.0.1:18784/hub.html"}},
    };
    for (const auto& c : cases) {
        int calls = 0;
        // Starts with a value in it, so finding it empty afterwards shows that the callback
        // delivered "cancelled" and was not just left uncalled.
        std::optional<std::vector<std::string>> answer{std::vector<std::string>{"sentinel"}};
        // Capturing the loop's variables by reference relies on the answer coming within this
        // call.
        reader->runOpenPanel(c.view, c.frame, [&](auto files) {
            ++calls;
            answer = std::move(files);
        });
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_FALSE(answer) << c.what;
    }
    EXPECT_TRUE(p.openPanels.empty());
}

TEST_F(Bridges, FileChooserGivesOneCsvFileOrNoneExactlyOnce) {
    const FrameInfo frame{true, "http://127.0.0.1:18784/hub.html"};
    std::vector<std::optional<std::vector<std::string>>> answers;
    // Collects each answer in order, so the size of the list shows how often the callback ran.
    auto record = [&](auto files) { answers.push_back(std::move(files)); };

    reader->runOpenPanel(view, frame, record);
    ASSERT_EQ(p.openPanels.size(), 1u);
    EXPECT_EQ(p.openPanels[0].window, window);
    EXPECT_EQ(p.openPanels[0].filter.name, "CSV");
    EXPECT_EQ(p.openPanels[0].filter.mimeTypes, std::vector<std::string>{"text/csv"});
    EXPECT_EQ(p.openPanels[0].filter.patterns, std::vector<std::string>{"*.csv"});
    EXPECT_TRUE(answers.empty());  // not before the panel ends
    p.openPanels[0].completion("/home/user/prices.csv");
    p.openPanels[0].completion("/home/user/other.csv");  // a second answer is dropped
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::vector<std::string>{"/home/user/prices.csv"});

    answers.clear();
    reader->runOpenPanel(view, frame, record);
    // Ended panels stay in the platform's list, so this second one has index 1.
    p.openPanels[1].completion(std::nullopt);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);

    // A panel that goes away without answering reads as cancelled, once.
    answers.clear();
    reader->runOpenPanel(view, frame, record);
    // Removing the panel destroys its callback without a call. The cancelled answer has to come
    // from that destruction, otherwise the page would wait for ever. The panels answered earlier
    // add nothing here.
    p.openPanels.pop_back();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
}

}  // namespace
}  // namespace tarvo
