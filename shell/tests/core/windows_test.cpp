// The window rules the controller applies: the registry (order, key window, most recent,
// dialog parent, autosave owner), what is kept of a frame and how it is read back, the menu's
// commands, the window list, quitting after the last window, and the content size below the
// menu bar.
#include <gtest/gtest.h>

#include "controller_scene.h"
#include "kept_frame.h"
#include "window_registry.h"

namespace tarvo {
namespace {

using testing::ControllerScene;
using testing::RecordingPlatform;

// Only x differs between the frames, which is enough for corners() to show whose frame is whose.
WindowRegistry::Frame at(double x) {
    return {Rect{{x, 0}, {900, 600}}, false};
}

TEST(WindowRegistry, OrderFocusParentAndAutosaveOwner) {
    const WindowId a{1}, b{2}, c{3};
    WindowRegistry r;
    EXPECT_FALSE(r.dialogParent());
    EXPECT_FALSE(r.mostRecent());
    r.add(a, ViewId{11}, "A", at(1));
    r.add(b, ViewId{12}, "B", at(2));
    r.add(a, ViewId{99}, "again", at(9));  // already open: nothing changes
    r.add(c, ViewId{13}, "C", at(3));
    EXPECT_EQ(r.size(), 3u);
    EXPECT_EQ(r.ordered(), (std::vector<ListedWindow>{{a, "A"}, {b, "B"}, {c, "C"}}));
    EXPECT_EQ(r.windowOf(ViewId{12}), b);
    EXPECT_EQ(r.viewOf(c), ViewId{13});
    // View 99 came only with the refused second add of the first window, so it must not have been
    // recorded.
    EXPECT_FALSE(r.windowOf(ViewId{99}));
    // The first corner is still 1 and not 9, so the refused add did not replace the frame either.
    EXPECT_EQ(r.corners(), (std::vector<Point>{{1, 0}, {2, 0}, {3, 0}}));

    // The steps act on one registry and build on each other, so they cannot be reordered or
    // dropped singly. Each lists all four answers after its action, including those that should
    // not have moved.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::optional<WindowId> key, mostRecent, dialogParent, autosaveOwner;
    };
    // The most recent window and the dialog parent differ once focus is lost: the first is the
    // window last focused or made, the second falls back to the window opened last. After focus
    // leaves window a, they are a and c. Ownership of the saved frame goes to a window made while
    // none is open and is not passed on, so it stays empty after a closes although c remains.
    const Step steps[] = {
        {"made, none focused yet", [] {}, std::nullopt, c, c, a},
        {"the first focused", [&] { r.focused(a); }, a, a, a, a},
        {"focus leaves the shell", [&] { r.unfocused(a); }, std::nullopt, a, c, a},
        {"a stale focus-out", [&] { r.focused(b), r.unfocused(a); }, b, b, b, a},
        {"a window not ours", [&] { r.focused(WindowId{9}); }, b, b, b, a},
        {"the key window closes", [&] { r.remove(b); }, std::nullopt, a, c, a},
        {"the owner closes", [&] { r.remove(a); }, std::nullopt, c, c, std::nullopt},
        {"a new window does not own the frame while one is open",
         [&] { r.add(b, ViewId{12}, "B", at(2)); }, std::nullopt, b, b, std::nullopt},
        {"all closed", [&] { r.remove(b), r.remove(c); }, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"the next one made owns it", [&] { r.add(c, ViewId{13}, "C", at(3)); }, std::nullopt, c, c,
         c},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(r.key(), step.key) << step.what;
        EXPECT_EQ(r.mostRecent(), step.mostRecent) << step.what;
        EXPECT_EQ(r.dialogParent(), step.dialogParent) << step.what;
        EXPECT_EQ(r.autosaveOwner(), step.autosaveOwner) << step.what;
    }
    // remove and retitled return whether anything changed, so an unknown window and an unchanged
    // title both give false.
    EXPECT_FALSE(r.remove(a));  // closed before
    EXPECT_TRUE(r.retitled(c, "C2"));
    EXPECT_FALSE(r.retitled(c, "C2"));
    EXPECT_FALSE(r.retitled(a, "A"));
}

TEST(KeptFrame, WholePixelsKeptAndOnlySoundFramesReadBack) {
    // Values go to the nearest whole pixel: 10.4 becomes 10, 20.6 becomes 21, 900.5 becomes 901
    // and 600.2 becomes 600.
    EXPECT_EQ(frameToKeep(Placement{Point{10.4, 20.6}, {900.5, 600.2}, true}),
              (KeptFrame{10, 21, 901, 600, true}));
    // Without a corner both coordinates stay empty, and the size is still kept.
    EXPECT_EQ(frameToKeep(Placement{std::nullopt, {900, 600}, false}),
              (KeptFrame{std::nullopt, std::nullopt, 900, 600, false}));

    struct Case {
        const char* what;
        KeptFrame kept;
        std::optional<Placement> expected;
    };
    // A frame is read back only if width and height are both there and above zero, and the corner
    // is either whole or absent. A negative corner is valid; half a corner rejects the whole
    // frame, its size included.
    const Case cases[] = {
        {"all there", {5, 6, 900, 700, true}, Placement{Point{5, 6}, {900, 700}, true}},
        {"no corner",
         {std::nullopt, std::nullopt, 900, 700, false},
         Placement{std::nullopt, {900, 700}, false}},
        {"negative corner",
         {-30, -2, 900, 700, false},
         Placement{Point{-30, -2}, {900, 700}, false}},
        {"one coordinate only", {5, std::nullopt, 900, 700, false}, std::nullopt},
        {"no width", {5, 6, std::nullopt, 700, false}, std::nullopt},
        {"no height", {5, 6, 900, std::nullopt, false}, std::nullopt},
        {"zero width", {5, 6, 0, 700, false}, std::nullopt},
        {"negative height", {5, 6, 900, -1, false}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(restoredFrame(c.kept), c.expected) << c.what;
}

// Starts each test with two open windows, the second made last and neither yet reported as focused
// by the fixture.
class OpenWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scene.launchUntilLoaded());
        r.didFinishNavigation(scene.firstView());
        r.newChart();
        first = p.windows[0];
        second = p.windows[1];
        // Drops the calls made while the windows were opened, so a test sees only its own. The
        // other records, such as loads and windowLists, keep their entries from here.
        p.log.clear();
    }
    // The two references below are bound from the scene, so it must be declared before them.
    ControllerScene scene;
    RecordingPlatform& p = scene.platform;
    Reader& r = *scene.reader;
    testing::WindowMade first, second;
};

