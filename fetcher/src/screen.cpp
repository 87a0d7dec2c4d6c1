#include "screen.h"

namespace mervane {

std::optional<Value> screenAnswer(std::string& body) {
    const std::optional<Value> root = readJson(body);
    if (!root || !root->isObject()) return std::nullopt;
    const std::optional<Value> code = root->find("code");
    if (!code || !code->isString("0")) return std::nullopt;
    std::optional<Value> data = root->find("data");
    if (!data || !data->isArray()) return std::nullopt;
    for (const Value& item : data->items())
        if (!item.isObject()) return std::nullopt;
    return data;
}

std::optional<Value> screenOptions(std::string& body) {
    return screenAnswer(body);
}

std::optional<Value> screenSwap(std::string& body, std::string_view instrument) {
    const std::optional<Value> data = screenAnswer(body);
    if (!data) return std::nullopt;
    for (const Value& element : data->items()) {
        const std::optional<Value> id = element.find("instId");
        if (id && id->isString(instrument)) return element;
    }
    return std::nullopt;
}

}  // namespace mervane
