// The command line and both request plans, as tables.
#include <gtest/gtest.h>

#include "plan.h"

namespace mervane {
namespace {

struct CursorCase {
    std::string text;
    std::optional<std::uint64_t> value;
};

TEST(Cursor, ParsesDecimalWithOptionalSign) {
    const CursorCase cases[] = {
        {"0", 0},
        {"+0", 0},
        {"-0", 0},
        {"000", 0},
        {"-000", 0},
        {"123", 123},
        {"+007", 7},
        {"000123", 123},
        {"18446744073709551615", 18446744073709551615ull},
        {"+18446744073709551615", 18446744073709551615ull},
        {"018446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"-18446744073709551615", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
        {"١", std::nullopt},  // a non-ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(parseCursor(c.text), c.value) << '"' << c.text << '"';
}

TEST(SwapSymbol, WholeTextOfUpperCaseLettersAndDigitsThenUsdt) {
    const std::pair<std::string, bool> cases[] = {
        {"BTCUSDT", true},
        {"USDTUSDT", true},
        {"1000PEPEUSDT", true},
        {"AUSDT", true},
        {"0USDT", true},
        {std::string(20, 'A') + "USDT", true},
        {std::string(21, 'A') + "USDT", false},
        {"USDT", false},
        {"btcusdt", false},
        {"BTCusdt", false},
        {"BTC-USDT", false},
        {"BTCUSDC", false},
        {"BTCUSDT\n", false},
        {"BTCUSDT ", false},
        {" BTCUSDT", false},
        {"BTC_USDT", false},
        {"ÄUSDT", false},
        {"", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(isSwapSymbol(text), ok) << '"' << text << '"';
}

TEST(Plan, OptionsModeForBothCoins) {
    for (std::string coin : {"BTC", "ETH"}) {
        const auto plan = makePlan("--options", coin);
        ASSERT_TRUE(plan) << coin;
        EXPECT_EQ(plan->mode, Mode::options);
        const std::string f = coin + "-USD";
        const Requests expected{
            {"tickers", "market/tickers?instType=OPTION&instFamily=" + f},
            {"greeks", "public/opt-summary?instFamily=" + f},
            {"index", "market/index-tickers?instId=" + f},
        };
        EXPECT_EQ(plan->requests, expected);
    }
}

TEST(Plan, FullSwapPlanForCursorZero) {
    for (std::string zero : {"0", "+0", "-0", "000"}) {
        const auto plan = makePlan("BTCUSDT", zero);
        ASSERT_TRUE(plan) << zero;
        EXPECT_EQ(plan->mode, Mode::swap);
        EXPECT_EQ(plan->instrument, "BTC-USDT-SWAP");
        const Requests expected{
            {"liquidations",
             "liquidation-orders?instType=SWAP&instFamily=BTC-USDT&state=filled&limit=100"},
            {"open", "open-interest?instType=SWAP&instId=BTC-USDT-SWAP"},
            {"rate", "funding-rate?instId=BTC-USDT-SWAP"},
            {"product", "instruments?instType=SWAP&instId=BTC-USDT-SWAP"},
            {"mark", "mark-price?instType=SWAP&instId=BTC-USDT-SWAP"},
        };
        EXPECT_EQ(plan->requests, expected);
    }
}

TEST(Plan, CursorCutsSwapPlanToLiquidationsAfterIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"123", "123"},
        {"+007", "7"},
        {"18446744073709551615", "18446744073709551615"},
    };
    for (const auto& [arg, written] : cases) {
        const auto plan = makePlan("ETHUSDT", arg);
        ASSERT_TRUE(plan) << arg;
        const Requests expected{
            {"liquidations",
             "liquidation-orders?instType=SWAP&instFamily=ETH-USDT&state=filled&limit=100&after=" +
                 written}};
        EXPECT_EQ(plan->requests, expected);
        EXPECT_EQ(plan->instrument, "ETH-USDT-SWAP");
    }
}

TEST(Plan, SwapCoinIsSymbolLessItsLastFourCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"USDTUSDT", "USDT-USDT-SWAP"},
        {"1000PEPEUSDT", "1000PEPE-USDT-SWAP"},
        {"AUSDT", "A-USDT-SWAP"},
    };
    for (const auto& [symbol, instrument] : cases) {
        const auto plan = makePlan(symbol, "0");
        ASSERT_TRUE(plan) << symbol;
        EXPECT_EQ(plan->instrument, instrument);
        EXPECT_EQ(plan->requests.at("rate"), "funding-rate?instId=" + instrument);
    }
}

TEST(Plan, InvalidCommandLines) {
    const std::pair<std::string, std::string> cases[] = {
        {"--options", "btc"},
        {"--options", "SOL"},
        {"--options", ""},
        {"--options", "BTC "},
        {"--options", " BTC"},
        {"--OPTIONS", "BTC"},
        {"-options", "BTC"},
        {"--options=BTC", "0"},
        {"options", "BTC"},
        {"btcusdt", "0"},
        {"BTC-USDT", "0"},
        {"USDT", "0"},
        {"BTCUSDC", "0"},
        {"BTCUSDT", "-1"},
        {"BTCUSDT", ""},
        {"BTCUSDT", "+"},
        {"BTCUSDT", " 1"},
        {"BTCUSDT", "1.5"},
        {"BTCUSDT", "0x10"},
        {"BTCUSDT", "18446744073709551616"},
        {"BTC", "--options"},
        {"", ""},
        {std::string(21, 'A') + "USDT", "0"},
    };
    for (const auto& [a, b] : cases) EXPECT_FALSE(makePlan(a, b)) << a << ' ' << b;
}

}  // namespace
}  // namespace mervane