TEST_F(OpenWindows, EachMenuCommandActsOnTheWindowItCameFrom) {
    struct Case {
        Action action;
        std::vector<std::string> calls;
    };
    // The four editing commands all log the same word; which command reached which view is checked
    // after the loop.
    const Case cases[] = {
        {Action::about, {"about"}},       {Action::hide, {"withdraw", "withdraw"}},  // every window
        {Action::closeWindow, {"close"}}, {Action::minimize, {"minimize"}},
        {Action::cut, {"edit"}},          {Action::copy, {"edit"}},
        {Action::paste, {"edit"}},        {Action::selectAll, {"edit"}},
        {Action::quit, {"terminate"}},
    };
    for (const auto& c : cases) {
        // Only the log restarts for each case. The lists of withdrawn, minimized, closed and
        // edited items grow over the whole loop and are compared once at its end.
        p.log.clear();
        r.perform(c.action, first.window);
        EXPECT_EQ(p.log, c.calls) << int(c.action);
    }
    // Hiding came from the first window but took both, in the order they were opened.
    EXPECT_EQ(p.withdrawn, (std::vector<WindowId>{first.window, second.window}));
    EXPECT_EQ(p.minimized, std::vector<WindowId>{first.window});
    // Close is only a request to the platform here. No windowWillClose follows, so the first
    // window still counts as open for the commands after it.
    EXPECT_EQ(p.closed, std::vector<WindowId>{first.window});
    const std::vector<std::pair<ViewId, EditCommand>> edits = {
        {first.view, EditCommand::cut},
        {first.view, EditCommand::copy},
        {first.view, EditCommand::paste},
        {first.view, EditCommand::selectAll}};
    EXPECT_EQ(p.edits, edits);
    EXPECT_EQ(p.abouts, std::vector<std::optional<WindowId>>{first.window});

    // From no window of the shell: window commands do nothing; About goes over the window
    // opened last.
    p.log.clear();
    // An unknown window must not make these commands fall back to another one.
    for (Action action : {Action::closeWindow, Action::minimize, Action::copy})
        r.perform(action, WindowId{99});
    r.perform(Action::cut, std::nullopt);
    EXPECT_TRUE(p.log.empty());
    r.perform(Action::about, std::nullopt);
    EXPECT_EQ(p.abouts.back(), second.window);

    // Opening a chart needs no source window. With the fixture's two loads, this one and the
    // toolbox make four, so the toolbox page is at index 3.
    r.perform(Action::newChart, std::nullopt);
    r.perform(Action::tools, first.window);
    ASSERT_EQ(p.loads.size(), 4u);
    EXPECT_EQ(p.loads[3].request.url, "http://127.0.0.1:18784/hub.html");
}

