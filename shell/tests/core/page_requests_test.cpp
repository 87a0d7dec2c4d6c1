// The answers to what a page asks beyond navigation, as tables: script dialogs, the context
// menu, responses, the chooser's frame, the end of a web process, the load life cycle and the
// save panels' queue.
#include <gtest/gtest.h>

#include "load_cycle.h"
#include "page_requests.h"
#include "save_queue.h"

namespace tarvo {
namespace {

TEST(ScriptDialogs, NeverShownAndAnsweredAsWithNoDialog) {
    struct Case {
        ScriptDialogKind kind;
        bool confirmed;
    };
    const Case cases[] = {
        {ScriptDialogKind::alert, false},
        {ScriptDialogKind::confirm, false},      // confirm() is false
        {ScriptDialogKind::prompt, false},       // prompt() is null
        {ScriptDialogKind::beforeUnload, true},  // the page is left
    };
    for (const auto& c : cases) {
        const auto answer = answerScriptDialog(c.kind);
        EXPECT_EQ(answer.confirmed, c.confirmed) << static_cast<int>(c.kind);
        EXPECT_FALSE(answer.text) << static_cast<int>(c.kind);
    }
}

TEST(ContextMenu, OnlyTheEditingCommandsStay) {
    using E = ContextMenuEntry;
    struct Case {
        const char* what;
        std::vector<E> entries;
        std::vector<std::size_t> kept;
    };
    const Case cases[] = {
        {"a link: open, download, copy link, inspect",
         {E::other, E::other, E::other, E::separator, E::other},
         {}},
        {"an editable field",
         {E::cut, E::copy, E::paste, E::separator, E::selectAll},
         {0, 1, 2, 3, 4}},
        {"selected text with search and inspect",
         {E::copy, E::separator, E::other, E::separator, E::other},
         {0}},
        {"separators only between kept groups, never doubled",
         {E::separator, E::cut, E::separator, E::other, E::separator, E::paste, E::separator},
         {1, 2, 5}},
        {"an image: open, save, copy image, copy address",
         {E::other, E::other, E::other, E::other},
         {}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(keptContextMenuEntries(c.entries), c.kept) << c.what;
}

TEST(Responses, OnlyLocalResponsesTheViewCanShow) {
    const std::string page = "http://127.0.0.1:18784/hub.html";
    struct Case {
        const char* what;
        PageResponse response;
        ResponseVerdict verdict;
    };
    const Case cases[] = {
        {"a local page", {page, true, true, 200}, ResponseVerdict::show},
        {"a local sub-frame page", {page, false, true, 200}, ResponseVerdict::show},
        {"a local 404 page is still a page", {page, true, true, 404}, ResponseVerdict::show},
        {"octet-stream in the top frame", {page, true, false, 200}, ResponseVerdict::refuse},
        {"octet-stream in a sub-frame", {page, false, false, 200}, ResponseVerdict::refuse},
        {"a redirect that ends elsewhere",
         {"http://127.0.0.1:18785/", true, true, 200},
         ResponseVerdict::refuse},
        {"data: after a redirect", {"data:text/html,x", true, true, 200}, ResponseVerdict::refuse},
        {"no address", {std::nullopt, true, true, 200}, ResponseVerdict::refuse},
        {"the service refuses the top page: its session is gone",
         {page, true, true, 403},
         ResponseVerdict::sessionLost},
        {"a refused sub-frame only shows its page",
         {page, false, true, 403},
         ResponseVerdict::show},
    };
    for (const auto& c : cases) EXPECT_EQ(decideResponse(c.response), c.verdict) << c.what;
}

TEST(ChooserFrame, OnlyAFreshClickOnATopFrameInputOpensIt) {
    const std::string page = "http://127.0.0.1:18784/hub.html";
    // A click on the top frame's input a moment ago, nothing else.
    const ChooserEvidence click{true, 40.0, false, std::nullopt, false, page};
    struct Case {
        const char* what;
        ChooserEvidence evidence;
        bool top;
    };
    auto with = [&](auto change) {
        ChooserEvidence e = click;
        change(e);
        return e;
    };
    const Case cases[] = {
        {"the user clicked the top frame's input", click, true},
        {"sub-frame input long ago", with([](auto& e) { e.sinceSubFrameInput = 10001.0; }), true},
        {"the guard did not answer", with([](auto& e) { e.answered = false; }), false},
        {"no click on a top input (showPicker from a sub-frame, a timer, a handler)",
         with([](auto& e) { e.sinceTopInputClick.reset(); }), false},
        {"the click is too old to have asked",
         with([](auto& e) { e.sinceTopInputClick = chooserClickMs + 1; }), false},
        {"a click from the future", with([](auto& e) { e.sinceTopInputClick = -1.0; }), false},
        {"the latest input went to a sub-frame",
         with([](auto& e) { e.latestInputInSubFrame = true; }), false},
        {"a sub-frame had input within its activation",
         with([](auto& e) { e.sinceSubFrameInput = 4000.0; }), false},
        {"focus is in a sub-frame", with([](auto& e) { e.focusInSubFrame = true; }), false},
    };
    for (const auto& c : cases) EXPECT_EQ(chooserFromTopFrame(c.evidence), c.top) << c.what;
}

TEST(WebProcessEnd, ReloadedOnceThenTheUserIsTold) {
    struct Case {
        WebProcessEnd end;
        bool reloadedRecently;
        WebProcessVerdict verdict;
    };
    const Case cases[] = {
        {WebProcessEnd::crashed, false, WebProcessVerdict::reload},
        {WebProcessEnd::exceededMemory, false, WebProcessVerdict::reload},
        {WebProcessEnd::crashed, true, WebProcessVerdict::tellUser},
        {WebProcessEnd::exceededMemory, true, WebProcessVerdict::tellUser},
        {WebProcessEnd::endedByShell, false, WebProcessVerdict::nothing},
        {WebProcessEnd::endedByShell, true, WebProcessVerdict::nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(afterWebProcessEnd(c.end, c.reloadedRecently), c.verdict)
            << static_cast<int>(c.end) << " " << c.reloadedRecently;
}

TEST(LoadCycle, FinishesTitlesAndFailures) {
    using E = LoadEvent;
    using Step = LoadCycle::Step;
    const Step none{}, finish{true, true, false}, retitle{false, true, false},
        restore{false, false, true};
    struct Case {
        const char* what;
        std::vector<E> events;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a load that finishes, then its title",
         {E::started, E::committed, E::finished, E::titleChanged},
         {none, none, finish, retitle}},
        {"a title before the finish waits for it",
         {E::started, E::titleChanged, E::committed, E::finished},
         {none, none, none, finish}},
        {"a failed load never finishes",
         {E::started, E::failed, E::finished, E::titleChanged},
         {none, none, none, none}},
        {"the next load after a failure finishes",
         {E::started, E::failed, E::finished, E::started, E::finished},
         {none, none, none, none, finish}},
        {"a new document holds titles back again",
         {E::started, E::finished, E::started, E::committed, E::titleChanged},
         {none, finish, none, none, none}},
        {"a document that commits and then fails brings the page before it back",
         {E::started, E::committed, E::finished, E::started, E::committed, E::failed, E::finished},
         {none, none, finish, none, none, restore, none}},
        {"a refused navigation leaves the page, whose titles still count",
         {E::started, E::committed, E::finished, E::started, E::titleChanged, E::failed,
          E::finished, E::titleChanged},
         {none, none, finish, none, retitle, none, none, retitle}},
    };
    for (const auto& c : cases) {
        LoadCycle cycle;
        std::vector<Step> steps;
        for (E event : c.events) steps.push_back(cycle.on(event));
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}

TEST(LoadCycle, TimeoutStopsOnlyTheLatestUnansweredLoad) {
    LoadCycle cycle;
    const auto first = cycle.requested();
    EXPECT_TRUE(cycle.shouldStop(first));  // no answer yet
    cycle.on(LoadEvent::started);
    cycle.on(LoadEvent::committed);
    EXPECT_FALSE(cycle.shouldStop(first));  // the document answered

    const auto second = cycle.requested();
    EXPECT_FALSE(cycle.shouldStop(first));  // an older load's timeout
    EXPECT_TRUE(cycle.shouldStop(second));
    cycle.on(LoadEvent::started);
    cycle.on(LoadEvent::failed);
    EXPECT_TRUE(cycle.shouldStop(second));  // a failure is no answer
}

TEST(LoadCycle, AReloadCountsUntilItsQuietPeriodEnds) {
    LoadCycle cycle;
    EXPECT_FALSE(cycle.reloadedRecently());
    const auto first = cycle.reloading();
    cycle.on(LoadEvent::started);
    cycle.on(LoadEvent::finished);
    EXPECT_TRUE(cycle.reloadedRecently());  // a finished load is not enough: it may crash again
    const auto second = cycle.reloading();
    cycle.reloadSettled(first);  // an older reload's period
    EXPECT_TRUE(cycle.reloadedRecently());
    cycle.reloadSettled(second);
    EXPECT_FALSE(cycle.reloadedRecently());
}

ExportFile file(const char* name) {
    return {name, std::vector<unsigned char>(3, 1)};
}

TEST(SaveQueue, OnePanelPerWindowAFewWaitingTheRestDropped) {
    SaveQueue queue;
    const WindowId a{1}, b{2};
    EXPECT_TRUE(queue.offer(a, file("a0")));  // shown now
    EXPECT_TRUE(queue.offer(b, file("b0")));  // another window: its own panel
    const char* waiting[] = {"a1", "a2", "a3"};
    static_assert(std::size(waiting) == exportsWaitingPerWindow);
    for (const char* name : waiting) EXPECT_FALSE(queue.offer(a, file(name)));
    EXPECT_FALSE(queue.offer(a, file("dropped")));
    EXPECT_EQ(queue.waiting(a), exportsWaitingPerWindow);  // nothing more is held

    // Each ended panel brings the next, in order; while it is open, a new one waits.
    for (const char* name : waiting) {
        const auto next = queue.panelEnded(a);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->name, name);
    }
    EXPECT_FALSE(queue.offer(a, file("a4")));
    EXPECT_EQ(queue.panelEnded(a)->name, "a4");
    EXPECT_FALSE(queue.panelEnded(a));        // the last panel ended: none open
    EXPECT_TRUE(queue.offer(a, file("a5")));  // shown at once

    queue.forget(b);  // closed with its panel open
    EXPECT_FALSE(queue.panelEnded(b));
    EXPECT_TRUE(queue.offer(b, file("b1")));
}

}  // namespace
}  // namespace tarvo
