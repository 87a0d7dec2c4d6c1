// One web view's page loads as the web engine reports them, reduced to what the controller
// acts on: when a navigation has finished, when the title is worth reading, and whether a load
// that has had no answer in time is to be stopped.
//
// The window takes the page's title when a navigation finishes. The engine often reports the
// title only just after the finish, so until a title has been read the reports that follow the
// finish are read too; once the window has the page's title, later changes of the document's
// title do not reach it.
#pragma once

#include <cstdint>

namespace tarvo {

enum class LoadEvent { started, committed, failed, finished, titleChanged };

class LoadCycle {
  public:
    struct Step {
        bool finishedNavigation = false;  // a load has finished: the start-up may be complete
        bool retitle = false;             // read the page's title for the window
        // A document was committed and then its load failed (a redirect the engine refused
        // shows nothing): the page before it is brought back.
        bool restorePrevious = false;
        bool operator==(const Step&) const = default;
    };

    // The controller asked for a load; the returned generation names it for its timeout.
    std::uint64_t requested();
    Step on(LoadEvent event);
    // A navigation finished (also reported by on(finished)): the window's title is read now,
    // and from the reports that follow until one gives a title.
    void navigationFinished() { titlePending_ = true; }
    // The controller read a title (not empty) for the window: the finished navigation has its
    // title, and later title reports change nothing.
    void tookTitle() { titlePending_ = false; }
    // The timeout of that load fired: stop the view only when it is still the latest load and
    // its document has not answered (committed) yet.
    bool shouldStop(std::uint64_t generation) const;
    // The page is loaded again after its web process ended; the number names this reload.
    std::uint64_t reloading() { return ++reloads_; }
    // The reload's quiet period passed with no other process end.
    void reloadSettled(std::uint64_t reload) {
        if (reload == reloads_) settled_ = reloads_;
    }
    // Whether the page was reloaded after a process end within the quiet period.
    bool reloadedRecently() const { return settled_ != reloads_; }

  private:
    std::uint64_t generation_ = 0;
    bool answered_ = false;
    bool failed_ = false;     // the engine reports the end of a failed load as finished too
    bool committed_ = false;  // the current load has committed its document
    // The document on screen finished loading and the window has no title from it yet. A load
    // that fails before it commits leaves that document, and this, as they were.
    bool titlePending_ = false;
    std::uint64_t reloads_ = 0;
    std::uint64_t settled_ = 0;
};

}  // namespace tarvo