TEST_F(OpenWindows, HiddenWindowsComeBackAtTheNextActivationTheMostRecentInFront) {
    // The second window was made last, so it is the most recently focused. Each step lists
    // the windows put back on screen and the one raised last.
    const WindowId a = first.window, b = second.window;
    // The hidden state carries over from step to step, so the order of the steps matters.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<WindowId> unwithdrawn;
        std::optional<WindowId> raised;
    };
    // In the fourth step both windows are hidden and only a is chosen, so b stays hidden until the
    // next activation, which returns b alone. It also raises b, although a was chosen last:
    // choosing a window does not by itself count as focusing it.
    const Step steps[] = {
        {"hide takes every window off", [&] { r.perform(Action::hide, a); }, {}, std::nullopt},
        {"a second launch or the launcher: all back, the most recent raised last",
         [&] { r.applicationReopened(); },
         {a, b},
         b},
        {"back once: a further activation only raises", [&] { r.applicationReopened(); }, {}, b},
        {"a window chosen from the list while hidden comes back alone",
         [&] { r.perform(Action::hide, b), r.chooseWindow(a); },
         {a},
         a},
        {"the rest at the next activation", [&] { r.applicationReopened(); }, {b}, b},
        {"one closed while hidden stays closed",
         [&] { r.perform(Action::hide, a), r.windowWillClose(b), r.applicationReopened(); },
         {a},
         a},
        {"hidden twice (withdrawn once), back once",
         [&] { r.perform(Action::hide, a), r.perform(Action::hide, a), r.applicationReopened(); },
         {a},
         a},
    };
    for (const auto& step : steps) {
        // These two lists are per step, while withdrawn is left to grow and is checked as a whole
        // at the end.
        p.unwithdrawn.clear();
        p.raised.clear();
        step.act();
        EXPECT_EQ(p.unwithdrawn, step.unwithdrawn) << step.what;
        // Only the last raise is compared, because the window raised last ends up in front. The
        // empty check must come first, as back() needs an element.
        EXPECT_EQ(p.raised.empty() ? std::nullopt : std::optional(p.raised.back()), step.raised)
            << step.what;
    }
    EXPECT_TRUE(p.minimized.empty());
    // The first, fourth and sixth steps withdraw both windows. The last step withdraws only a,
    // because b has closed and the second hide finds a already hidden.
    EXPECT_EQ(p.withdrawn, (std::vector<WindowId>{a, b, a, b, a, b, a}));
}

