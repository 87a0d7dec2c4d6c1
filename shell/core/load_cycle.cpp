#include "load_cycle.h"

namespace tarvo {

std::uint64_t LoadCycle::requested() {
    answered_ = false;
    return ++generation_;
}

LoadCycle::Step LoadCycle::on(LoadEvent event) {
    switch (event) {
        case LoadEvent::started:
            failed_ = false;
            committed_ = false;
            return {};
        case LoadEvent::committed:
            answered_ = true;
            committed_ = true;
            titlePending_ = false;  // a new document replaced the old one
            return {};
        case LoadEvent::failed:
            failed_ = true;
            return {false, false, committed_};
        case LoadEvent::finished:
            if (failed_) return {};  // a failed load never finished its navigation
            navigationFinished();
            return {true, true};
        case LoadEvent::titleChanged:
            // Before the finish, the finish picks the title up itself.
            return {false, titlePending_};
    }
    return {};
}

bool LoadCycle::shouldStop(std::uint64_t generation) const {
    return generation == generation_ && !answered_;
}

}  // namespace tarvo
