// The answers to what a page asks beyond navigation, as tables: script dialogs, the context
// menu, responses, the chooser's frame, the end of a web process, the load life cycle and the
// save panels' queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "load_cycle.h"
#include "page_requests.h"
#include "save_queue.h"

namespace tarvo {
namespace {

// Each row checks both parts of the answer: the yes or no, and that no text comes with it. The
// missing text matters for prompt(): a page reads null as a cancelled dialog, but an empty string
// as a user who confirmed without typing.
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

// The function answers with positions in the menu it was given, not with entries, so two
// separators of the same kind can still be told apart. A menu without editing commands comes back
// empty, and so does an empty one.
TEST(ContextMenu, OnlyTheEditingCommandsStay) {
    using E = ContextMenuEntry;
    struct Case {
        const char* what;
        std::vector<E> entries;
        // Indexes into entries, counted from 0 and in rising order.
        std::vector<std::size_t> kept;
    };
    // How separators are chosen, traced on the row with seven entries: the separator at 0 has
    // nothing kept before it and goes, cut at 1 stays, the separator at 2 stays because paste
    // follows later, the entry at 3 goes and with it the need for the separator at 4, paste at 5
    // stays, and the separator at 6 has nothing after it. What remains is 1, 2, 5.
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
    // Whole vectors are compared, so a wrong order or a surplus index fails as well as a missing
    // one.
    for (const auto& c : cases) EXPECT_EQ(keptContextMenuEntries(c.entries), c.kept) << c.what;
}

// A response is judged by where it finally came from, whether the view can display it, which frame
// it is for and its status. The rows change these one or two at a time from a plain local page.
TEST(Responses, OnlyLocalResponsesTheViewCanShow) {
    const std::string page = "http://127.0.0.1:18784/hub.html";
    struct Case {
        const char* what;
        // In order: the address, which may be absent, whether it is for the top frame, whether the
        // view can show the content, and the HTTP status.
        PageResponse response;
        ResponseVerdict verdict;
    };
    // The port is part of being local: 18785 on the same host is refused where 18784 is shown. Of
    // the error statuses, 404 is shown like any page, while 403 means a lost session in the top
    // frame and is simply shown in a sub-frame, so one refused frame does not end the session of
    // the page around it.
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

// The decision rests on evidence about recent input, with times in milliseconds before the
// question. One piece of evidence pointing at a sub-frame is enough for a no, even beside a fresh
// click on the top frame's input.
TEST(ChooserFrame, OnlyAFreshClickOnATopFrameInputOpensIt) {
    const std::string page = "http://127.0.0.1:18784/hub.html";
    // A click on the top frame's input a moment ago, nothing else.
    const ChooserEvidence click{true, 40.0, false, std::nullopt, false, page};
    struct Case {
        const char* what;
        ChooserEvidence evidence;
        // True when the chooser is taken to come from the top frame.
        bool top;
    };
    // Copies the accepted click and changes one field in the copy. Each refused row therefore
    // differs from the accepted one in a single point, and a failure names the check that is
    // broken.
    auto with = [&](auto change) {
        ChooserEvidence e = click;
        change(e);
        return e;
    };
    // The two time limits are tested differently. The click's age is measured against
    // chooserClickMs itself, so that row moves along if the constant changes. The sub-frame's
    // limit is bracketed by plain numbers: input 4000 ms ago still refuses the chooser, input
    // 10001 ms ago no longer does. A negative age is refused too, though it is below the upper
    // limit.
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

// The table is written by hand and nothing walks the enum, so a new kind of request needs its own
// row here to be tested.
TEST(PageAsks, OnlyFormsAreSentEverythingElseIsRefused) {
    struct Case {
        PageAsk ask;
        PageAnswer answer;
    };
    // Allowing a form submission does not yet let it go anywhere: it only passes the request on to
    // the check of its address.
    const Case cases[] = {
        {PageAsk::print, PageAnswer::refuse},
        {PageAsk::fullscreen, PageAnswer::refuse},
        {PageAsk::permission, PageAnswer::refuse},
        {PageAsk::permissionQuery, PageAnswer::refuse},
        {PageAsk::notification, PageAnswer::refuse},
        {PageAsk::authentication, PageAnswer::refuse},
        {PageAsk::colourChooser, PageAnswer::refuse},
        {PageAsk::certificateError, PageAnswer::refuse},
        {PageAsk::closeWindow, PageAnswer::refuse},
        {PageAsk::formSubmission, PageAnswer::allow},  // the navigation policy decides where
        {PageAsk::download, PageAnswer::refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerPageAsk(c.ask), c.answer) << static_cast<int>(c.ask);
}

// The verdict depends on the two arguments alone. Whether a reload was recent is remembered
// elsewhere; LoadCycle keeps a flag of the same name, tested further down.
TEST(WebProcessEnd, ReloadedOnceThenTheUserIsTold) {
    struct Case {
        WebProcessEnd end;
        bool reloadedRecently;
        WebProcessVerdict verdict;
    };
    // Without the second pair of rows, a page that crashes on each load would be reloaded for
    // ever. When the shell ended the process itself, the flag makes no difference.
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

// One script of the load life cycle: the controller's requests, the engine's events and the
// firing of a request's timeout, each with what the cycle makes of it.
struct LoadScript {
    const char* what;
    std::vector<std::pair<std::string, std::string>> steps;  // {action, outcome}
};

// Actions: "request" (the controller loads a page), "started", "committed", "failed",
// "finished", "title", "took title" (the controller read a title for the window), "timeout N"
// (the N-th request's timeout fires, from 1).
// Outcomes: "" nothing, "finish", "retitle", "restore", "stop" (the timeout stops the view).
std::string run(LoadCycle& cycle, std::vector<std::uint64_t>& requests, const std::string& action) {
    // The names used in the scripts, mapped to the engine's events. The map is read with at(),
    // which throws on an unknown name, so a misspelt action fails the test and is not passed over.
    static const std::map<std::string, LoadEvent> events = {{"started", LoadEvent::started},
                                                            {"committed", LoadEvent::committed},
                                                            {"failed", LoadEvent::failed},
                                                            {"finished", LoadEvent::finished},
                                                            {"title", LoadEvent::titleChanged}};
    // The id given out for the request is kept in order of the calls, so a script can name it
    // later by its place.
    if (action == "request") {
        requests.push_back(cycle.requested());
        return "";
    }
    if (action == "took title") {
        cycle.tookTitle();
        return "";
    }
    // rfind with a start of 0 can match only at the beginning, which makes this a test for the
    // prefix.
    if (action.rfind("timeout ", 0) == 0) {
        // The prefix is 8 characters long, so "timeout 2" leaves "2", and that is element 1 of the
        // requests. A number with no request behind it throws.
        const auto n = std::stoul(action.substr(8));
        // The cycle is only asked whether the view should be stopped; no load is stopped here, and
        // the script goes on with the same cycle.
        return cycle.shouldStop(requests.at(n - 1)) ? "stop" : "";
    }
    const LoadCycle::Step step = cycle.on(events.at(action));
    // One step can carry several results, but the script sees one word, chosen in this order. A
    // step that both finishes and asks for a new title reads as "finish", so the rows expecting
    // "finish" say nothing about retitle.
    if (step.restorePrevious) return "restore";
    if (step.finishedNavigation) return "finish";
    return step.retitle ? "retitle" : "";
}

// A title counts once the document has finished and until one has been taken; the next commit
// holds titles back until the next finish. A failure depends on the commit: failing after it gives
// "restore", since the old page is already gone, while failing before it leaves the old page and
// its titles as they were. The "finished" that follows a failure is not a finish in either case.
TEST(LoadCycle, FinishesTitlesFailuresAndTimeouts) {
    // A timeout stops the view only if it belongs to the latest request and nothing has been
    // committed since that request. So "started" and "failed" do not count as an answer, and a
    // commit does even if the page is still loading. In the last script the first request was
    // answered, but the second one starts unanswered again: timeout 1 is out of date and timeout 2
    // stops.
    const LoadScript scripts[] = {
        {"a load that finishes, then its title: read until one is taken",
         {{"request", ""},
          {"started", ""},
          {"committed", ""},
          {"finished", "finish"},
          {"title", "retitle"},
          {"title", "retitle"},
          {"took title", ""},
          {"title", ""},
          {"timeout 1", ""}}},
        {"a title taken at the finish is the window's until the next finish",
         {{"started", ""},
          {"committed", ""},
          {"finished", "finish"},
          {"took title", ""},
          {"title", ""},
          {"started", ""},
          {"committed", ""},
          {"title", ""},
          {"finished", "finish"},
          {"title", "retitle"}}},
        {"a title before the finish waits for it",
         {{"started", ""}, {"title", ""}, {"committed", ""}, {"finished", "finish"}}},
        {"a failed load never finishes",
         {{"started", ""}, {"failed", ""}, {"finished", ""}, {"title", ""}}},
        {"the next load after a failure finishes",
         {{"started", ""},
          {"failed", ""},
          {"finished", ""},
          {"started", ""},
          {"finished", "finish"}}},
        {"a new document holds titles back again",
         {{"started", ""},
          {"finished", "finish"},
          {"started", ""},
          {"committed", ""},
          {"title", ""}}},
        {"a document that commits and then fails brings the page before it back",
         {{"started", ""},
          {"committed", ""},
          {"finished", "finish"},
          {"started", ""},
          {"committed", ""},
          {"failed", "restore"},
          {"finished", ""}}},
        {"a refused navigation leaves the page, whose title still counts until taken",
         {{"started", ""},
          {"committed", ""},
          {"finished", "finish"},
          {"started", ""},
          {"title", "retitle"},
          {"failed", ""},
          {"finished", ""},
          {"title", "retitle"},
          {"took title", ""},
          {"title", ""}}},
        {"a page that never answers is stopped when its time is up",
         {{"request", ""}, {"started", ""}, {"timeout 1", "stop"}}},
        {"nothing at all from the engine: stopped all the same",
         {{"request", ""}, {"timeout 1", "stop"}}},
        {"a page that answered in time but loads slowly is left to load",
         {{"request", ""},
          {"started", ""},
          {"committed", ""},
          {"timeout 1", ""},
          {"finished", "finish"}}},
        {"a failure is no answer",
         {{"request", ""}, {"started", ""}, {"failed", ""}, {"timeout 1", "stop"}}},
        {"an older request's timeout leaves the latest load alone",
         {{"request", ""},
          {"started", ""},
          {"request", ""},
          {"started", ""},
          {"timeout 1", ""},
          {"committed", ""},
          {"timeout 2", ""},
          {"finished", "finish"}}},
        {"the latest request is stopped even when an older one had answered",
         {{"request", ""},
          {"started", ""},
          {"committed", ""},
          {"finished", "finish"},
          {"request", ""},
          {"started", ""},
          {"timeout 1", ""},
          {"timeout 2", "stop"}}},
    };
    for (const auto& script : scripts) {
        // A fresh cycle and a fresh list of requests for each script, so no state carries over and
        // "timeout 1" means the script's own first request.
        LoadCycle cycle;
        std::vector<std::uint64_t> requests;
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            const auto& [action, outcome] = script.steps[i];
            // The steps of a script build on each other and the loop goes on after a mismatch, so
            // one wrong step can make later ones fail too. The first reported step is the one to
            // look at.
            EXPECT_EQ(run(cycle, requests, action), outcome)
                << script.what << ", step " << i + 1 << " (" << action << ")";
        }
    }
}

// Each reload gets its own token, and only the token of the latest one ends the quiet period.
// Otherwise the timer of an earlier reload would clear the flag while a later reload is still on
// trial.
TEST(LoadCycle, AReloadCountsUntilItsQuietPeriodEnds) {
    LoadCycle cycle;
    EXPECT_FALSE(cycle.reloadedRecently());
    const auto first = cycle.reloading();
    cycle.on(LoadEvent::started);
    cycle.on(LoadEvent::finished);
    EXPECT_TRUE(cycle.reloadedRecently());  // a finished load is not enough: it may crash again
    // The second reload begins before the first one's period has ended, so two periods are now
    // running.
    const auto second = cycle.reloading();
    cycle.reloadSettled(first);  // an older reload's period
    EXPECT_TRUE(cycle.reloadedRecently());
    cycle.reloadSettled(second);
    EXPECT_FALSE(cycle.reloadedRecently());
}

// Three bytes of content that no test looks at; the queue tests tell files apart by name.
ExportFile file(const char* name) {
    return {name, std::vector<unsigned char>(3, 1)};
}

// offer() answers true when the panel may open now. False covers two cases, waiting and dropped,
// which the return value does not tell apart; waiting() does.
TEST(SaveQueue, OnePanelPerWindowAFewWaitingTheRestDropped) {
    SaveQueue queue;
    const WindowId a{1}, b{2};
    EXPECT_TRUE(queue.offer(a, file("a0")));  // shown now
    EXPECT_TRUE(queue.offer(b, file("b0")));  // another window: its own panel
    const char* waiting[] = {"a1", "a2", "a3"};
    // Ties the list to the limit: if the limit changes, this stops compiling, where the test would
    // otherwise fill the queue too little or too much.
    static_assert(std::size(waiting) == exportsWaitingPerWindow);
    for (const char* name : waiting) EXPECT_FALSE(queue.offer(a, file(name)));
    EXPECT_FALSE(queue.offer(a, file("dropped")));
    EXPECT_EQ(queue.waiting(a), exportsWaitingPerWindow);  // nothing more is held

    // Each ended panel brings the next, in order; while it is open, a new one waits.
    for (const char* name : waiting) {
        // Ending a panel hands over the next file and counts its panel as open at once, so the
        // window stays busy until panelEnded comes back empty.
        const auto next = queue.panelEnded(a);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->name, name);
    }
    // The queue is empty by now, but the panel for a3 is still open, so a4 has to wait.
    EXPECT_FALSE(queue.offer(a, file("a4")));
    EXPECT_EQ(queue.panelEnded(a)->name, "a4");
    EXPECT_FALSE(queue.panelEnded(a));        // the last panel ended: none open
    EXPECT_TRUE(queue.offer(a, file("a5")));  // shown at once

    // Forgetting a window drops its open panel too. Its late end brings nothing, and the next
    // offer is treated like a first one.
    queue.forget(b);  // closed with its panel open
    EXPECT_FALSE(queue.panelEnded(b));
    EXPECT_TRUE(queue.offer(b, file("b1")));
}

}  // namespace
}  // namespace tarvo
