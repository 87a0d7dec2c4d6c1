// The launcher's Wayland activation token goes on to the running copy as the startup id.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "activation_token.h"

namespace tarvo {
namespace {

// Runs forwardedActivation over a table of made-up environments and compares the list of changes
// it returns, in order: an entry with a string sets that variable, one with nullopt takes it out.
// The environment is reached through a lookup callback, so the variables of the test process play
// no part.
TEST(ActivationToken, TheWaylandTokenTravelsAsTheStartupIdAndIsSpentOnce) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::vector<EnvironmentEntry> expected;
    };
    const Case cases[] = {
        {"a Wayland launcher's token",
         {{"XDG_ACTIVATION_TOKEN", "tok-1"}},
         {{"DESKTOP_STARTUP_ID", "tok-1"}, {"XDG_ACTIVATION_TOKEN", std::nullopt}}},
        {"an X11 launcher's startup id is left alone", {{"DESKTOP_STARTUP_ID", "id_TIME42"}}, {}},
        {"both: the startup id is kept, the token still taken out",
         {{"XDG_ACTIVATION_TOKEN", "tok-2"}, {"DESKTOP_STARTUP_ID", "id_TIME7"}},
         {{"XDG_ACTIVATION_TOKEN", std::nullopt}}},
        {"an empty startup id counts as none",
         {{"XDG_ACTIVATION_TOKEN", "tok-3"}, {"DESKTOP_STARTUP_ID", ""}},
         {{"DESKTOP_STARTUP_ID", "tok-3"}, {"XDG_ACTIVATION_TOKEN", std::nullopt}}},
        {"an empty token is no token",
         {{"XDG_ACTIVATION_TOKEN", ""}},
         {{"XDG_ACTIVATION_TOKEN", std::nullopt}}},
        {"started by hand: nothing", {}, {}},
    };
    for (const auto& c : cases) {
        // The lookup tells an absent variable (nullopt) from one set to an empty string. The
        // empty-token row needs this: there the token is still taken out, while an environment
        // with neither variable gives no entries.
        const auto got =
            forwardedActivation([&c](const std::string& name) -> std::optional<std::string> {
                const auto found = c.env.find(name);
                if (found == c.env.end()) return std::nullopt;
                return found->second;
            });
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tarvo
