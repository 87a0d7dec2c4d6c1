// A concurrent fetch group: every request of a plan in flight at once on the session, each
// outcome handed on as soon as its transfer ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plan.h"
#include "session.h"

namespace mervane {

using Clock = std::chrono::steady_clock;

// How the fetch loop reads and spends time. The program uses the real clock; tests give one they
// move themselves, so that a limit passes without anyone waiting for it.
struct Timing {
    std::function<Clock::time_point()> now = Clock::now;
    // The longest wait for socket activity, so that idle transfers are looked at often.
    std::chrono::milliseconds poll{100};
    // How long a request waits for another request's connection to be ready for sharing
    // (HTTP/2) before it opens its own: long enough for any ordinary handshake, short enough
    // that a slow HTTP/1.1 handshake does not hold every other request of the run behind it.
    std::chrono::milliseconds shareWait{500};
};

// What differs per mode in sending and in the transport checks.
struct RequestPolicy {
    std::string_view basePath;             // joined between the origin and the relative path
    std::size_t sizeLimit;                 // the decoded body must be shorter than this
    std::chrono::milliseconds idleLimit;   // fail when no byte has arrived for this long
    std::optional<std::string> userAgent;  // none: the client's defaults alone
};

// A key with its whole body when every transport check passed, or the key with nothing.
struct Outcome {
    std::string key;
    std::optional<std::string> body;
};

// Told of a key's body each time more of it has arrived (everything so far), before the
// transport checks have passed on it; an exception from it fails that transfer.
using BodyGrew = std::function<void(const std::string& key, std::string_view body)>;

// Sends every request, then hands each outcome to `apply` in the order the transfers finish.
// Returns when every outcome has been handed on.
void fetchAll(const Session& session, std::string_view origin, const Requests& requests,
              const RequestPolicy& policy, const std::function<void(Outcome)>& apply,
              const Timing& timing = {}, const BodyGrew& grew = {});

}  // namespace mervane