// Activation alone has to launch the shell here; applicationDidFinishLaunching is not called.
TEST(Activation, TheFirstIsTheLaunchEveryLaterOneASecondLaunch) {
    ControllerScene scene;
    auto& p = scene.platform;
    scene.reader->applicationDidActivate();
    EXPECT_EQ(p.menuBars.size(), 1u);
    EXPECT_EQ(p.windows.size(), 1u);
    EXPECT_EQ(scene.service.starts.size(), 1u);
    // The launch makes its window without raising it, so the raises counted below come from the
    // later activations only.
    EXPECT_TRUE(p.raised.empty());
    scene.reader->applicationDidActivate();
    scene.reader->applicationDidActivate();
    EXPECT_EQ(p.menuBars.size(), 1u);  // launched once
    EXPECT_EQ(p.windows.size(), 1u);
    EXPECT_EQ(scene.service.starts.size(), 1u);
    // One raise for each of the two later activations, both for the only window.
    EXPECT_EQ(p.raised, (std::vector<WindowId>{p.windows[0].window, p.windows[0].window}));
}

TEST_F(OpenWindows, TheShellQuitsWhenItsLastWindowHasClosed) {
    r.windowWillClose(second.window);
    EXPECT_EQ(p.terminations, 0);
    // A notice for an unknown window must not be counted as a closed one, or the shell would quit
    // with a window still open.
    r.windowWillClose(WindowId{99});  // not ours
    EXPECT_EQ(p.terminations, 0);
    r.windowWillClose(first.window);
    EXPECT_EQ(p.terminations, 1);
    // The shell has no windows now, so a check for an empty registry alone would ask to terminate
    // again.
    r.windowWillClose(first.window);  // a second notice
    EXPECT_EQ(p.terminations, 1);
}

TEST_F(OpenWindows, TheWindowsMenuListsOpenWindowsInOrderWithTheirTitles) {
    // Reading the last list below needs at least one, and the fixture's own windows must have
    // produced it.
    ASSERT_FALSE(p.windowLists.empty());
    const std::string untitled = "Tarvo Markets · 公开版";
    EXPECT_EQ(p.windowLists.back(),
              (std::vector<ListedWindow>{{first.window, untitled}, {second.window, untitled}}));
    // Setting the page's title does nothing by itself; the controller picks it up when the
    // navigation finishes, and adds the suffix.
    p.pageTitles[second.view] = "Hub";
    r.didFinishNavigation(second.view);
    EXPECT_EQ(p.windowLists.back(), (std::vector<ListedWindow>{{first.window, untitled},
                                                               {second.window, "Hub · 公开版"}}));
    // The number of lists is compared, because a needless repeat would have the same content and
    // go unnoticed.
    const std::size_t lists = p.windowLists.size();
    r.didFinishNavigation(second.view);  // the same title: the list stays
    EXPECT_EQ(p.windowLists.size(), lists);
    r.windowWillClose(first.window);
    EXPECT_EQ(p.windowLists.back(), (std::vector<ListedWindow>{{second.window, "Hub · 公开版"}}));
}

TEST_F(OpenWindows, AlertsGoOverTheKeyWindowElseTheWindowOpenedLast) {
    // Focus goes to the window that was not opened last, so the two possible parents differ.
    r.windowDidFocus(first.window);
    r.webProcessEnded(first.view, WebProcessEnd::crashed);
    // The first crash shows no alert; the second one does, which is why a single parent is
    // recorded after two calls.
    r.webProcessEnded(first.view, WebProcessEnd::crashed);  // again soon: the user is told
    ASSERT_EQ(p.alertParents.size(), 1u);
    EXPECT_EQ(p.alertParents[0], first.window);  // the window whose page stopped

    // With no key window left the alert falls back to the second window, although the first was
    // the last to have focus.
    r.windowDidLoseFocus(first.window);
    scene.service.end();  // the failure alert
    ASSERT_EQ(p.alerts.size(), 1u);
    EXPECT_EQ(p.alertParents.back(), second.window);
}

