// The controller's side of what pages ask beyond navigation, on a recording platform: the
// sandbox refusal, alerts that do not block, load events and the load timeout, responses and a
// lost session, the end of a web process, one save panel per window, and the frame checks of
// messages and choosers as the adapter feeds them.
#include <gtest/gtest.h>

#include <algorithm>

#include "controller_scene.h"
#include "display_socket.h"

namespace tarvo {
namespace {

using testing::ControllerScene;
using testing::RecordingPlatform;

const std::string local = "http://127.0.0.1:18784/";

// A controller with one window a page opened: no service is needed.
class Pages : public ::testing::Test {
  protected:
    void SetUp() override {
        view = *reader->createWebView(ViewId{7}, {local, false, false});
        window = p.windows.back().window;
    }
    static ScriptMessage exportMessage(std::string name = "OKX_BTCUSDT_1h_1700000000.png") {
        ScriptMessage message;
        message.name = "exportChart";
        // As the adapter delivers every post: through the view's top-document channel, with
        // the posting document's own address.
        message.sender = {true, local};
        message.body.kind = MessageBody::Kind::object;
        message.body.members = {{"name", std::move(name)}, {"data", "iVBORw=="}};
        return message;
    }
    ControllerScene scene;
    RecordingPlatform& p = scene.platform;
    std::shared_ptr<Reader>& reader = scene.reader;
    ViewId view;
    WindowId window;
};

TEST(Sandbox, ASandboxThatCannotReachTheDisplayIsSaidBeforeAnyWindowAndFailsTheRun) {
    for (const bool sandboxed : {true, false}) {
        ControllerScene scene;
        auto& p = scene.platform;
        p.sandboxed = sandboxed;
        p.sandboxDisplay = false;
        p.dismissAlerts = false;
        auto& reader = scene.reader;
        reader->applicationDidFinishLaunching();
        EXPECT_EQ(p.log, (std::vector<std::string>{"installMenus", "alert"})) << sandboxed;
        ASSERT_EQ(p.alerts.size(), 1u) << sandboxed;  // one alert, for the first cause
        EXPECT_EQ(p.alerts[0].informativeText, "no sandbox display");
        EXPECT_EQ(p.alerts[0].button, "退出");
        EXPECT_TRUE(p.windows.empty()) << sandboxed;
        EXPECT_TRUE(scene.service.starts.empty()) << sandboxed;  // never started
        EXPECT_EQ(p.terminations, 0) << sandboxed;  // the alert does not block: the quit waits
        p.alerts[0].dismissed();
        EXPECT_EQ(p.terminations, 1) << sandboxed;
        EXPECT_EQ(reader->exitStatus(), 1) << sandboxed;
    }
    // Every other failure, and an ordinary run, end with 0.
    ControllerScene scene;
    scene.reader->applicationDidFinishLaunching();
    EXPECT_EQ(scene.reader->exitStatus(), 0);
    scene.service.end();
    EXPECT_EQ(scene.platform.alerts.size(), 1u);
    EXPECT_EQ(scene.reader->exitStatus(), 0);
}

TEST(Sandbox, TheDisplaySocketItIsGiven) {
    struct Case {
        DisplayKind kind;
        std::optional<std::string> display;
        std::optional<std::string> runtime;
        std::optional<std::string> socket;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {DisplayKind::x11, ":0", none, "/tmp/.X11-unix/X0"},
        {DisplayKind::x11, ":12.1", none, "/tmp/.X11-unix/X12"},
        {DisplayKind::x11, "unix:3", none, "/tmp/.X11-unix/X3"},
        {DisplayKind::x11, "unix:3.0", none, "/tmp/.X11-unix/X3"},
        {DisplayKind::x11, "localhost:10.0", none, none},  // over TCP (ssh -X)
        {DisplayKind::x11, "remote.example:0", none, none},
        {DisplayKind::x11, "[::1]:0", none, none},
        {DisplayKind::x11, ":", none, none},
        {DisplayKind::x11, ":x", none, none},
        {DisplayKind::x11, ":1.", none, none},
        {DisplayKind::x11, ":1/../../etc", none, none},
        {DisplayKind::x11, "", none, none},
        {DisplayKind::x11, none, none, none},
        {DisplayKind::wayland, "wayland-1", "/run/user/1000", "/run/user/1000/wayland-1"},
        {DisplayKind::wayland, none, "/run/user/1000", "/run/user/1000/wayland-0"},
        {DisplayKind::wayland, "", "/run/user/1000", "/run/user/1000/wayland-0"},
        {DisplayKind::wayland, "/tmp/w/socket", none, "/tmp/w/socket"},
        {DisplayKind::wayland, "wayland-1", none, none},
        {DisplayKind::other, ":0", "/run/user/1000", none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sandboxDisplaySocket(c.kind, c.display, c.runtime), c.socket)
            << c.display.value_or("(none)");
    }
}

TEST(Sandbox, WithoutItTheShellSaysSoAndQuitsBeforeAnyPageLoads) {
    ControllerScene scene;
    auto& p = scene.platform;
    p.sandboxed = false;
    p.dismissAlerts = false;
    auto& reader = scene.reader;
    reader->applicationDidFinishLaunching();
    // The check runs while the window and the service start; only its answer is awaited,
    // once the service is ready.
    EXPECT_EQ(std::count(p.log.begin(), p.log.end(), "webProcessesSandboxed"), 0);
    EXPECT_TRUE(p.alerts.empty());
    scene.service.firstOutput(true);
    EXPECT_EQ(std::count(p.log.begin(), p.log.end(), "webProcessesSandboxed"), 1);
    ASSERT_EQ(p.alerts.size(), 1u);
    EXPECT_EQ(p.alerts[0].informativeText, "no sandbox");
    EXPECT_EQ(p.alerts[0].button, "退出");
    EXPECT_TRUE(p.loads.empty());  // no page at all
    EXPECT_EQ(p.terminations, 0);  // the alert does not block: the quit waits for it
    p.alerts[0].dismissed();
    EXPECT_EQ(p.terminations, 1);
    EXPECT_EQ(reader->exitStatus(), 1);
    reader->applicationWillTerminate();  // as the platform's quit calls it
    EXPECT_EQ(scene.service.stops, 1);   // the service goes with the shell
}

TEST(Sandbox, ItsAnswerIsAwaitedBeforeTheFirstLoad) {
    ControllerScene scene;
    ASSERT_TRUE(scene.launchUntilLoaded());
    const auto& log = scene.platform.log;
    const auto asked = std::find(log.begin(), log.end(), "webProcessesSandboxed");
    ASSERT_NE(asked, log.end());
    EXPECT_LT(asked - log.begin(), std::find(log.begin(), log.end(), "load") - log.begin());
    EXPECT_TRUE(scene.platform.alerts.empty());
}

// The check runs a process, which a busy machine can hold up for long: its answer is waited
// for with the loop running, so the start-up budget still ends a start that takes too long.
TEST(Sandbox, ALateAnswerIsWaitedForWithoutHoldingTheStart) {
    for (const bool sandboxed : {true, false}) {
        ControllerScene scene;
        auto& p = scene.platform;
        p.sandboxCheckRunning = true;
        p.sandboxed = sandboxed;
        p.dismissAlerts = false;
        scene.reader->applicationDidFinishLaunching();
        scene.service.firstOutput(true);
        ASSERT_EQ(p.sandboxQuestions.size(), 1u);
        EXPECT_TRUE(p.loads.empty());
        p.sandboxQuestions[0](sandboxed);  // the answer comes
        EXPECT_EQ(p.loads.size(), sandboxed ? 1u : 0u) << sandboxed;
        ASSERT_EQ(p.alerts.size(), sandboxed ? 0u : 1u) << sandboxed;
        if (!sandboxed) {
            EXPECT_EQ(p.alerts[0].informativeText, "no sandbox");
        }
    }

    ControllerScene scene;
    auto& p = scene.platform;
    p.sandboxCheckRunning = true;
    p.dismissAlerts = false;
    scene.reader->applicationDidFinishLaunching();
    scene.service.firstOutput(true);
    ASSERT_EQ(p.sandboxQuestions.size(), 1u);
    p.fireTimers();  // the start-up budget ends while the check still runs
    ASSERT_EQ(p.alerts.size(), 1u);
    EXPECT_EQ(p.alerts[0].informativeText, "start timed out");
    p.sandboxQuestions[0](true);  // too late: nothing is loaded behind the alert
    EXPECT_TRUE(p.loads.empty());
    EXPECT_EQ(p.alerts.size(), 1u);
}

TEST_F(Pages, AFailureAlertQuitsWhenDismissedWhateverElseIsOpen) {
    p.dismissAlerts = false;
    reader->didReceiveScriptMessage(view, exportMessage());  // a save panel stays open
    ASSERT_EQ(p.savePanels.size(), 1u);
    EXPECT_EQ(reader->decideResponse(view, {local, true, true, 403}), Policy::cancel);
    ASSERT_EQ(p.alerts.size(), 1u);
    EXPECT_EQ(p.alerts[0].informativeText, "service stopped");  // as a stopped service is
    EXPECT_EQ(reader->decideResponse(view, {local, true, true, 403}), Policy::cancel);
    EXPECT_EQ(p.alerts.size(), 1u);  // once
    EXPECT_EQ(p.terminations, 0);
    p.alerts[0].dismissed();
    EXPECT_EQ(p.terminations, 1);
}

TEST_F(Pages, ResponsesFollowTheDecision) {
    EXPECT_EQ(reader->decideResponse(view, {local, true, true, 200}), Policy::allow);
    EXPECT_EQ(reader->decideResponse(view, {local, true, false, 200}), Policy::cancel);
    EXPECT_TRUE(p.alerts.empty());
}

TEST_F(Pages, TheWindowTakesThePageTitleWhenANavigationFinishes) {
    p.pageTitles[view] = "OKX BTCUSDT";
    reader->loadChanged(view, LoadEvent::started);
    reader->loadChanged(view, LoadEvent::titleChanged);
    EXPECT_FALSE(p.titles.count(window));  // the finish picks the title up
    reader->loadChanged(view, LoadEvent::committed);
    reader->loadChanged(view, LoadEvent::finished);
    EXPECT_EQ(p.titles[window], "OKX BTCUSDT · 公开版");
    p.pageTitles[view] = "BTC";  // the page's script changes document.title later
    reader->loadChanged(view, LoadEvent::titleChanged);
    EXPECT_EQ(p.titles[window], "OKX BTCUSDT · 公开版");

    // The engine reports the title only after the finish: that report is the finish's title,
    // and the next change is again the page's own.
    p.pageTitles[view] = std::nullopt;
    reader->loadChanged(view, LoadEvent::started);
    reader->loadChanged(view, LoadEvent::committed);
    reader->loadChanged(view, LoadEvent::finished);
    EXPECT_EQ(p.titles[window], "Tarvo Markets · 公开版");
    p.pageTitles[view] = "";  // an empty report first: still waiting
    reader->loadChanged(view, LoadEvent::titleChanged);
    p.pageTitles[view] = "Hub";
    reader->loadChanged(view, LoadEvent::titleChanged);
    EXPECT_EQ(p.titles[window], "Hub · 公开版");
    p.pageTitles[view] = "Hub · 15 rows";
    reader->loadChanged(view, LoadEvent::titleChanged);
    EXPECT_EQ(p.titles[window], "Hub · 公开版");

    // A failed load never finishes: the title stays.
    p.pageTitles[view] = std::nullopt;
    reader->loadChanged(view, LoadEvent::started);
    reader->loadChanged(view, LoadEvent::failed);
    reader->loadChanged(view, LoadEvent::finished);
    EXPECT_EQ(p.titles[window], "Hub · 公开版");
}

TEST_F(Pages, AnEndedWebProcessReloadsThenTellsTheUserWhenItEndsAgainSoon) {
    reader->webProcessEnded(view, WebProcessEnd::crashed);
    EXPECT_EQ(p.reloaded, std::vector<ViewId>{view});
    EXPECT_EQ(p.timerDelays(), std::vector<double>{reloadQuietSeconds});
    reader->loadChanged(view, LoadEvent::started);
    reader->loadChanged(view, LoadEvent::finished);
    reader->webProcessEnded(view, WebProcessEnd::crashed);  // it crashes on every load
    EXPECT_EQ(p.reloaded.size(), 1u);
    ASSERT_EQ(p.errorAlerts.size(), 1u);
    EXPECT_TRUE(p.alerts.empty());  // the window stays; the shell does not quit
    EXPECT_EQ(p.terminations, 0);

    p.fireTimers();  // the quiet period passed
    reader->webProcessEnded(view, WebProcessEnd::exceededMemory);
    EXPECT_EQ(p.reloaded.size(), 2u);
    reader->webProcessEnded(view, WebProcessEnd::endedByShell);
    EXPECT_EQ(p.reloaded.size(), 2u);
    EXPECT_EQ(p.errorAlerts.size(), 1u);

    p.fireTimers();
    reader->windowWillClose(window);
    reader->webProcessEnded(view, WebProcessEnd::crashed);  // a closing window is left alone
    EXPECT_EQ(p.reloaded.size(), 2u);
}

// Windows that share a web process each hear of its end: every page is loaded again, and when
// the process ends again soon after, the user is told once, not once per window.
TEST(SharedWebProcess, ItsEndReloadsEveryWindowAndIsToldOnce) {
    ControllerScene scene;
    auto& p = scene.platform;
    auto& reader = scene.reader;
    ASSERT_TRUE(scene.launchUntilLoaded());
    reader->didFinishNavigation(scene.firstView());
    for (int i = 0; i < 3; ++i) reader->newChart();
    std::vector<ViewId> views;
    for (const auto& made : p.windows) views.push_back(made.view);
    ASSERT_EQ(views.size(), 4u);
    p.runPosts();

    for (ViewId view : views) reader->webProcessEnded(view, WebProcessEnd::crashed);
    EXPECT_EQ(p.reloaded, views);
    EXPECT_TRUE(p.errorAlerts.empty());
    p.runPosts();  // the next turn of the loop

    for (ViewId view : views) reader->webProcessEnded(view, WebProcessEnd::crashed);
    EXPECT_EQ(p.reloaded.size(), 4u);
    EXPECT_EQ(p.errorAlerts.size(), 1u);
    p.runPosts();

    // A later end, after the quiet period, is news again: reloaded, and told once more if it
    // comes back too soon.
    p.fireTimers();
    for (ViewId view : views) reader->webProcessEnded(view, WebProcessEnd::crashed);
    EXPECT_EQ(p.reloaded.size(), 8u);
    p.runPosts();
    for (ViewId view : views) reader->webProcessEnded(view, WebProcessEnd::crashed);
    EXPECT_EQ(p.errorAlerts.size(), 2u);
}

TEST_F(Pages, ADocumentThatFailsAfterItsCommitBringsThePreviousPageBack) {
    reader->loadChanged(view, LoadEvent::started);
    reader->loadChanged(view, LoadEvent::committed);
    reader->loadChanged(view, LoadEvent::finished);
    reader->loadChanged(view, LoadEvent::started);  // a refused response: nothing committed
    reader->loadChanged(view, LoadEvent::failed);
    EXPECT_TRUE(p.restored.empty());
    reader->loadChanged(view, LoadEvent::started);  // a redirect the engine refused
    reader->loadChanged(view, LoadEvent::committed);
    reader->loadChanged(view, LoadEvent::failed);
    EXPECT_EQ(p.restored, std::vector<ViewId>{view});
}

TEST_F(Pages, OneSavePanelPerWindowAndOnlyAFewWaiting) {
    for (int i = 0; i < 10; ++i) reader->didReceiveScriptMessage(view, exportMessage());
    ASSERT_EQ(p.savePanels.size(), 1u);
    for (std::size_t shown = 1; shown <= 1 + exportsWaitingPerWindow; ++shown) {
        ASSERT_EQ(p.savePanels.size(), shown);
        p.savePanels.back().completion(std::nullopt);
    }
    EXPECT_EQ(p.savePanels.size(), 1 + exportsWaitingPerWindow);  // the rest were dropped
    reader->didReceiveScriptMessage(view, exportMessage());
    EXPECT_EQ(p.savePanels.size(), 2 + exportsWaitingPerWindow);  // none open: at once

    // A window that closes with exports waiting drops them; its panel's end shows nothing.
    reader->didReceiveScriptMessage(view, exportMessage());
    reader->windowWillClose(window);
    p.savePanels.back().completion(std::nullopt);
    EXPECT_EQ(p.savePanels.size(), 2 + exportsWaitingPerWindow);
}

TEST_F(Pages, MessageSenderCheckAsTheAdapterDeliversPosts) {
    // The adapter delivers only top-document posts; what tells them apart is the address of
    // the document that posted.
    for (const char* url :
         {"about:blank", "data:text/html,x", "http://127.0.0.1:18785/", "file:///tmp/a.html"}) {
        auto message = exportMessage();
        message.sender.url = url;
        reader->didReceiveScriptMessage(view, message);
        EXPECT_TRUE(p.savePanels.empty()) << url;
    }
    auto message = exportMessage();
    message.sender.url.reset();  // a document whose address the channel could not read
    reader->didReceiveScriptMessage(view, message);
    EXPECT_TRUE(p.savePanels.empty());
    reader->didReceiveScriptMessage(view, exportMessage());
    EXPECT_EQ(p.savePanels.size(), 1u);
}

TEST_F(Pages, ChooserEvidenceIsJudgedByTheCore) {
    std::vector<std::optional<std::vector<std::string>>> answers;
    auto answer = [&](std::optional<std::vector<std::string>> files) { answers.push_back(files); };
    // A sub-frame's showPicker() leaves no click on a top-frame input.
    reader->runOpenPanel(
        view, ChooserEvidence{true, std::nullopt, false, std::nullopt, false, local}, answer);
    EXPECT_TRUE(p.openPanels.empty());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    // A click on a top-frame input of a page that is not the service's.
    reader->runOpenPanel(
        view, ChooserEvidence{true, 20.0, false, std::nullopt, false, "about:blank"}, answer);
    EXPECT_TRUE(p.openPanels.empty());
    ASSERT_EQ(answers.size(), 2u);
    answers.clear();

    reader->runOpenPanel(view, ChooserEvidence{true, 20.0, false, std::nullopt, false, local},
                         answer);
    ASSERT_EQ(p.openPanels.size(), 1u);
    p.openPanels[0].completion("/home/user/a.csv");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"/home/user/a.csv"}));
}

TEST(LoadTimeout, FiredByTheEventLoopStopsAnUnansweredLoadOnly) {
    ControllerScene scene;
    auto& p = scene.platform;
    ASSERT_TRUE(scene.launchUntilLoaded());
    const ViewId first = scene.firstView();
    scene.reader->loadChanged(first, LoadEvent::started);
    scene.reader->loadChanged(first, LoadEvent::committed);
    scene.reader->loadChanged(first, LoadEvent::finished);
    EXPECT_FALSE(scene.reader->starting());

    scene.reader->newChart();
    const ViewId chart = p.windows.back().view;
    scene.reader->loadChanged(chart, LoadEvent::started);  // no answer comes
    p.log.clear();
    p.fireTimers();  // the budget's, the first load's and the chart's timeouts
    EXPECT_EQ(p.stopped, std::vector<ViewId>{chart});
    EXPECT_TRUE(p.alerts.empty());
    const auto delays = p.timerDelays();
    EXPECT_EQ(std::count(delays.begin(), delays.end(), 60.0), 2);
}

}  // namespace
}  // namespace tarvo
