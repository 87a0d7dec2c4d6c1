#include "screen.h"

#include <algorithm>

namespace mervane {

std::optional<Value> screenAnswer(std::string& body) {
    std::optional<Value> root = readJson(body);
    if (!root || !root->isObject()) return std::nullopt;
    const Value* code = root->find("code");
    if (!code || !code->isString("0")) return std::nullopt;
    Value* data = root->find("data");
    if (!data || !data->isArray()) return std::nullopt;
    if (!std::all_of(data->items.begin(), data->items.end(),
                     [](const Value& v) { return v.isObject(); }))
        return std::nullopt;
    return std::move(*data);
}

std::optional<Value> screenOptions(std::string& body) {
    return screenAnswer(body);
}

std::optional<Value> screenSwap(std::string& body, std::string_view instrument) {
    std::optional<Value> data = screenAnswer(body);
    if (!data) return std::nullopt;
    for (Value& element : data->items) {
        const Value* id = element.find("instId");
        if (id && id->isString(instrument)) return std::move(element);
    }
    return std::nullopt;
}

}  // namespace mervane