TEST_F(OpenWindows, AKeptFrameIsWrittenOnlyWhenWhatIsKeptChanged) {
    const Rect frame{{40, 30}, {900, 600}};
    r.windowFrameChanged(first.window, frame, false);
    r.windowFrameChanged(first.window, frame, false);
    // 40.2 is kept as 40, so what would be written equals what was written before.
    r.windowFrameChanged(first.window, Rect{{40.2, 30}, {900, 600}}, false);  // the same pixels
    EXPECT_EQ(p.savedFrames.size(), 1u);
    // The frame is the same, but the flag is kept too, so its change alone causes a write.
    r.windowFrameChanged(first.window, frame, true);
    EXPECT_EQ(p.savedFrames.size(), 2u);
}

TEST(ContentSize, TheWebViewGetsTheComputedSizeAndTheWindowGrowsByItsMenuBar) {
    struct Case {
        std::optional<Rect> screen;
        double menuBar;
        Size window;  // the web view's size plus the menu bar's height
        Size minimum;
        Size chrome{};  // the desktop's title bar and borders around the window
    };
    // The web view gets 95% of the screen's width and 91% of its height, at most 1620 by 1020, and
    // the menu bar is added: 1440 by 875 gives 1368 by 796.25, plus 25 is 821.25. Without a screen
    // the figures match one of 1280 by 800. The window is also held to the screen less the chrome:
    // 960 - 52 = 908 and 540 - 99 = 441. The minimum is 840 by 560 plus the bar, or 80% of the
    // window where that is less: 0.8 * 912 = 729.6.
    const Case cases[] = {
        {Rect{{0, 0}, {1440, 875}}, 25, {1368, 821.25}, {840, 585}},
        {Rect{{0, 0}, {2560, 1415}}, 30, {1620, 1050}, {840, 590}},
        {Rect{{0, 0}, {1440, 875}}, 0, {1368, 796.25}, {840, 560}},  // no bar in the window
        {std::nullopt, 25, {1216, 753}, {840, 585}},
        // A small screen: the minimum, menu bar and all, shrinks below what a window gets
        // there, so the window can still be made smaller.
        {Rect{{0, 0}, {960, 540}}, 25, {912, 516.4}, {729.6, 413.12}},
        // A title bar and shadow drawn by the toolkit: the window, all of it, fits.
        {Rect{{0, 0}, {960, 540}}, 25, {908, 441}, {726.4, 352.8}, {52, 99}},
    };
    for (const auto& c : cases) {
        // Each case needs its own scene, with the screen, bar and chrome set before the launch
        // that places the window.
        ControllerScene scene;
        scene.platform.screen = c.screen;
        scene.platform.menuBarHeight = c.menuBar;
        scene.platform.chrome = c.chrome;
        scene.reader->applicationDidFinishLaunching();
        ASSERT_EQ(scene.platform.placed.size(), 1u);
        const Size window = scene.platform.placed[0].second.size;
        const Size minimum = scene.platform.minimumSizes.at(0).second;
        // The sizes come from fractions that binary floating point cannot hold exactly, so the
        // comparison allows for the last few bits.
        EXPECT_DOUBLE_EQ(window.width, c.window.width) << c.menuBar;
        EXPECT_DOUBLE_EQ(window.height, c.window.height) << c.menuBar;
        EXPECT_DOUBLE_EQ(minimum.width, c.minimum.width) << c.menuBar;
        EXPECT_DOUBLE_EQ(minimum.height, c.minimum.height) << c.menuBar;
    }
}

}  // namespace
}  // namespace tarvo
