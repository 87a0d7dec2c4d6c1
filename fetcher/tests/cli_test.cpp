// The shipped binary itself: invalid command lines, and its output paths. Its origin is built in,
// so the only way to see whether it connects anywhere is the proxy that libcurl takes from the
// environment: a local listener that counts connections and closes them.
#include <gtest/gtest.h>

#include "support.h"

using namespace testing_support;

namespace {

Finished runMervane(const std::vector<std::string>& args, const Listener& proxy,
                    Stdout mode = Stdout::pipe) {
    std::vector<std::string> argv{MERVANE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string url = "http://127.0.0.1:" + std::to_string(proxy.port());
    return runProcess(argv, {{"https_proxy", url}, {"HTTPS_PROXY", url}, {"ALL_PROXY", url}},
                      {"no_proxy", "NO_PROXY", "all_proxy"}, mode);
}

TEST(Cli, InvalidCommandLinesPrintNothingAndConnectNowhere) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--options"},
        {"BTCUSDT"},
        {"--options", "BTC", "x"},
        {"BTCUSDT", "0", "0"},
        {"--options", "btc"},
        {"--options", "SOL"},
        {"--options", ""},
        {"--options", "BTC "},
        {"--OPTIONS", "BTC"},
        {"--options=BTC", "0"},
        {"btcusdt", "0"},
        {"BTC-USDT", "0"},
        {"USDT", "0"},
        {"BTCUSDC", "0"},
        {"BTCUSDT\n", "0"},
        {std::string(21, 'A') + "USDT", "0"},
        {"BTCUSDT", "-1"},
        {"BTCUSDT", ""},
        {"BTCUSDT", "+"},
        {"BTCUSDT", " 1"},
        {"BTCUSDT", "1.5"},
        {"BTCUSDT", "0x10"},
        {"BTCUSDT", "18446744073709551616"},
    };
    for (const auto& args : cases) {
        Listener proxy(true);
        const Finished run = runMervane(args, proxy);
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err, "") << shown;
        EXPECT_EQ(run.status, 0) << shown;
        EXPECT_EQ(proxy.connections(), 0) << shown;
    }
}

TEST(Cli, ValidRunGoesToTheBuiltInOriginAndPrintsTwoBytesWhenAllFail) {
    std::string host = MERVANE_REST_ORIGIN;
    host = host.substr(host.find("//") + 2);
    host = host.substr(0, host.find('/'));
    if (host.find(':') == std::string::npos) host += ":443";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--options", "BTC"}, {"BTCUSDT", "0"}, {"ETHUSDT", "5"}}) {
        Listener proxy(true);  // refuses every tunnel by closing it
        const Finished run = runMervane(args, proxy);
        EXPECT_EQ(run.out, "{}");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        ASSERT_GE(proxy.connections(), 1);
        for (const auto& line : proxy.firstLines())
            EXPECT_EQ(line, "CONNECT " + host + " HTTP/1.1");
    }
}

TEST(Cli, ClosedStandardOutputStillEndsWithStatusZero) {
    for (const Stdout mode : {Stdout::closedPipe, Stdout::closed}) {
        Listener proxy(true);
        const Finished run = runMervane({"--options", "ETH"}, proxy, mode);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
