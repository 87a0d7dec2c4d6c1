// The answer rules: what an answer body that passed the transport checks must hold, and what of
// it each mode keeps. Stated once, for any value type that offers isObject(), isArray(),
// isString(text), find(name) and items(): the full reader's Value (document.h) and the compact
// screen's RawValue (compact_screen.h) both go through these same templates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document.h"

namespace mervane {

// The top level an object, "code" the string "0", "data" an array of objects only. Gives the
// "data" array (possibly empty).
template <class V>
std::optional<V> answerData(const V& root) {
    if (!root.isObject()) return std::nullopt;
    const std::optional<V> code = root.find("code");
    if (!code || !code->isString("0")) return std::nullopt;
    std::optional<V> data = root.find("data");
    if (!data || !data->isArray()) return std::nullopt;
    for (const V& item : data->items())
        if (!item.isObject()) return std::nullopt;
    return data;
}

// Options mode keeps the whole "data" array.
template <class V>
std::optional<V> optionsKept(const V& root) {
    return answerData(root);
}

// Swap mode keeps the first "data" element whose "instId" is the string `instrument`, exactly.
template <class V>
std::optional<V> swapKept(const V& root, std::string_view instrument) {
    const std::optional<V> data = answerData(root);
    if (!data) return std::nullopt;
    for (const V& element : data->items()) {
        const std::optional<V> id = element.find("instId");
        if (id && id->isString(instrument)) return element;
    }
    return std::nullopt;
}

// The rules on a body read by the strict full reader (readJson).
std::optional<Value> screenOptions(std::string& body);
std::optional<Value> screenSwap(std::string& body, std::string_view instrument);

}  // namespace mervane
