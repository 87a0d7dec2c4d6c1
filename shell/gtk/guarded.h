#pragma once

namespace tarvo::gtk {

// No exception may cross back into GTK: a step that throws is dropped where it happens, and
// the signal or callback that ran it returns as if it had done nothing.
template <typename F>
void guarded(F&& run) noexcept {
    try {
        run();
    } catch (...) {
    }
}

}  // namespace tarvo::gtk
