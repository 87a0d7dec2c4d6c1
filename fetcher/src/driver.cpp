#include "driver.h"

#include <chrono>
#include <string>
#include <vector>

#include "answer.h"
#include "environment.h"
#include "fetch.h"
#include "plan.h"
#include "screen.h"
#include "session.h"

namespace mervane {

namespace {

using std::chrono::seconds;

std::vector<std::string> keysOf(const Plan& plan) {
    std::vector<std::string> keys;
    for (const auto& [key, path] : plan.requests) keys.push_back(key);
    return keys;
}

// Each key's member goes out as soon as the document's order allows, so an answer is held only
// until then (see DocumentStream).
void runOptionsGroup(const Session& session, const Config& config, const Plan& plan) {
    const RequestPolicy policy{"api/v5/", 5'000'000, seconds(6), std::nullopt};
    DocumentStream out(1, keysOf(plan));
    fetchAll(
        session, config.origin, plan.requests, policy,
        [&](Outcome outcome) {
            out.decide(outcome.key,
                       outcome.body ? keepOptions(std::move(*outcome.body)) : std::nullopt);
        },
        config.timing);
    out.finish();
}

void runSwapGroup(const Session& session, const Config& config, const Plan& plan) {
    // The swap request carries its own 60-second interval, which wins over the session's 6.
    const RequestPolicy policy{"api/v5/public/", 1'000'000, seconds(60), "Zantor/2.4 (macOS)"};
    DocumentStream out(1, keysOf(plan));
    fetchAll(
        session, config.origin, plan.requests, policy,
        [&](Outcome outcome) {
            out.decide(outcome.key, outcome.body
                                        ? keepSwap(std::move(*outcome.body), plan.instrument)
                                        : std::nullopt);
        },
        config.timing);
    out.finish();
}

}  // namespace

void drive(std::span<const char* const> args, const Config& config) {
    dropIgnoredVariables();
    if (args.size() != 3) return;
    // An invalid command line touches no library at all.
    const std::optional<Plan> plan = makePlan(args[1], args[2]);
    if (!plan) return;
    const CurlGlobal global;
    if (!global) return;
    // The group writes the document; the session is invalidated when it goes, after that.
    const std::optional<Session> session = makeSession(config.caFile);
    if (!session) return;
    const auto runGroup = plan->mode == Mode::options ? runOptionsGroup : runSwapGroup;
    runGroup(*session, config, *plan);
}

}  // namespace mervane
