#include "activation_token.h"

namespace tarvo {

std::vector<EnvironmentEntry> forwardedActivation(
    const std::function<std::optional<std::string>(const std::string&)>& lookup) {
    const auto token = lookup("XDG_ACTIVATION_TOKEN");
    if (!token) return {};
    if (token->empty()) return {{"XDG_ACTIVATION_TOKEN", std::nullopt}};
    const auto startup = lookup("DESKTOP_STARTUP_ID");
    std::vector<EnvironmentEntry> changes;
    // A startup id of its own is the launcher's word for this display: it is kept.
    if (!startup || startup->empty()) changes.push_back({"DESKTOP_STARTUP_ID", *token});
    changes.push_back({"XDG_ACTIVATION_TOKEN", std::nullopt});
    return changes;
}

}  // namespace tarvo
