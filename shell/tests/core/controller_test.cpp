// The controller on a recording platform with a fake service: launch and quit, flags,
// report-once, the service's start, the ready continuation, the start-up budget, windows and
// the registry, navigation, titles, and the two bridges from pages (export messages and file
// choosers). No process is started and nothing waits: the test fires every event.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "controller_scene.h"
#include "menu.h"

namespace tarvo {
namespace {

using testing::ControllerScene;
using testing::RecordingPlatform;

// Drives a Reader through the calls a toolkit would make and checks what reaches RecordingPlatform
// and FakeService. The usual path is applicationDidFinishLaunching, then the service's first
// output, which leads to the first load, then didFinishNavigation, which ends the start; the
// launch, failure and budget tests leave that path at different points. Timers run when a test
// calls fireTimers, so the test body fixes the order of events. The Windows fixture begins after a
// finished start, while Bridges skips the launch and gets its window from createWebView.
const std::string alertTitle = "Tarvo Markets 公开版";
// The same texts that ControllerScene hands to Reader::create, so an alert is compared with what
// the controller was given and not with wording of its own.
const FailureTexts texts = testing::testFailureTexts();

// ---- launch, quit and flags ----

TEST(Launch, MenusThenEmptyFirstWindowThenActivationThenService) {
    ControllerScene scene;
    auto& p = scene.platform;
    EXPECT_TRUE(scene.reader->starting());
    EXPECT_FALSE(scene.reader->exiting());
    EXPECT_FALSE(scene.reader->failed());
    EXPECT_FALSE(scene.reader->first());
    EXPECT_TRUE(p.log.empty());  // construction shows and starts nothing
    EXPECT_TRUE(scene.service.starts.empty());

    scene.reader->applicationDidFinishLaunching();
    // The whole log is compared, so an added, missing or reordered platform call fails here. The
    // folders are read after the window is up, to describe the service's launch, and the closing
    // "after" is the start-up budget being armed once the service has started.
    const std::vector<std::string> expected = {
        "installMenus",
        "prepareWebViews",
        "makeWindow",
        "setMinimumSize",
        "savedFrame TarvodeskMain",
        "place",
        "listWindows",
        "show",
        "activate",
        "userDataFolder",
        "resourcesFolder",
        "after",
    };
    EXPECT_EQ(p.log, expected);
    // The engine is set up from what the display reported, before the first view.
    EXPECT_EQ(p.plans, std::vector<RenderingPlan>{planRendering(p.display)});
    EXPECT_FALSE(p.windows[0].configuration.relatedTo);  // it starts the web process
    ASSERT_EQ(p.menuBars.size(), 1u);
    EXPECT_EQ(p.menuBars[0].size(), menuBar().size());
    EXPECT_EQ(scene.reader->first(), p.windows[0].view);
    EXPECT_EQ(scene.reader->windowCount(), 1u);
    EXPECT_TRUE(p.loads.empty());  // the first window waits for the ready line
    EXPECT_EQ(p.timerDelays(), std::vector<double>{24});  // the shipped budget
    EXPECT_EQ(scene.service.starts.size(), 1u);
    EXPECT_TRUE(scene.reader->serviceRunning());
}

// starting() falls at a finish in the first window's view and exiting() rises at the quit. Sending
// either event a second time must leave the flags as they are.
TEST(Launch, FlagsChangeOnceInOneDirection) {
    ControllerScene scene;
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
    EXPECT_EQ(scene.service.stops, 1);  // the quit stops the service
    r.applicationWillTerminate();
    EXPECT_TRUE(r.exiting());
    EXPECT_FALSE(r.failed());  // quitting is not a failure
    EXPECT_TRUE(scene.platform.alerts.empty());
}

// ---- the service's start ----

TEST(ServiceStart, LaunchDescriptionAndTheTokenOfTheFirstLoad) {
    ControllerScene scene;
    // Both folders are set before the launch, because the controller asks for them while it builds
    // the description of the service's process.
    scene.platform.supportFolder = "/home/user/.local/share";
    scene.platform.resources = "/opt/tarvo/share/tarvodesk";
    ASSERT_TRUE(scene.launchUntilLoaded());
    ASSERT_EQ(scene.service.starts.size(), 1u);
    const auto& start = scene.service.starts[0];
    // The application's own folder name is appended to the support folder. The result serves as
    // both HOME and the working directory of the service, so a "~" in the service does not lead to
    // /home/user.
    const std::string folder = "/home/user/.local/share/Tarvo Markets Public";
    EXPECT_EQ(start.launch.executable, "/usr/bin/python3");
    // The list begins with the executable itself, as argv[0]. For Python, -I ignores PYTHON*
    // variables and the user's site directory, -B writes no bytecode files, -S skips the site
    // module, and -u leaves output unbuffered, so a first line reaches the pipe without waiting
    // for a full buffer.
    EXPECT_EQ(start.launch.arguments,
              (std::vector<std::string>{"/usr/bin/python3", "-I", "-B", "-S", "-u",
                                        "/opt/tarvo/share/tarvodesk/reader/reader.py"}));
    // The complete list is compared: a variable passed on from the shell's own environment would
    // make this fail.
    EXPECT_EQ(start.launch.environment,
              (std::vector<std::string>{"HOME=" + folder, "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
                                        "LANG=en_US.UTF-8"}));
    EXPECT_EQ(start.launch.directory, folder);
    // The token goes to the service and into the first load's header, nowhere else.
    EXPECT_EQ(start.token.size(), 64u);
    // With the length checked above, this pins the format to 64 lowercase hexadecimal digits,
    // which is 32 bytes.
    EXPECT_EQ(start.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(scene.platform.loads.at(0).request.headers.at(0).second, start.token);

    ControllerScene other;  // another run, another token
    ASSERT_TRUE(other.launchUntilLoaded());
    EXPECT_NE(other.service.starts.at(0).token, start.token);
}

// The fake refuses the start but still records the attempt, so the launch description can be
// checked. The failure is reported inside applicationDidFinishLaunching itself, which is why the
// alert and the termination are there without a timer or a service event. The settings also show
// that a given interpreter replaces /usr/bin/python3.
TEST(ServiceStart, AStartThatFailsIsReportedWithoutABudget) {
    Reader::Settings settings;
    settings.interpreter = "/opt/python/bin/python3";
    ControllerScene scene(settings);
    scene.service.refuseStart = true;
    auto& p = scene.platform;
    scene.reader->applicationDidFinishLaunching();
    EXPECT_EQ(scene.service.starts.at(0).launch.executable, "/opt/python/bin/python3");
    ASSERT_EQ(p.alerts.size(), 1u);
    EXPECT_EQ(p.alerts[0].informativeText, texts.cannotStart);
    EXPECT_TRUE(p.timerDelays().empty());  // no budget armed
    EXPECT_EQ(p.terminations, 1);
    EXPECT_EQ(p.windows.size(), 1u);  // the first window was up before the start failed
    EXPECT_EQ(p.log.front(), "installMenus");
    EXPECT_FALSE(scene.reader->serviceRunning());
}

// ---- failures: reported once, then quit ----

TEST(Failure, EachCauseShowsItsTextThenQuits) {
    // cause runs after applicationDidFinishLaunching has returned, with the service started and
    // the budget armed. text is what the single alert must then say.
    struct Case {
        const char* what;
        std::function<void(ControllerScene&)> cause;
        std::string text;
    };
    const Case cases[] = {
        {"budget runs out before any output", [](auto& s) { s.platform.fireTimers(); },
         texts.startTimedOut},
        {"first output is not the ready line",
         [](auto& s) {
             s.service.firstOutput(false);  // says nothing by itself; the budget reports it
             EXPECT_TRUE(s.platform.alerts.empty());
             s.platform.fireTimers();
         },
         texts.startTimedOut},
        {"ready, then the budget runs out before the first page finished",
         [](auto& s) {
             s.service.firstOutput(true);
             s.platform.fireTimers();
         },
         texts.startTimedOut},
        {"the service ends before saying anything", [](auto& s) { s.service.end(); },
         texts.serviceStopped},
        {"the service ends after a finished start",
         [](auto& s) {
             s.service.firstOutput(true);
             s.reader->didFinishNavigation(s.firstView());
             s.platform.fireTimers();  // after the first page the budget says nothing
             EXPECT_TRUE(s.platform.alerts.empty());
             s.service.end();
         },
         texts.serviceStopped},
    };
    // A new scene for each row, since a failure stays reported: a second cause in the same scene
    // would be dropped without an alert.
    for (const auto& c : cases) {
        ControllerScene scene;
        auto& p = scene.platform;
        scene.reader->applicationDidFinishLaunching();
        c.cause(scene);
        ASSERT_EQ(p.alerts.size(), 1u) << c.what;
        EXPECT_EQ(p.alerts[0].messageText, alertTitle) << c.what;
        EXPECT_EQ(p.alerts[0].informativeText, c.text) << c.what;
        EXPECT_EQ(p.alerts[0].button, "退出") << c.what;
        EXPECT_TRUE(scene.reader->failed()) << c.what;
        EXPECT_EQ(p.log.back(), "terminate") << c.what;  // quit right after the alert
        EXPECT_EQ(p.terminations, 1) << c.what;
    }
}

// The same two failures in both orders. The alert's text shows which came first, and the
// termination count stays at one because the later failure neither alerts nor quits again.
TEST(Failure, ReportedOnceWhateverFollows) {
    {
        // Timed out, then the service ends: a second failure, dropped.
        ControllerScene scene;
        auto& p = scene.platform;
        scene.reader->applicationDidFinishLaunching();
        p.fireTimers();
        scene.service.end();
        ASSERT_EQ(p.alerts.size(), 1u);
        EXPECT_EQ(p.alerts[0].informativeText, texts.startTimedOut);
        EXPECT_EQ(p.terminations, 1);
    }
    {
        // The service ended, then the budget runs out: the budget finds the failure reported.
        ControllerScene scene;
        auto& p = scene.platform;
        scene.reader->applicationDidFinishLaunching();
        scene.service.end();
        p.fireTimers();
        ASSERT_EQ(p.alerts.size(), 1u);
        EXPECT_EQ(p.alerts[0].informativeText, texts.serviceStopped);
        EXPECT_EQ(p.terminations, 1);
    }
}

// The quit comes first, so the service's end is its expected result and not a failure. The budget
// timer may still go off afterwards; it must not raise an alert or ask the platform to terminate a
// second time.
TEST(Failure, NothingIsReportedWhileQuitting) {
    ControllerScene scene;
    auto& p = scene.platform;
    scene.reader->applicationDidFinishLaunching();
    scene.reader->applicationWillTerminate();
    EXPECT_EQ(scene.service.stops, 1);
    scene.service.end();  // the stopped service ends
    p.fireTimers();
    EXPECT_TRUE(p.alerts.empty());
    EXPECT_FALSE(scene.reader->failed());
    EXPECT_EQ(p.terminations, 0);
}

// ---- the ready continuation ----

TEST(ReadyContinuation, LoadsTheStartPageWithTheToken) {
    ControllerScene scene;
    ASSERT_TRUE(scene.launchUntilLoaded());
    ASSERT_EQ(scene.platform.loads.size(), 1u);
    const auto& load = scene.platform.loads.at(0);
    EXPECT_EQ(load.view, scene.firstView());
    EXPECT_EQ(load.request.url, "http://127.0.0.1:18784/");
    // This first load bypasses the cache and carries the token header. Windows opened later load
    // with the default cache policy and no headers, which
    // ChartAndToolsLoadTheirPagesWithoutTheToken checks.
    EXPECT_EQ(load.request.cache, Request::Cache::reloadIgnoringCache);
    EXPECT_EQ(load.request.timeoutSeconds, 60);
    ASSERT_EQ(load.request.headers.size(), 1u);
    EXPECT_EQ(load.request.headers[0].first, "X-Tarvo-Launch");
    EXPECT_EQ(load.request.headers[0].second.size(), 64u);
    EXPECT_TRUE(scene.platform.alerts.empty());
}

TEST(ReadyContinuation, NothingWhenItMustNotLoad) {
    // before brings the scene to a state in which the service's ready line arrives too late to be
    // of use; the ready line itself is sent by the loop below.
    struct Case {
        const char* what;
        std::function<void(ControllerScene&)> before;  // what happened before the ready line
    };
    const Case cases[] = {
        {"the controller is gone",
         [](auto& s) {
             // The scene's own reference is dropped after the quit, yet the service still delivers
             // its first output below. The callback it holds must therefore cope with a controller
             // that no longer exists.
             s.reader->applicationWillTerminate();
             s.reader.reset();
         }},
        {"a failure was reported", [](auto& s) { s.platform.fireTimers(); }},
        {"the service's end was seen first (while quitting, so it is not reported)",
         [](auto& s) {
             s.reader->applicationWillTerminate();
             s.service.end();
         }},
        {"the first window closed", [](auto& s) { s.reader->windowWillClose(s.firstWindow()); }},
    };
    for (const auto& c : cases) {
        ControllerScene scene;
        scene.reader->applicationDidFinishLaunching();
        c.before(scene);
        // The budget row has raised its alert by now, so the count taken here is the baseline;
        // comparing with zero would fail that row for the wrong reason.
        const auto alerts = scene.platform.alerts.size();
        scene.service.firstOutput(true);
        EXPECT_TRUE(scene.platform.loads.empty()) << c.what;
        EXPECT_EQ(scene.platform.alerts.size(), alerts) << c.what;  // and nothing more said
    }
}

// A wrong first output leaves the start pending: starting() stays true and nothing has failed yet.
// The budget timer is what later turns this state into a reported failure, as the table in
// EachCauseShowsItsTextThenQuits shows.
TEST(ReadyContinuation, NotReadyLoadsNothingAndSaysNothing) {
    ControllerScene scene;
    scene.reader->applicationDidFinishLaunching();
    scene.service.firstOutput(false);
    EXPECT_TRUE(scene.platform.loads.empty());
    EXPECT_TRUE(scene.platform.alerts.empty());
    EXPECT_FALSE(scene.reader->failed());
    EXPECT_TRUE(scene.reader->starting());
}

// ---- the start-up budget ----

TEST(StartupBudget, TimesOutBeforeTheFirstPageNotAfter) {
    {
        ControllerScene scene;
        ASSERT_TRUE(scene.launchUntilLoaded());  // the ready line alone does not end the start
        scene.platform.fireTimers();
        ASSERT_EQ(scene.platform.alerts.size(), 1u);
        EXPECT_EQ(scene.platform.alerts[0].informativeText, texts.startTimedOut);
    }
    {
        ControllerScene scene;
        ASSERT_TRUE(scene.launchUntilLoaded());
        // This finish is the difference from the block above: the same timers are fired, but
        // starting() is now false and the budget has nothing to report.
        scene.reader->didFinishNavigation(scene.firstView());
        scene.platform.fireTimers();
        EXPECT_TRUE(scene.platform.alerts.empty());
        EXPECT_FALSE(scene.reader->failed());
    }
    {
        // A finish in another window does not end the start.
        ControllerScene scene;
        ASSERT_TRUE(scene.launchUntilLoaded());
        scene.reader->windowWillClose(scene.firstWindow());
        scene.reader->didFinishNavigation(scene.firstView());  // no longer the first
        EXPECT_TRUE(scene.reader->starting());
        scene.platform.fireTimers();
        EXPECT_EQ(scene.platform.alerts.size(), 1u);
    }
    {
        // The budget the settings ask for is the one armed.
        Reader::Settings settings;
        // Takes the place of the default of 24 seconds seen in the first launch test.
        settings.startupBudgetSeconds = 3;
        ControllerScene scene(settings);
        scene.reader->applicationDidFinishLaunching();
        EXPECT_EQ(scene.platform.timerDelays(), std::vector<double>{3});
    }
}

// ---- windows and the registry ----

class Windows : public ::testing::Test {
  protected:
    // Leaves one open window with a finished page, so the start is over and window commands work.
    // Only the log is cleared: windows, loads and placed keep the entries of the launch, which is
    // why the tests below find the first new window at index 1 and count the first load along with
    // their own.
    void SetUp() override {
        ASSERT_TRUE(scene.launchUntilLoaded());
        scene.reader->didFinishNavigation(scene.firstView());
        p.log.clear();
    }
    // Must stay above p and r. Members are initialised in the order of declaration, and both
    // references are bound to parts of this scene.
    ControllerScene scene;
    RecordingPlatform& p = scene.platform;
    Reader& r = *scene.reader;
};

TEST_F(Windows, FirstWindowIsCentredWhenNothingIsSavedAndKeepsItsFrame) {
    const auto& first = p.windows.at(0);
    ASSERT_EQ(p.minimumSizes.size(), 1u);
    EXPECT_EQ(p.minimumSizes[0], (std::pair{first.window, Size{840, 560}}));
    EXPECT_EQ(first.shape.title, "Tarvo Markets · 公开版");
    EXPECT_FALSE(first.configuration.relatedTo);
    EXPECT_EQ(first.configuration.messageHandlers, std::vector<std::string>{"exportChart"});
    ASSERT_EQ(p.placed.size(), 1u);
    EXPECT_EQ(p.placed[0].first, first.window);
    // The corner centres this size in an area of 1440 by 875: (1440 - 1368) / 2 = 36 across and
    // (875 - 796.25) / 2 = 39.375 down.
    EXPECT_EQ(p.placed[0].second, (Placement{Point{36, 39.375}, {1368, 796.25}, false}));

    r.windowFrameChanged(first.window, Rect{{40, 30}, {900, 600}}, false);
    r.windowFrameChanged(first.window, Rect{{0, 0}, {1440, 875}}, true);
    // Maximised: the frame before it is kept beside the state.
    const std::vector<std::pair<std::string, KeptFrame>> kept = {
        {"TarvodeskMain", {40, 30, 900, 600, false}},
        {"TarvodeskMain", {40, 30, 900, 600, true}},
    };
    EXPECT_EQ(p.savedFrames, kept);
}

TEST_F(Windows, LaterWindowsCascadeFromTheMostRecentlyFocusedUnmaximisedFrame) {
    const WindowId first = scene.firstWindow();
    // The corner 5, 6 and the maximised flag are there to be ignored: neither may show up in the
    // placement of a window opened beside another one.
    p.saved = KeptFrame{5, 6, 900, 700, true};
    r.windowFrameChanged(first, Rect{{100, 60}, {900, 700}}, false);
    r.windowFrameChanged(first, Rect{{0, 0}, {1440, 875}}, true);  // maximised since
    r.newChart();
    const auto& second = p.windows.at(1);
    EXPECT_EQ(p.log,
              (std::vector<std::string>{"saveFrame TarvodeskMain",  // the two reports
                                        "saveFrame TarvodeskMain", "makeWindow", "setMinimumSize",
                                        "savedFrame TarvodeskMain", "place", "listWindows", "show",
                                        "load", "after"}));  // the load's timeout
    // The saved size, not maximised, one step from the first window's own frame.
    EXPECT_EQ(p.placed.back(),
              (std::pair{second.window, Placement{Point{122, 82}, {900, 700}, false}}));
    p.savedFrames.clear();
    r.windowFrameChanged(second.window, Rect{{122, 82}, {900, 700}}, false);
    EXPECT_TRUE(p.savedFrames.empty());  // only the first window's frame is kept

    // Focus goes back to the first window: the next one cascades from it again, past the
    // corner the second window holds.
    r.windowDidFocus(first);
    r.tools();
    // From 100, 60 the first step leads to 122, 82, where the second window already is, so another
    // step of 22 is taken: 144, 104. The corner is skipped because it is occupied, not because the
    // second window had focus.
    EXPECT_EQ(p.placed.back().second.origin, (Point{144, 104}));
}

TEST_F(Windows, WindowsMadeBeforeAnyEventArrivesAreEachDistinct) {
    // The saved corner 100, 100 must not appear in the result, since a window is open throughout
    // this test and the new ones cascade from it.
    p.saved = KeptFrame{100, 100, 900, 600, false};
    for (int i = 0; i < 4; ++i) r.newChart();
    std::vector<std::optional<Point>> corners;
    for (const auto& [window, placement] : p.placed) corners.push_back(placement.origin);
    // Four steps of 22 from the centred first corner: 36 + 4 * 22 = 124 and 39.375 + 4 * 22 =
    // 127.375. No window has reported a frame yet, so the controller has to count from the corners
    // it asked for itself; waiting for frame reports would put the new windows on top of one
    // another.
    const std::vector<std::optional<Point>> expected = {Point{36, 39.375}, Point{58, 61.375},
                                                        Point{80, 83.375}, Point{102, 105.375},
                                                        Point{124, 127.375}};
    EXPECT_EQ(corners, expected);
}

TEST_F(Windows, WherePositionsCannotBeSetOnlySizeAndStateAreGivenAndKept) {
    p.positionable = false;
    p.saved = KeptFrame{std::nullopt, std::nullopt, 1000, 700, true};
    // Closing the first window empties the registry, so the next one is made as a first window
    // again: it takes over the saved size and the maximised state, and its frame is the one that
    // is kept.
    r.windowWillClose(scene.firstWindow());
    r.newChart();
    const WindowId window = p.windows.back().window;
    EXPECT_EQ(p.placed.back(), (std::pair{window, Placement{std::nullopt, {1000, 700}, true}}));
    // The report does carry a corner, 26, 23, but with positions unavailable it is left out of
    // what is saved; the size and the state are kept.
    r.windowFrameChanged(window, Rect{{26, 23}, {990, 690}}, false);
    EXPECT_EQ(p.savedFrames.back().second,
              (KeptFrame{std::nullopt, std::nullopt, 990, 690, false}));
}

TEST_F(Windows, ReopeningAndChoosingRaiseWindowsOfTheShellOnly) {
    const WindowId first = scene.firstWindow();
    r.newChart();
    const WindowId second = p.windows.back().window;
    r.applicationReopened();
    r.windowDidFocus(first);
    r.applicationReopened();
    r.chooseWindow(second);
    r.chooseWindow(WindowId{999});  // not ours
    r.windowDidFocus(WindowId{999});
    r.applicationReopened();
    // Traced: the newest window counts as most recent before any focus event, which gives second;
    // the focus event gives first; choosing raises second but does not by itself change the focus
    // order; the two calls with 999 add nothing, so the last reopening raises first.
    EXPECT_EQ(p.raised, (std::vector<WindowId>{second, first, second, first}));
    r.windowWillClose(first);
    // The window that had focus last is gone, so reopening falls back to one that is still open.
    r.applicationReopened();
    EXPECT_EQ(p.raised.back(), second);
}

TEST_F(Windows, FrameKeptOnlyForTheWindowMadeWhileTheRegistryIsEmpty) {
    // How many frames reach the saved frame when these windows report a change.
    double moved = 0;  // each report a new frame
    const auto keptAfter = [&](std::initializer_list<WindowId> reported) {
        p.savedFrames.clear();
        for (const WindowId window : reported)
            r.windowFrameChanged(window, Rect{{++moved, 1}, {900, 600}}, false);
        return p.savedFrames.size();
    };
    r.newChart();
    EXPECT_EQ(keptAfter({p.windows[1].window}), 0u);
    r.windowWillClose(p.windows[1].window);
    EXPECT_EQ(keptAfter({p.windows[0].window}), 1u);
    r.windowWillClose(p.windows[0].window);
    ASSERT_EQ(r.windowCount(), 0u);
    EXPECT_EQ(keptAfter({p.windows[0].window}), 0u);  // closed: its late reports count no more
    // The registry is empty here, so this window becomes the one whose frame is saved. The chart
    // window above was made beside an open window and did not get that role.
    r.newChart();
    EXPECT_EQ(keptAfter({p.windows[2].window}), 1u);
}

TEST_F(Windows, ChartAndToolsLoadTheirPagesWithoutTheToken) {
    r.newChart();
    r.tools();
    ASSERT_EQ(p.loads.size(), 3u);  // the first load and these two
    EXPECT_EQ(p.loads[1].view, p.windows[1].view);
    EXPECT_EQ(p.loads[1].request.url, "http://127.0.0.1:18784/");
    EXPECT_EQ(p.loads[2].view, p.windows[2].view);
    EXPECT_EQ(p.loads[2].request.url, "http://127.0.0.1:18784/hub.html");
    // The token header and the cache bypass belong to the first load; a request built by copying
    // that one would be caught here.
    for (const auto& load : {p.loads[1], p.loads[2]}) {
        EXPECT_EQ(load.request.cache, Request::Cache::protocolDefault);
        EXPECT_EQ(load.request.timeoutSeconds, 60);
        EXPECT_TRUE(load.request.headers.empty());
    }
    EXPECT_EQ(r.windowCount(), 3u);
}

TEST_F(Windows, TheShellsOwnWindowsJoinTheWebProcessOfAnOpenWindow) {
    // A precondition for the rest: the relatedTo values expected below belong to a rendering plan
    // with one shared web process.
    ASSERT_TRUE(p.plans.at(0).sharedWebProcess);
    r.newChart();
    r.tools();
    EXPECT_EQ(p.windows[1].configuration.relatedTo, p.windows[0].view);
    // The test does not fix which of the open windows is joined, just that it is one of them.
    const auto second = p.windows[2].configuration.relatedTo;
    EXPECT_TRUE(second == p.windows[0].view || second == p.windows[1].view);
    for (const auto& made : {p.windows[1], p.windows[2]})
        EXPECT_EQ(made.configuration.messageHandlers, std::vector<std::string>{"exportChart"});
    // The first window is gone: the next one joins one that is still open.
    r.windowWillClose(p.windows[0].window);
    r.newChart();
    const auto joined = p.windows.back().configuration.relatedTo;
    EXPECT_TRUE(joined == p.windows[1].view || joined == p.windows[2].view);
}

// The ready line has come and the first load is made, but no page has finished, so starting()
// still holds. Until it falls, both commands return without a platform call or a new registry
// entry.
TEST(WindowCommands, InertWhileStarting) {
    ControllerScene scene;
    ASSERT_TRUE(scene.launchUntilLoaded());
    scene.platform.log.clear();
    scene.reader->newChart();
    scene.reader->tools();
    EXPECT_TRUE(scene.platform.log.empty());
    EXPECT_EQ(scene.reader->windowCount(), 1u);
}

TEST_F(Windows, ClosingForgetsExactlyThatWindow) {
    r.newChart();
    const auto chart = p.windows[1];
    r.windowWillClose(WindowId{999});  // not ours
    EXPECT_EQ(r.windowCount(), 2u);
    EXPECT_TRUE(p.stopped.empty());

    // Closing removes the window from the registry and has the platform stop that window's view.
    // The first window stays the answer of first().
    r.windowWillClose(chart.window);
    EXPECT_EQ(r.windowCount(), 1u);
    EXPECT_EQ(p.stopped, std::vector<ViewId>{chart.view});
    EXPECT_EQ(r.first(), p.windows[0].view);

    r.windowWillClose(chart.window);  // a second notice changes nothing
    EXPECT_EQ(p.stopped.size(), 1u);

    r.windowWillClose(p.windows[0].window);
    EXPECT_FALSE(r.first());
    EXPECT_EQ(r.windowCount(), 0u);
    EXPECT_TRUE(r.applicationShouldTerminateAfterLastWindowClosed());
}

// ---- navigation, new windows and titles ----

TEST_F(Windows, NavigationDecisionsReachThePlatform) {
    const ViewId view = scene.firstView();
    EXPECT_EQ(r.decidePolicy(view, {"http://127.0.0.1:18784/hub.html", true, true}), Policy::allow);
    // Before any input, a followed link the engine calls a gesture starts nothing.
    EXPECT_EQ(r.decidePolicy(view, {"https://www.example.com/0", true, true, true}),
              Policy::cancel);
    // One input pays for one external link: the next request that passes the checks is handed to
    // the platform to open and uses the input up. The view itself gets cancel even then, so the
    // outside page does not load in the shell's window.
    r.pageInput(view);
    EXPECT_EQ(r.decidePolicy(view, {"https://www.example.com/", true, true, true}), Policy::cancel);
    // More links inside the same click's activation, and a script's click: nothing more.
    EXPECT_EQ(r.decidePolicy(view, {"https://www.example.com/2", true, true, true}),
              Policy::cancel);
    // The four requests refused after this input differ from an accepted one in a single point
    // each: no gesture, false as the second value, http in place of https, and no address. None of
    // them may spend the input, or the link to /3 further down would not open.
    r.pageInput(view);
    EXPECT_EQ(r.decidePolicy(view, {"https://www.example.com/s", true, true, false}),
              Policy::cancel);
    EXPECT_EQ(r.decidePolicy(view, {"https://www.example.com/x", false, true, true}),
              Policy::cancel);
    EXPECT_EQ(r.decidePolicy(view, {"http://www.example.com/", true, true, true}), Policy::cancel);
    EXPECT_EQ(r.decidePolicy(view, {std::nullopt, true, true, true}), Policy::cancel);
    // The next input's link goes (the script's click above did not use it up).
    EXPECT_EQ(r.decidePolicy(view, {"https://www.example.com/3", true, true, true}),
              Policy::cancel);
    // Cancel is the answer for opened and refused links alike, so this list is what tells them
    // apart.
    EXPECT_EQ(p.opened,
              (std::vector<std::string>{"https://www.example.com/", "https://www.example.com/3"}));
}

TEST_F(Windows, PagesOpenLocalWindowsSharingTheirConfiguration) {
    const ViewId opener = scene.firstView();
    // Refused although the address is local, because the third value is true; the Bridges fixture
    // gets a window for the same address with false there. The next two are refused for a remote
    // address and for none at all.
    EXPECT_FALSE(r.createWebView(opener, {"http://127.0.0.1:18784/", false, true}));
    EXPECT_FALSE(r.createWebView(opener, {"https://www.example.com/", true, false}));
    EXPECT_FALSE(r.createWebView(opener, {std::nullopt, false, false}));
    EXPECT_EQ(r.windowCount(), 1u);
    EXPECT_TRUE(p.opened.empty());

    p.saved = KeptFrame{0, 0, 900, 600, false};
    // Gives the opener a known corner, so the new window's place can be worked out: 10 + 22 = 32
    // and 20 + 22 = 42.
    r.windowFrameChanged(scene.firstWindow(), Rect{{10, 20}, {900, 600}}, false);
    const auto view = r.createWebView(opener, {"http://127.0.0.1:18784/hub.html", true, false});
    ASSERT_TRUE(view);
    const auto& made = p.windows.back();
    EXPECT_EQ(*view, made.view);
    EXPECT_EQ(made.configuration.relatedTo, opener);
    // Empty here, where windows made by the shell's own commands list exportChart. Export messages
    // from a window opened by a page are accepted all the same, as the Bridges tests show.
    EXPECT_TRUE(made.configuration.messageHandlers.empty());
    EXPECT_EQ(r.windowCount(), 2u);
    EXPECT_EQ(p.placed.back().second.origin, (Point{32, 42}));  // cascaded from its opener
    EXPECT_EQ(p.loads.size(), 1u);  // the engine loads the request itself
}

// A finish settles the title at once if the page has one, and title changes after that are
// ignored. If it has none, the default title is shown and the controller waits for a title change
// to supply one.
TEST_F(Windows, TitleIsThePagesAtEveryFinish) {
    const ViewId view = scene.firstView();
    const WindowId window = scene.firstWindow();
    p.pageTitles[view] = "OKX BTCUSDT";
    r.didFinishNavigation(view);
    EXPECT_EQ(p.titles[window], "OKX BTCUSDT · 公开版");
    p.pageTitles[view] = "later";
    r.didChangeTitle(view);  // the finish had its title
    EXPECT_EQ(p.titles[window], "OKX BTCUSDT · 公开版");
    p.pageTitles[view] = std::nullopt;
    r.didFinishNavigation(view);
    EXPECT_EQ(p.titles[window], "Tarvo Markets · 公开版");
    // An empty title must not end that wait: the default stays, and the real title reported next
    // is still taken.
    p.pageTitles[view] = "";  // an untitled page reached by a link
    r.didChangeTitle(view);
    EXPECT_EQ(p.titles[window], "Tarvo Markets · 公开版");
    p.pageTitles[view] = "OKX BTCUSDT";  // the title reported after the finish
    r.didChangeTitle(view);
    EXPECT_EQ(p.titles[window], "OKX BTCUSDT · 公开版");

    r.windowWillClose(window);
    p.log.clear();
    r.didFinishNavigation(view);  // in no window: no title
    r.didChangeTitle(view);
    EXPECT_TRUE(p.log.empty());
}

// ---- the export bridge and the file chooser: no service needed, windows come from pages ----

class Bridges : public ::testing::Test {
  protected:
    // The launch is left out on purpose of these tests: createWebView makes a window even for an
    // opener that is in no window, here ViewId 7, and the view it returns is the sender of the
    // messages below. The service is handed over but not started.
    void SetUp() override {
        reader = Reader::create(p, service, testing::testFailureTexts());
        view = *reader->createWebView(ViewId{7}, {"http://127.0.0.1:18784/", false, false});
        window = p.windows.back().window;
    }
    // A message that passes the checks as it stands; the tests change one part of it to see it
    // refused. The file name and the base64 data are parameters, and empty data is valid too,
    // giving an empty file.
    static ScriptMessage exportMessage(std::string name = "OKX_BTCUSDT_1h_1700000000.png",
                                       std::string data = "iVBORw==") {
        ScriptMessage message;
        message.name = "exportChart";
        message.sender = {true, "http://127.0.0.1:18784/"};
        message.body.kind = MessageBody::Kind::object;
        message.body.members = {{"name", std::move(name)}, {"data", std::move(data)}};
        return message;
    }
    // The platform and the service stand before reader because members are destroyed in reverse
    // order, so both outlive the controller that was created on them.
    RecordingPlatform p;
    testing::FakeService service;
    std::shared_ptr<Reader> reader;
    ViewId view;
    WindowId window;
};

TEST_F(Bridges, ExportFromTheMainFrameOfALocalPageOpensTheSavePanel) {
    reader->didReceiveScriptMessage(view, exportMessage());
    ASSERT_EQ(p.savePanels.size(), 1u);
    EXPECT_EQ(p.savePanels[0].window, window);
    EXPECT_EQ(p.savePanels[0].name, "OKX_BTCUSDT_1h_1700000000.png");
    EXPECT_EQ(p.savePanels[0].texts.title, "存储");
    EXPECT_EQ(p.savePanels[0].texts.accept, "存储");
    EXPECT_EQ(p.savePanels[0].texts.cancel, "取消");
    EXPECT_TRUE(p.writes.empty());  // nothing before the user chooses

    // Calling the completion plays the user's choice. The chosen path is where the file goes; the
    // name in the message is just the panel's suggestion.
    p.savePanels[0].completion("/home/user/chart.png");
    ASSERT_EQ(p.writes.size(), 1u);
    EXPECT_EQ(p.writes[0].path, "/home/user/chart.png");
    // The data arrives as base64 text and is written decoded: eight characters, two of them
    // padding, make four bytes.
    EXPECT_EQ(p.writes[0].bytes, (std::vector<unsigned char>{0x89, 'P', 'N', 'G'}));
    EXPECT_TRUE(p.errorAlerts.empty());
}

TEST_F(Bridges, CancelWritesNothingAndAFailedWriteShowsItsError) {
    reader->didReceiveScriptMessage(view, exportMessage());
    reader->didReceiveScriptMessage(view, exportMessage("OKX_BTCUSDT_1h_1.csv", ""));
    ASSERT_EQ(p.savePanels.size(), 1u);  // the second waits for the first panel
    // The end of a panel, even a cancelled one, is what lets the waiting export open its own.
    // Without that step after a cancel, later exports would stay queued.
    p.savePanels[0].completion(std::nullopt);
    EXPECT_TRUE(p.writes.empty());
    ASSERT_EQ(p.savePanels.size(), 2u);
    EXPECT_EQ(p.savePanels[1].name, "OKX_BTCUSDT_1h_1.csv");

    // Makes the platform's write fail with this reason. The attempt is still recorded, so its
    // bytes can be checked next to the alert.
    p.writeError = "Permission denied";
    p.savePanels[1].completion("/root/locked/table.csv");
    ASSERT_EQ(p.writes.size(), 1u);
    EXPECT_TRUE(p.writes[0].bytes.empty());  // an empty file
    // The alert names the chosen file, then the system's reason.
    ASSERT_EQ(p.errorAlertsShown.size(), 1u);
    EXPECT_EQ(p.errorAlertsShown[0].text, "无法存储“/root/locked/table.csv”：Permission denied");
    EXPECT_EQ(p.errorAlertsShown[0].title, "Tarvo Markets 公开版");
    EXPECT_EQ(p.errorAlertsShown[0].button, "好");
    EXPECT_TRUE(p.alerts.empty());

    // A panel that ends after the controller is gone writes nothing.
    reader->didReceiveScriptMessage(view, exportMessage());
    // Copied out so that it can be called after the controller is gone, as a toolkit dialog might
    // do. It must notice that and return without writing; the count of one below is the failed
    // write from before.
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
    // Each copy departs from a valid message in one place, so a refusal points to the check for
    // that part. The handler name differs just in the case of one letter, which shows that the
    // comparison is exact.
    auto wrongName = exportMessage();
    wrongName.name = "exportchart";
    auto subFrame = exportMessage();
    subFrame.sender.topDocument = false;  // from a platform that names frames
    auto remotePage = exportMessage();
    remotePage.sender.url = "https://www.example.com/";
    auto noPage = exportMessage();
    noPage.sender.url.reset();
    auto localhostPage = exportMessage();
    // The port is the right one and localhost commonly means the same machine, but the host has to
    // be written as 127.0.0.1.
    localhostPage.sender.url = "http://localhost:18784/";
    // The name contains .png but ends in .txt, so looking for the extension somewhere inside the
    // name would not be enough.
    auto badBody = exportMessage("OKX_BTC_1h_1.png.txt");
    const Case cases[] = {{"name", wrongName},          {"sub-frame", subFrame},
                          {"remote page", remotePage},  {"no page", noPage},
                          {"localhost", localhostPage}, {"bad name", badBody}};
    for (const auto& c : cases) {
        reader->didReceiveScriptMessage(view, c.message);
        EXPECT_TRUE(p.savePanels.empty()) << c.what;
    }
    reader->didReceiveScriptMessage(ViewId{12345}, exportMessage());  // a view in no window
    // From here on the sender's view belongs to no window, so a message that was valid before the
    // close has no window to show a panel on.
    reader->windowWillClose(window);
    reader->didReceiveScriptMessage(view, exportMessage());  // its window already closed
    EXPECT_TRUE(p.savePanels.empty());
    EXPECT_TRUE(p.alerts.empty());
    EXPECT_TRUE(p.errorAlerts.empty());
}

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
        // Starts with a value, so that an answer that was not given cannot pass for a cancelled
        // one: the callback itself has to write nullopt. It has to do so before runOpenPanel
        // returns, since it refers to variables that live for one turn of this loop.
        std::optional<std::vector<std::string>> answer{std::vector<std::string>{"sentinel"}};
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
    // Collects the answers in a list and not in a single variable, so a callback that runs twice
    // shows up as a second entry.
    auto record = [&](auto files) { answers.push_back(std::move(files)); };

    reader->runOpenPanel(view, frame, record);
    ASSERT_EQ(p.openPanels.size(), 1u);
    EXPECT_EQ(p.openPanels[0].window, window);
    EXPECT_EQ(p.openPanels[0].filter.name, "CSV");
    EXPECT_EQ(p.openPanels[0].texts.title, "打开");
    EXPECT_EQ(p.openPanels[0].texts.accept, "打开");
    EXPECT_EQ(p.openPanels[0].texts.cancel, "取消");
    EXPECT_EQ(p.openPanels[0].filter.mimeTypes, std::vector<std::string>{"text/csv"});
    EXPECT_EQ(p.openPanels[0].filter.patterns, std::vector<std::string>{"*.csv"});
    EXPECT_TRUE(answers.empty());  // not before the panel ends
    p.openPanels[0].completion("/home/user/prices.csv");
    p.openPanels[0].completion("/home/user/other.csv");  // a second answer is dropped
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::vector<std::string>{"/home/user/prices.csv"});

    answers.clear();
    reader->runOpenPanel(view, frame, record);
    // Index 1, because the recording platform keeps the finished first panel in its list and
    // appends the new one.
    p.openPanels[1].completion(std::nullopt);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);

    // A panel that goes away without answering reads as cancelled, once.
    answers.clear();
    reader->runOpenPanel(view, frame, record);
    // Removing the entry destroys the panel's completion without a call. That destruction has to
    // deliver the nullopt, or the page that asked for a file would be left without an answer.
    p.openPanels.pop_back();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
}

}  // namespace
}  // namespace tarvo
