#include "driver.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "answer.h"
#include "compact_screen.h"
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

// The compact scan of each key's body, run while the body arrives, so that little of it is left
// once the last byte is in.
struct Scans {
    explicit Scans(const Plan& plan) {
        for (const auto& [key, path] : plan.requests) byKey.emplace(key, CompactScan());
    }
    BodyGrew grew() {
        return [this](const std::string& key, std::string_view body) { byKey.at(key).grew(body); };
    }
    std::map<std::string, CompactScan> byKey;
};

// Each key's member goes out as soon as the document's order allows, so an answer is held only
// until then (see DocumentStream).
void runOptionsGroup(const Session& session, const Config& config, const Plan& plan) {
    const RequestPolicy policy{"api/v5/", 5'000'000, seconds(6), std::nullopt};
    DocumentStream out(1, keysOf(plan));
    Scans scans(plan);
    fetchAll(
        session, config.origin, plan.requests, policy,
        [&](Outcome outcome) {
            CompactScan& scan = scans.byKey.at(outcome.key);
            out.decide(outcome.key,
                       outcome.body ? keepOptions(std::move(*outcome.body), &scan) : std::nullopt);
        },
        config.timing, scans.grew());
    out.finish();
}

void runSwapGroup(const Session& session, const Config& config, const Plan& plan) {
    // The swap request carries its own 60-second interval, which wins over the session's 6.
    const RequestPolicy policy{"api/v5/public/", 1'000'000, seconds(60), "Zantor/2.4 (macOS)"};
    DocumentStream out(1, keysOf(plan));
    Scans scans(plan);
    fetchAll(
        session, config.origin, plan.requests, policy,
        [&](Outcome outcome) {
            CompactScan& scan = scans.byKey.at(outcome.key);
            out.decide(outcome.key, outcome.body
                                        ? keepSwap(std::move(*outcome.body), plan.instrument, &scan)
                                        : std::nullopt);
        },
        config.timing, scans.grew());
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
