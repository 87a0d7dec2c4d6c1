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

// Sends every request, then hands each outcome to `apply` in the order the transfers finish.
// Returns when every outcome has been handed on.
void fetchAll(const Session& session, std::string_view origin, const Requests& requests,
              const RequestPolicy& policy, const std::function<void(Outcome)>& apply);

}  // namespace mervane
