/*
 * Turns the two command-line arguments into the relative paths of a run, each under the key it is
 * reported by. makePlan tries the options form first and the swap form second, and gives nothing
 * when neither fits. The arguments are checked before a path is built from them, so the builders
 * paste text into queries without escaping it. Nothing here sends a request.
 */
#include "plan.h"

#include <array>
#include <limits>

namespace mervane {

namespace {

constexpr std::array<std::string_view, 2> optionCoins{"BTC", "ETH"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isUpperOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || isDigit(c);
}

Plan optionsPlan(std::string_view coin) {
    const std::string family = std::string(coin) + "-USD";
    Plan plan;
    plan.mode = Mode::options;
    plan.requests["tickers"] = "market/tickers?instType=OPTION&instFamily=" + family;
    plan.requests["greeks"] = "public/opt-summary?instFamily=" + family;
    plan.requests["index"] = "market/index-tickers?instId=" + family;
    return plan;
}

Plan swapPlan(std::string_view symbol, std::uint64_t cursor) {
    // Cutting four characters needs a symbol that passed isSwapSymbol: BTCUSDT leaves BTC, and so
    // the instrument BTC-USDT-SWAP.
    const std::string coin(symbol.substr(0, symbol.size() - 4));
    const std::string family = coin + "-USDT";
    Plan plan;
    plan.mode = Mode::swap;
    plan.instrument = family + "-SWAP";
    std::string liquidations =
        "liquidation-orders?instType=SWAP&instFamily=" + family + "&state=filled&limit=100";
    if (cursor != 0) liquidations += "&after=" + std::to_string(cursor);
    plan.requests["liquidations"] = std::move(liquidations);
    // Cursor 0 stands for a run without a cursor and asks for all five answers; any other value
    // asks for further liquidations alone.
    if (cursor == 0) {
        const std::string query = "instType=SWAP&instId=" + plan.instrument;
        plan.requests["open"] = "open-interest?" + query;
        plan.requests["rate"] = "funding-rate?instId=" + plan.instrument;
        plan.requests["product"] = "instruments?" + query;
        plan.requests["mark"] = "mark-price?" + query;
    }
    return plan;
}

}  // namespace

std::optional<std::uint64_t> parseCursor(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, since unsigned overflow would wrap unnoticed. At
        // 1844674407370955161 a next digit 5 gives exactly the 64-bit maximum and passes; a 6 is
        // refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

bool isSwapSymbol(std::string_view text) {
    // Whole-text match only: a trailing line feed is not forgiven as a "$" anchor might.
    if (text.size() < 5 || text.size() > 24 || !text.ends_with("USDT")) return false;
    for (char c : text)
        if (!isUpperOrDigit(c)) return false;
    return true;
}

std::optional<Plan> makePlan(std::string_view first, std::string_view second) {
    if (first == "--options") {
        // An unlisted coin falls through and is refused below, because "--options" is no swap
        // symbol.
        for (std::string_view coin : optionCoins)
            if (second == coin) return optionsPlan(coin);
    }
    if (!isSwapSymbol(first)) return std::nullopt;
    const auto cursor = parseCursor(second);
    if (!cursor) return std::nullopt;
    return swapPlan(first, *cursor);
}

}  // namespace mervane
