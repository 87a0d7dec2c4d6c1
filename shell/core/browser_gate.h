// Which of the browser starts the navigation rule asks for happen.
#pragma once

#include <cstdint>

namespace tarvo {

// At most one browser start for each input the user gave a page. The engine's user gesture
// outlives the click that made it (a script may follow many links inside one activation, or
// from a short timer after it); only the first of them reaches the browser.
class BrowserGate {
  public:
    // The user pressed a mouse button or a key in a page.
    void userInput() { ++inputs_; }
    // Whether a navigation the rule sends to the browser may start it: once per input.
    bool admit() {
        if (admitted_ == inputs_) return false;
        admitted_ = inputs_;
        return true;
    }

  private:
    std::uint64_t inputs_ = 0;
    std::uint64_t admitted_ = 0;
};

}  // namespace tarvo
