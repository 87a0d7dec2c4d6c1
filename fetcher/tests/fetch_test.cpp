// The fetch loop's limits on a clock the test moves: a limit of an hour passes without anyone
// waiting for it, against a loopback listener that never answers.
#include <gtest/gtest.h>

#include <chrono>

#include "fetch.h"
#include "session.h"
#include "support.h"

namespace mervane {
namespace {

using namespace std::chrono_literals;

// Every reading of the clock is `step` later than the one before.
Timing steppingClock(Clock::duration step) {
    Timing timing;
    timing.now = [at = Clock::time_point{}, step]() mutable { return at += step; };
    timing.poll = 1ms;
    return timing;
}

TEST(FetchClock, SilenceEndsARequestOnceTheIdleLimitHasPassed) {
    const CurlGlobal global;
    ASSERT_TRUE(global);
    const auto session = makeSession("");
    ASSERT_TRUE(session);
    testing_support::Listener silent(false);  // connections complete in the backlog; no TLS
    const std::string origin = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    const RequestPolicy policy{"api/", 1000, std::chrono::hours(1), std::nullopt};
    std::vector<Outcome> outcomes;
    // An hour of silence on a clock that moves ten minutes a reading: only this clock can end
    // the wait, and it does so in a handful of loop steps.
    fetchAll(
        *session, origin, {{"a", "x"}}, policy,
        [&](Outcome o) { outcomes.push_back(std::move(o)); }, steppingClock(10min));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].key, "a");
    EXPECT_FALSE(outcomes[0].body);
    EXPECT_EQ(silent.connections(), 1) << "the request reached the listener";
}

}  // namespace
}  // namespace mervane
