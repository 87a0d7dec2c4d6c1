// Fuzz target: the fetcher's command line. parseCursor and isSwapSymbol agree with plain models
// of their rules, makePlan gives a plan exactly for the valid lines, and no planned path holds a
// character outside A-Z a-z 0-9 - / ? & = . _ (nothing the exchange's URL could be bent with).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "check.h"
#include "data_provider.h"
#include "plan.h"

namespace {

using fuzzsupport::shown;

// An optional sign, then one or more decimal digits of a value up to 2^64-1; "-" only for zero.
std::optional<std::uint64_t> cursorModel(std::string_view text) {
    // The value and its sign are judged apart: the text is first reduced to bare digits, and the
    // sign matters again only once the value is known.
    bool negative = false;
    // Strips one sign at most, so "+-5" leaves "-5", whose "-" then fails the digit test.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Tested after the sign is gone, so that a lone "+" or "-" is refused as well as an empty
    // text.
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // With the leading zeros gone, length decides first, and two texts of 20 digits compare as
    // strings just as they would as numbers. "00018446744073709551615" passes, while
    // "18446744073709551616" does not.
    constexpr std::string_view largest = "18446744073709551615";
    if (text.size() > largest.size() || (text.size() == largest.size() && text > largest))
        return std::nullopt;
    // Cannot throw: the text is now 1 to 20 digits and no greater than the 64-bit maximum.
    const std::uint64_t value = std::stoull(std::string(text));
    // "-0" and "-000" arrive here as zero and pass; "-7" gives nothing.
    if (negative && value != 0) return std::nullopt;
    return value;
}

bool symbolModel(std::string_view text) {
    if (text.size() > 64) return false;  // longer than any match; spares the regex engine
    // Static, so the pattern is compiled once and not on every fuzz run. "USDT" alone fails, since
    // at least one character must precede the suffix.
    static const std::regex rule("^[A-Z0-9]{1,20}USDT$");
    return std::regex_search(text.begin(), text.end(), rule);
}

bool pathCharacter(char c) {
    // Explicit ranges keep the test independent of the locale, and bytes from 0x80 up fail whether
    // char is signed or not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("-/?&=._").find(c) != std::string_view::npos;
}

std::string shownCursor(const std::optional<std::uint64_t>& c) {
    return c ? std::to_string(*c) : "nothing";
}

void checkText(const std::string& text) {
    const auto cursor = mervane::parseCursor(text);
    const auto expected = cursorModel(text);
    // Compares the optionals whole, so the two must agree on acceptance and on the value.
    FUZZ_CHECK(cursor == expected, "parseCursor(" + shown(text) + ") gives " + shownCursor(cursor) +
                                       ", expected " + shownCursor(expected));
    FUZZ_CHECK(mervane::isSwapSymbol(text) == symbolModel(text),
               "isSwapSymbol(" + shown(text) + ") disagrees with the pattern");
}

std::set<std::string> keys(const mervane::Requests& requests) {
    std::set<std::string> result;
    for (const auto& entry : requests) result.insert(entry.first);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The undivided input is tested too, so a plain text reaches both parsers without the
    // provider's backslash rules changing it.
    const std::string whole(reinterpret_cast<const char*>(data), size);
    fuzzsupport::Provider provider(data, size);
    // The bytes BTCUSDT, a backslash, any byte but a backslash, then 0 split into "BTCUSDT" and
    // "0". A short input without a backslash goes wholly to the first argument and leaves the
    // second empty.
    const std::string first = provider.ConsumeRandomLengthString(64);
    const std::string second = provider.ConsumeRemainingBytesAsString();
    checkText(whole);
    checkText(first);
    checkText(second);

    const std::optional<mervane::Plan> plan = mervane::makePlan(first, second);
    const bool optionsLine = first == "--options" && (second == "BTC" || second == "ETH");
    const std::optional<std::uint64_t> cursor = cursorModel(second);
    // Never true together with optionsLine, as "--options" holds characters the symbol pattern
    // refuses.
    const bool swapLine = symbolModel(first) && cursor.has_value();
    FUZZ_CHECK(
        plan.has_value() == (optionsLine || swapLine),
        std::string(plan ? "a plan for " : "no plan for ") + shown(first) + " " + shown(second));
    if (!plan) return 0;

    for (const auto& [key, path] : plan->requests) {
        FUZZ_CHECK(!path.empty() && path.front() != '/', key + " has the path " + shown(path));
        for (char c : path) FUZZ_CHECK(pathCharacter(c), key + " has the path " + shown(path));
    }
    if (optionsLine) {
        FUZZ_CHECK(plan->mode == mervane::Mode::options && plan->instrument.empty(),
                   "the options line gives a swap plan");
        FUZZ_CHECK(keys(plan->requests) == (std::set<std::string>{"greeks", "index", "tickers"}),
                   "the options plan has other keys");
        for (const auto& [key, path] : plan->requests)
            FUZZ_CHECK(path.find(second + "-USD") != std::string::npos,
                       key + " does not ask for " + second + "-USD: " + path);
        return 0;
    }
    // A plan that is not for the options line implies swapLine, so the cursor has a value and the
    // symbol ends in USDT after at least one character. Cutting by length turns "BTCUSDT" into
    // "BTC" and "USDTUSDT" into "USDT".
    const std::string coin = first.substr(0, first.size() - 4);
    FUZZ_CHECK(plan->mode == mervane::Mode::swap, "a swap line gives an options plan");
    FUZZ_CHECK(plan->instrument == coin + "-USDT-SWAP", "instrument " + shown(plan->instrument));
    const std::set<std::string> expectedKeys =
        *cursor == 0 ? std::set<std::string>{"liquidations", "mark", "open", "product", "rate"}
                     : std::set<std::string>{"liquidations"};
    FUZZ_CHECK(keys(plan->requests) == expectedKeys, "the swap plan has other keys");
    // at() cannot throw here, because both expected key sets contain this key.
    const std::string& liquidations = plan->requests.at("liquidations");
    const std::string after = "&after=" + std::to_string(*cursor);
    // Cursor 0 must leave the parameter out altogether; the argument "042" must end the path with
    // "&after=42", without its leading zero.
    FUZZ_CHECK((liquidations.find("after=") != std::string::npos) == (*cursor != 0) &&
                   (*cursor == 0 || liquidations.ends_with(after)),
               "cursor " + std::to_string(*cursor) + " gives " + liquidations);
    for (const auto& [key, path] : plan->requests)
        FUZZ_CHECK(path.find(coin + "-USDT") != std::string::npos,
                   key + " does not name " + coin + "-USDT: " + path);
    return 0;
}
