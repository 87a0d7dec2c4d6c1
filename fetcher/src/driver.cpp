#include "driver.h"

#include <chrono>

#include "answer.h"
#include "environment.h"
#include "fetch.h"
#include "plan.h"
#include "screen.h"
#include "session.h"

namespace mervane {

namespace {

using std::chrono::seconds;

KeptMap runOptionsGroup(const Session& session, const Config& config, const Plan& plan) {
    const RequestPolicy policy{"api/v5/", 5'000'000, seconds(6), std::nullopt};
    KeptMap result;
    fetchAll(
        session, config.origin, plan.requests, policy,
        [&](Outcome outcome) {
            if (!outcome.body) return;
            if (auto data = keepOptions(std::move(*outcome.body)))
                result.insert_or_assign(outcome.key, std::move(*data));
        },
        config.timing);
    return result;
}

KeptMap runSwapGroup(const Session& session, const Config& config, const Plan& plan) {
    // The swap request carries its own 60-second interval, which wins over the session's 6.
    const RequestPolicy policy{"api/v5/public/", 1'000'000, seconds(60), "Zantor/2.4 (macOS)"};
    KeptMap result;
    fetchAll(
        session, config.origin, plan.requests, policy,
        [&](Outcome outcome) {
            if (!outcome.body) return;
            if (auto record = keepSwap(std::move(*outcome.body), plan.instrument))
                result.insert_or_assign(outcome.key, std::move(*record));
        },
        config.timing);
    return result;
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
    std::optional<Session> session = makeSession(config.caFile);
    if (!session) return;
    const KeptMap result = plan->mode == Mode::options ? runOptionsGroup(*session, config, *plan)
                                                       : runSwapGroup(*session, config, *plan);
    writeDocument(1, result);
    session.reset();  // invalidated after the document is out
}

}  // namespace mervane
