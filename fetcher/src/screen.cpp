/*
 * Each function parses the whole body with readJson before the shared rules see it, so unreadable
 * JSON is refused whatever it holds.
 */
#include "screen.h"

namespace mervane {

std::optional<Value> screenOptions(std::string& body) {
    const std::optional<Value> root = readJson(body);
    if (!root) return std::nullopt;
    return optionsKept(*root);
}

std::optional<Value> screenSwap(std::string& body, std::string_view instrument) {
    const std::optional<Value> root = readJson(body);
    if (!root) return std::nullopt;
    return swapKept(*root, instrument);
}

}  // namespace mervane
