// Fuzz target: the fetcher's screening of answer bodies, options and swap mode. What is stored
// must be what the rules pick from the body, and only that: in options mode the "data" array of
// an object whose "code" is the string "0" when every element is an object; in swap mode its
// first element whose "instId" is the string BTC-USDT-SWAP. A stored value outlives the body and
// writes out as a strict result document.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "document.h"
#include "json_model.h"
#include "screen.h"

namespace {

using fuzzsupport::Json;
using fuzzsupport::shown;
using mervane::Value;

constexpr std::string_view instrument = "BTC-USDT-SWAP";

// The "data" array the rules keep, or nothing.
const Json* keptData(const std::optional<Json>& root) {
    if (!root || root->kind != Json::Kind::object) return nullptr;
    const Json* code = root->find("code");
    if (!code || code->kind != Json::Kind::string || code->text != "0") return nullptr;
    const Json* data = root->find("data");
    if (!data || data->kind != Json::Kind::array) return nullptr;
    const bool objects = std::all_of(data->items.begin(), data->items.end(),
                                     [](const Json& j) { return j.kind == Json::Kind::object; });
    return objects ? data : nullptr;
}

const Json* keptElement(const Json* data) {
    if (!data) return nullptr;
    for (const Json& element : data->items) {
        const Json* id = element.find("instId");
        if (id && id->kind == Json::Kind::string && id->text == instrument) return &element;
    }
    return nullptr;
}

// Screens a copy of the body, then lets the copy go before the result is looked at.
template <typename Screen>
std::optional<Value> screened(const std::string& input, Screen screen) {
    std::string body = input;
    std::optional<Value> kept = screen(body);
    body.assign(input.size(), '\xff');  // the kept value must not read the body
    body.clear();
    body.shrink_to_fit();
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::optional<Json> root = fuzzsupport::readStrict(input, mervane::maxDepth);
    const Json* expectedData = keptData(root);
    const Json* expectedElement = keptElement(expectedData);

    const std::optional<Value> options =
        screened(input, [](std::string& body) { return mervane::screenOptions(body); });
    FUZZ_CHECK(
        options.has_value() == (expectedData != nullptr),
        std::string(options ? "options mode stores " : "options mode drops ") + shown(input));
    if (options) {
        FUZZ_CHECK(options->isArray(), "options mode stores something that is not an array");
        for (const Value& item : options->items())
            FUZZ_CHECK(item.isObject(), "options mode stores an array with a non-object element");
        const std::string d = fuzzsupport::difference(*options, *expectedData);
        FUZZ_CHECK(d.empty(), "options mode stores another array than \"data\": " + d);
    }

    const std::optional<Value> swap =
        screened(input, [](std::string& body) { return mervane::screenSwap(body, instrument); });
    FUZZ_CHECK(swap.has_value() == (expectedElement != nullptr),
               std::string(swap ? "swap mode stores " : "swap mode drops ") + shown(input));
    if (swap) {
        FUZZ_CHECK(swap->isObject(), "swap mode stores something that is not an object");
        const std::optional<Value> id = swap->find("instId");
        FUZZ_CHECK(id && id->isString(instrument), "swap mode stores an element of another instId");
        const std::string d = fuzzsupport::difference(*swap, *expectedElement);
        FUZZ_CHECK(d.empty(), "swap mode stores another element than the first match: " + d);
    }

    mervane::ResultMap result;
    if (options) result.emplace("tickers", *options);
    if (swap) result.emplace("liquidations", *swap);
    const std::string document = mervane::writeDocument(result);
    const std::string fault = fuzzsupport::writerFormFault(document);
    FUZZ_CHECK(fault.empty(), fault + " in the document " + shown(document));
    const std::optional<Json> parsed = fuzzsupport::readStrict(document, mervane::maxDepth + 1);
    FUZZ_CHECK(
        parsed && parsed->kind == Json::Kind::object && parsed->names.size() == result.size(),
        "the result document is not a strict JSON object of its entries: " + shown(document));
    for (const auto& [key, entry] : result) {
        const Json* member = parsed->find(key);
        FUZZ_CHECK(member != nullptr, "the document lacks " + key);
        const std::string d = fuzzsupport::difference(entry, *member);
        FUZZ_CHECK(d.empty(), "the document's " + key + " differs from what was stored: " + d);
    }
    return 0;
}
