// The fetcher's code end to end against the scripted local HTTPS stand-in, trusting only a
// throwaway CA made for the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "support.h"

using namespace testing_support;

namespace {

struct Answer {
    int status = 200;
    std::string body;
    std::string framing = "length";  // length, chunked or close
    bool gzip = false;
    bool stall = false;   // hold the connection after the body
    bool silent = false;  // read the request, never answer
    double delay = 0;
    int chunks = 1;
    double chunkGap = 0;
    std::optional<long long> declareLength;
    std::vector<std::pair<std::string, std::string>> headers;
};

using Routes = std::map<std::string, Answer>;

std::string ok(const std::string& data) {
    return R"({"code":"0","msg":"","data":)" + data + "}";
}

std::string record(const std::string& instId, const std::string& extra = R"("v":"1")") {
    return R"({"instId":")" + instId + R"(",)" + extra + "}";
}

const std::string btcSwap = "BTC-USDT-SWAP";

struct OptionsPaths {
    std::string tickers, greeks, index;
};
OptionsPaths optionsPaths(const std::string& coin) {
    return {"/api/v5/market/tickers?instType=OPTION&instFamily=" + coin + "-USD",
            "/api/v5/public/opt-summary?instFamily=" + coin + "-USD",
            "/api/v5/market/index-tickers?instId=" + coin + "-USD"};
}

// Key -> path of the swap plan for `coin`, cursor text as written after &after= ("" for none).
std::map<std::string, std::string> swapPaths(const std::string& coin, const std::string& after) {
    const std::string p = "/api/v5/public/";
    const std::string id = coin + "-USDT-SWAP";
    std::map<std::string, std::string> paths{
        {"liquidations", p + "liquidation-orders?instType=SWAP&instFamily=" + coin +
                             "-USDT&state=filled&limit=100" +
                             (after.empty() ? "" : "&after=" + after)}};
    if (after.empty()) {
        paths["open"] = p + "open-interest?instType=SWAP&instId=" + id;
        paths["rate"] = p + "funding-rate?instId=" + id;
        paths["product"] = p + "instruments?instType=SWAP&instId=" + id;
        paths["mark"] = p + "mark-price?instType=SWAP&instId=" + id;
    }
    return paths;
}

const auto btc = swapPaths("BTC", "");
const auto btcOptions = optionsPaths("BTC");
const std::string liquidationsAfter1 = swapPaths("BTC", "1").at("liquidations");

// One test's certificates and stand-in.
class Exchange : public ::testing::Test {
  protected:
    Exchange() : standIn_((makeCertificates(certs_), certs_)) {}

    void serve(const Routes& routes, int barrier = 0, double slowHandshakes = 0,
               double everyHandshake = 0) {
        std::string json = "{\"barrier\":" + std::to_string(barrier) +
                           ",\"slow_handshake_after_first\":" + std::to_string(slowHandshakes) +
                           ",\"slow_handshake\":" + std::to_string(everyHandshake) +
                           ",\"routes\":{";
        bool first = true;
        for (const auto& [path, a] : routes) {
            const std::string bodyFile = "body" + std::to_string(bodies_++);
            writeFile(standIn_.dir().file(bodyFile), a.body);
            json += (first ? "" : ",") + quote(path) + ":{\"status\":" + std::to_string(a.status) +
                    ",\"body_file\":" + quote(bodyFile) + ",\"framing\":" + quote(a.framing) +
                    ",\"gzip\":" + (a.gzip ? "true" : "false") +
                    ",\"stall\":" + (a.stall ? "true" : "false") +
                    ",\"silent\":" + (a.silent ? "true" : "false") +
                    ",\"delay\":" + std::to_string(a.delay) +
                    ",\"chunks\":" + std::to_string(a.chunks) +
                    ",\"chunk_gap\":" + std::to_string(a.chunkGap) + ",\"headers\":[";
            for (std::size_t i = 0; i < a.headers.size(); ++i)
                json += (i ? "," : "") +
                        ("[" + quote(a.headers[i].first) + "," + quote(a.headers[i].second) + "]");
            json += "]";
            if (a.declareLength) json += ",\"declare_length\":" + std::to_string(*a.declareLength);
            json += "}";
            first = false;
        }
        standIn_.script(json + "}}");
    }

    // A run of the fetcher's code; on every path it writes nothing to stderr and exits with 0.
    Finished fetch(const std::vector<std::string>& args, const std::string& origin = "",
                   const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> argv{MERVANE_TEST_DRIVER,
                                      origin.empty() ? standIn_.origin() : origin,
                                      certs_.file("ca.pem")};
        if (clockSpeed_ > 1) {
            argv.push_back("--clock-speed");
            argv.push_back(std::to_string(clockSpeed_));
        }
        argv.insert(argv.end(), args.begin(), args.end());
        // The stand-in is reached directly, whatever proxy the machine is set up with.
        Finished run = runProcess(argv, env,
                                  {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY",
                                   "all_proxy", "no_proxy", "NO_PROXY"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        return run;
    }

    std::vector<std::string> paths() const {
        std::vector<std::string> p;
        for (const auto& r : standIn_.requests()) p.push_back(text(r, "path"));
        return p;
    }

    // No request of any test ever carries a cookie.
    void TearDown() override {
        for (const auto& r : standIn_.requests())
            EXPECT_FALSE(header(r, "Cookie")) << text(r, "path");
    }

    TempDir certs_;
    StandIn standIn_;
    int bodies_ = 0;
    // Above 1: the fetcher's clock runs this many times as fast as the real one, and the
    // stand-in's gaps and handshakes are scaled down by as much.
    int clockSpeed_ = 1;
};

std::multiset<std::string> sorted(const std::vector<std::string>& v) {
    return {v.begin(), v.end()};
}

TEST_F(Exchange, OptionsModeSendsItsThreeBareRequestsAndKeepsEachDataArray) {
    for (const std::string coin : {"BTC", "ETH"}) {
        const auto p = optionsPaths(coin);
        serve({{p.tickers, {.body = ok(R"([{"instId":")" + coin + R"(-USD-1","last":"0.05"}])")}},
               {p.greeks, {.body = ok(R"([{"delta":"0.5"},{"delta":"-0.5"}])")}},
               {p.index, {.body = ok(R"([{"idxPx":"43000.1"}])")}}});
        const auto before = standIn_.requests().size();
        const Finished run = fetch({"--options", coin});
        EXPECT_EQ(run.out, R"({"greeks":[{"delta":"0.5"},{"delta":"-0.5"}],)"
                           R"("index":[{"idxPx":"43000.1"}],"tickers":[{"instId":")" +
                               coin + R"(-USD-1","last":"0.05"}]})");
        const auto all = standIn_.requests();
        ASSERT_EQ(all.size() - before, 3u);
        std::vector<std::string> sent;
        for (auto r = all.begin() + static_cast<long>(before); r != all.end(); ++r) {
            sent.push_back(text(*r, "path"));
            EXPECT_FALSE(header(*r, "User-Agent")) << "options requests carry no header of ours";
            EXPECT_NE(header(*r, "Accept-Encoding").value_or("").find("gzip"), std::string::npos);
        }
        EXPECT_EQ(sorted(sent), (std::multiset<std::string>{p.tickers, p.greeks, p.index}));
    }
}

TEST_F(Exchange, SwapModeSendsItsPlanWithTheUserAgent) {
    struct Case {
        std::string symbol, cursor, coin, after;
    };
    const Case cases[] = {
        {"BTCUSDT", "0", "BTC", ""},
        {"BTCUSDT", "-0", "BTC", ""},
        {"1000PEPEUSDT", "000", "1000PEPE", ""},
        {"USDTUSDT", "+0", "USDT", ""},
        {"BTCUSDT", "123", "BTC", "123"},
        {"ETHUSDT", "+007", "ETH", "7"},
        {"BTCUSDT", "18446744073709551615", "BTC", "18446744073709551615"},
    };
    for (const auto& c : cases) {
        const auto paths = swapPaths(c.coin, c.after);
        const std::string id = c.coin + "-USDT-SWAP";
        Routes routes;
        std::string expected = "{";
        for (const auto& [key, path] : paths) {
            routes[path] = {.body = ok("[" + record(id, R"("k":")" + key + R"(")") + "]")};
            expected += (expected.size() > 1 ? "," : "") + quote(key) + ":" +
                        record(id, R"("k":")" + key + R"(")");
        }
        serve(routes);
        const auto before = standIn_.requests().size();
        EXPECT_EQ(fetch({c.symbol, c.cursor}).out, expected + "}") << c.symbol << ' ' << c.cursor;
        const auto all = standIn_.requests();
        ASSERT_EQ(all.size() - before, paths.size());
        std::multiset<std::string> sent, want;
        for (const auto& [key, path] : paths) want.insert(path);
        for (auto r = all.begin() + static_cast<long>(before); r != all.end(); ++r) {
            sent.insert(text(*r, "path"));
            EXPECT_EQ(header(*r, "User-Agent"), "Zantor/2.4 (macOS)");
        }
        EXPECT_EQ(sent, want) << c.symbol << ' ' << c.cursor;
    }
}

TEST_F(Exchange, TransportScreening) {
    const std::string good = ok("[" + record(btcSwap) + "]");
    const std::string kept = "{\"liquidations\":" + record(btcSwap) + "}";
    struct Case {
        const char* name;
        Answer answer;
        bool keep;
    };
    const Case cases[] = {
        {"200", {.body = good}, true},
        {"200 chunked", {.body = good, .framing = "chunked"}, true},
        {"200 until close", {.body = good, .framing = "close"}, true},
        {"200 gzip", {.body = good, .gzip = true}, true},
        {"200 gzip chunked", {.body = good, .framing = "chunked", .gzip = true}, true},
        {"201", {.status = 201, .body = good}, false},
        {"203", {.status = 203, .body = good}, false},
        {"204", {.status = 204, .body = ""}, false},
        {"206", {.status = 206, .body = good}, false},
        {"304", {.status = 304, .body = ""}, false},
        {"404", {.status = 404, .body = good}, false},
        {"429", {.status = 429, .body = good}, false},
        {"500", {.status = 500, .body = good}, false},
        {"503", {.status = 503, .body = good}, false},
        {"200 empty body", {.body = ""}, false},
        {"200 cut short", {.body = good, .framing = "close", .declareLength = 500}, false},
        {"200 bad gzip", {.body = good, .headers = {{"Content-Encoding", "gzip"}}}, false},
        {"200 code 1", {.body = R"({"code":"1","data":[)" + record(btcSwap) + "]}"}, false},
        {"200 other instrument", {.body = ok("[" + record("ETH-USDT-SWAP") + "]")}, false},
        {"200 top-level array", {.body = "[" + good + "]"}, false},
        {"200 trailing byte", {.body = good + "x"}, false},
    };
    for (const auto& c : cases) {
        serve({{liquidationsAfter1, c.answer}});
        EXPECT_EQ(fetch({"BTCUSDT", "1"}).out, c.keep ? kept : "{}") << c.name;
    }
}

TEST_F(Exchange, AnswerScreeningPerKey) {
    serve({
        {btc.at("liquidations"),
         {.body = ok("[" + record("btc-usdt-swap", R"("n":0)") + "," + record(btcSwap, R"("n":1)") +
                     "," + record(btcSwap, R"("n":2)") + "]")}},
        {btc.at("open"), {.body = ok("[" + record("BTC-USDT-swap") + "]")}},
        {btc.at("rate"),
         {.body = ok(R"([{"instId":7},{"x":1},)" + record(btcSwap, R"("fundingRate":"0.0001")") +
                     "]")}},
        {btc.at("product"), {.body = ok("[" + record(btcSwap) + ",1]")}},
        {btc.at("mark"), {.body = ok("[]")}},
    });
    EXPECT_EQ(fetch({"BTCUSDT", "0"}).out,
              "{\"liquidations\":" + record(btcSwap, R"("n":1)") +
                  ",\"rate\":" + record(btcSwap, R"("fundingRate":"0.0001")") + "}");

    serve({{btcOptions.tickers, {.body = R"({"code":"1","data":[]})"}},
           {btcOptions.greeks, {.body = R"({"code":"0","data":{}})"}},
           {btcOptions.index, {.body = ok("[]")}}});
    EXPECT_EQ(fetch({"--options", "BTC"}).out, R"({"index":[]})");
}

TEST_F(Exchange, RedirectsAreNeverFollowed) {
    Listener elsewhere(true);
    const std::string other = "127.0.0.1:" + std::to_string(elsewhere.port());
    const std::string sameHost = standIn_.origin() + "api/v5/public/moved";
    const std::string body = ok("[" + record(btcSwap) + "]");
    serve({
        {btc.at("liquidations"),
         {.status = 302, .body = body, .headers = {{"Location", sameHost}}}},
        {btc.at("open"),
         {.status = 301, .body = body, .headers = {{"Location", "https://" + other + "/x"}}}},
        {btc.at("rate"),
         {.status = 307, .body = body, .headers = {{"Location", "http://" + other + "/x"}}}},
        {btc.at("product"),
         {.status = 308, .body = body, .headers = {{"Location", "/api/v5/public/moved"}}}},
        {btc.at("mark"),
         {.status = 303, .body = body, .headers = {{"Location", "https://" + other + "/"}}}},
        {"/api/v5/public/moved", {.body = body}},
    });
    EXPECT_EQ(fetch({"BTCUSDT", "0"}).out, "{}");
    std::multiset<std::string> want;
    for (const auto& [key, path] : btc) want.insert(path);
    EXPECT_EQ(sorted(paths()), want) << "nothing was sent to a redirect target";
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(Exchange, NothingIsKeptBetweenRequestsOrRuns) {
    // Every answer sets a cookie and allows caching; the fixture checks that no request carries
    // a cookie, and here the second run must go to the network again. Later connections are
    // slowed so that most requests are written after the first answer's cookie arrived.
    Routes routes;
    for (const auto& [key, path] : btc)
        routes[path] = {.body = ok("[" + record(btcSwap) + "]"),
                        .headers = {{"Set-Cookie", "other=1; Path=/api; Max-Age=999"},
                                    {"ETag", "\"abc\""},
                                    {"Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT"}}};
    serve(routes, 0, 0.3);
    const std::string first = fetch({"BTCUSDT", "0"}).out;
    EXPECT_EQ(fetch({"BTCUSDT", "0"}).out, first);
    EXPECT_EQ(paths().size(), 10u);
    for (const auto& r : standIn_.requests()) {
        EXPECT_FALSE(header(r, "If-None-Match"));
        EXPECT_FALSE(header(r, "If-Modified-Since"));
        EXPECT_FALSE(header(r, "Authorization"));
    }
}

// {"code":"0","data":[{"instId":"BTC-USDT-SWAP","pad":"xx…"}]} of exactly `size` bytes, and the
// record as it is written back.
std::pair<std::string, std::string> sized(std::size_t size, const std::string& instId) {
    const std::string head = R"({"code":"0","data":[{"instId":")" + instId + R"(","pad":")";
    const std::string tail = "\"}]}";
    const std::string pad(size - head.size() - tail.size(), 'x');
    return {head + pad + tail, R"({"instId":")" + instId + R"(","pad":")" + pad + "\"}"};
}

TEST_F(Exchange, SwapBodiesMustBeUnderOneMillionDecodedBytes) {
    const auto [under, underRecord] = sized(999'999, btcSwap);
    const auto [at, atRecord] = sized(1'000'000, btcSwap);
    serve({{btc.at("liquidations"), {.body = under}},
           {btc.at("open"), {.body = at}},
           {btc.at("rate"), {.body = at, .framing = "chunked", .chunks = 7}},
           {btc.at("product"), {.body = under, .framing = "chunked", .gzip = true}},
           {btc.at("mark"), {.body = at, .gzip = true}}});
    EXPECT_EQ(fetch({"BTCUSDT", "0"}).out,
              "{\"liquidations\":" + underRecord + ",\"product\":" + underRecord + "}");
    serve({{btc.at("liquidations"), {.body = at, .framing = "close"}},
           {btc.at("open"), {.body = under, .framing = "close"}},
           {btc.at("rate"), {.body = under, .framing = "chunked", .chunks = 7}},
           {btc.at("product"), {.body = at, .framing = "chunked", .gzip = true}},
           {btc.at("mark"), {.body = under, .gzip = true}}});
    EXPECT_EQ(fetch({"BTCUSDT", "0"}).out, "{\"mark\":" + underRecord + ",\"open\":" + underRecord +
                                               ",\"rate\":" + underRecord + "}");
}

TEST_F(Exchange, OptionsBodiesMustBeUnderFiveMillionDecodedBytes) {
    const auto [under, underRecord] = sized(4'999'999, "BTC-USD-1");
    const auto [at, atRecord] = sized(5'000'000, "BTC-USD-1");
    serve({{btcOptions.tickers, {.body = under}},
           {btcOptions.greeks, {.body = at}},
           {btcOptions.index, {.body = at, .framing = "chunked", .chunks = 5}}});
    EXPECT_EQ(fetch({"--options", "BTC"}).out, "{\"tickers\":[" + underRecord + "]}");
    serve({{btcOptions.tickers, {.body = at, .gzip = true}},
           {btcOptions.greeks, {.body = under, .gzip = true}},
           {btcOptions.index, {.body = under, .framing = "chunked", .chunks = 5}}});
    EXPECT_EQ(fetch({"--options", "BTC"}).out,
              "{\"greeks\":[" + underRecord + "],\"index\":[" + underRecord + "]}");
}

TEST_F(Exchange, OversizeAnswersEndWithoutWaitingForTheRest) {
    // Both answers then hold the connection open: only refusing at the declared length or at the
    // limit ends them before swap mode's 60-second idle limit would.
    const auto [at, atRecord] = sized(1'000'000, btcSwap);
    const std::string good = ok("[" + record(btcSwap) + "]");
    serve({{btc.at("liquidations"), {.body = "", .stall = true, .declareLength = 1'000'000}},
           {btc.at("open"), {.body = at, .framing = "chunked", .stall = true}},
           {btc.at("rate"), {.body = good}},
           {btc.at("product"), {.body = good}},
           {btc.at("mark"), {.body = good, .stall = true, .declareLength = 999'999'999'999}}});
    const Finished run = fetch({"BTCUSDT", "0"});
    EXPECT_EQ(run.out, "{\"product\":" + record(btcSwap) + ",\"rate\":" + record(btcSwap) + "}");
    EXPECT_LT(run.seconds, 30.0);
}

TEST_F(Exchange, OptionsRequestFailsAfterSixSilentSeconds) {
    Listener silent(false);  // connections complete in the backlog; TLS never answers
    const Finished run =
        fetch({"--options", "BTC"}, "https://127.0.0.1:" + std::to_string(silent.port()) + "/");
    EXPECT_EQ(run.out, "{}");
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_GE(run.seconds, 5.5);
    EXPECT_LT(run.seconds, 20.0);
}

TEST_F(Exchange, IdleLimitRestartsWhenDataArrives) {
    // On a clock five times as fast: the tickers body arrives in five pieces 1.6 s apart (6.4 s
    // in all, never 6 s silent); the greeks answer stops after its headers.
    clockSpeed_ = 5;
    const std::string trickle = ok(R"([{"instId":"BTC-USD-1"}])");
    serve({{btcOptions.tickers,
            {.body = trickle, .framing = "chunked", .chunks = 5, .chunkGap = 1.6 / 5}},
           {btcOptions.greeks, {.body = "", .framing = "chunked", .stall = true}},
           {btcOptions.index, {.body = ok("[]")}}});
    const Finished run = fetch({"--options", "BTC"});
    EXPECT_EQ(run.out, R"({"index":[],"tickers":[{"instId":"BTC-USD-1"}]})");
    EXPECT_GE(run.seconds, 6.0 / 5) << "the run outlasted one idle limit";
}

TEST_F(Exchange, SwapRequestsOutwaitSixSilentSeconds) {
    serve({{liquidationsAfter1, {.body = ok("[" + record(btcSwap) + "]"), .delay = 7}}});
    const Finished run = fetch({"BTCUSDT", "1"});
    EXPECT_EQ(run.out, "{\"liquidations\":" + record(btcSwap) + "}");
    EXPECT_GE(run.seconds, 7.0);
}

TEST_F(Exchange, EveryRequestIsInFlightAtOnce) {
    // The stand-in holds every answer until all requests of the plan have arrived.
    Routes routes;
    for (const auto& [key, path] : btc) routes[path] = {.body = ok("[" + record(btcSwap) + "]")};
    serve(routes, 5);
    const std::string r = record(btcSwap);
    EXPECT_EQ(fetch({"BTCUSDT", "0"}).out, "{\"liquidations\":" + r + ",\"mark\":" + r +
                                               ",\"open\":" + r + ",\"product\":" + r +
                                               ",\"rate\":" + r + "}");
    long long peak = 0;
    for (const auto& q : standIn_.requests()) peak = std::max(peak, number(q, "inflight"));
    EXPECT_EQ(peak, 5);

    serve({{btcOptions.tickers, {.body = ok("[]")}},
           {btcOptions.greeks, {.body = ok("[]")}},
           {btcOptions.index, {.body = ok("[]")}}},
          8);  // 5 arrivals so far: the barrier opens with this run's three
    EXPECT_EQ(fetch({"--options", "BTC"}).out, R"({"greeks":[],"index":[],"tickers":[]})");
    const auto all = standIn_.requests();
    peak = 0;
    for (std::size_t i = 5; i < all.size(); ++i) peak = std::max(peak, number(all[i], "inflight"));
    EXPECT_EQ(peak, 3);
}

TEST(Tls, ServerCertificatesAreVerifiedWithNoException) {
    // The same checks whether the trusted CA comes as a file or from a hashed folder, where only
    // the certificates a chain names are read.
    TempDir certs;
    makeCertificates(certs);
    for (const std::string& trust : {certs.file("ca.pem"), certs.file("trusted")}) {
        for (const std::string name : {"rogue", "wrongname", "expired", "server"}) {
            StandIn standIn(certs, name);
            standIn.script(
                R"({"routes":{"/api/v5/market/index-tickers?instId=BTC-USD":{"body":"{\"code\":\"0\",\"data\":[]}"}}})");
            const Finished run =
                runProcess({MERVANE_TEST_DRIVER, standIn.origin(), trust, "--options", "BTC"}, {},
                           {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"});
            EXPECT_EQ(run.status, 0);
            if (name == "server") {
                EXPECT_EQ(run.out, R"({"index":[]})") << trust;
                continue;
            }
            EXPECT_EQ(run.out, "{}") << name << " " << trust;
            EXPECT_TRUE(standIn.requests().empty()) << name << ": no request got through";
        }
    }
}

TEST_F(Exchange, NoRequestForATextThatIsNotAValidUrl) {
    Listener target(false);
    const std::string hostPort = "127.0.0.1:" + std::to_string(target.port());
    for (const std::string& origin :
         {"http://" + hostPort + "/", "ftp://" + hostPort + "/", "https://" + hostPort + "/%zz/",
          "https://" + hostPort + "/%4/", "https://" + hostPort + "/a b/",
          "https:///" + hostPort + "/", "https://" + hostPort + ":99999/",
          "HTTPS//" + hostPort + "/"}) {
        EXPECT_EQ(fetch({"--options", "BTC"}, origin).out, "{}") << origin;
        EXPECT_EQ(fetch({"BTCUSDT", "0"}, origin).out, "{}") << origin;
        EXPECT_EQ(target.connections(), 0) << origin;
    }
}

TEST_F(Exchange, FinalUrlIsComparedAsAUrlNotAsText) {
    // The scheme is case-insensitive: libcurl reports the final URL in its normal form.
    serve({{btcOptions.tickers, {.body = ok("[]")}},
           {btcOptions.greeks, {.body = ok("[]")}},
           {btcOptions.index, {.body = ok("[]")}}});
    const std::string origin = "HTTPS://127.0.0.1:" + std::to_string(standIn_.port()) + "/";
    EXPECT_EQ(fetch({"--options", "BTC"}, origin).out, R"({"greeks":[],"index":[],"tickers":[]})");
}

TEST_F(Exchange, DocumentBytesAreCompactWithEscapedSolidusAndRawUtf8) {
    serve({{btcOptions.tickers,
            {.body = ok(R"([{"url":"https:\/\/x.example/a/b","name":"期权 \u00e9\ud83d\ude00",)"
                        R"("ctl":"a\u0001\tb\"\\","px":1.50,"big":123456789012345678901234567890,)"
                        R"("e":-2.5E-3,"t":true,"f":false,"n":null,"arr":[ 1 , [ ] , { } ]}])")}},
           {btcOptions.greeks, {.body = ok("[]")}},
           {btcOptions.index, {.status = 404, .body = ok("[]")}}});
    const Finished run = fetch({"--options", "BTC"});
    EXPECT_EQ(run.out, R"({"greeks":[],"tickers":[{"url":"https:\/\/x.example\/a\/b",)"
                       "\"name\":\"\xe6\x9c\x9f\xe6\x9d\x83 \xc3\xa9\xf0\x9f\x98\x80\","
                       R"("ctl":"a\u0001\tb\"\\","px":1.50,"big":123456789012345678901234567890,)"
                       R"("e":-2.5E-3,"t":true,"f":false,"n":null,"arr":[1,[],{}]}]})");
    EXPECT_EQ(run.out.find('\n'), std::string::npos);
}

TEST_F(Exchange, EveryRequestFailingGivesTwoBytes) {
    serve({});  // 404 everywhere
    EXPECT_EQ(fetch({"BTCUSDT", "0"}).out, "{}");
    EXPECT_EQ(fetch({"--options", "ETH"}).out, "{}");
    EXPECT_EQ(paths().size(), 8u);
}

TEST_F(Exchange, SlowHandshakesOverHttp11KeepEveryKey) {
    // On a clock five times as fast: every TLS handshake takes 4 s and the stand-in speaks
    // HTTP/1.1 only, so no request can share another's connection: none may spend its idle time
    // waiting for one, and all handshakes run side by side: every connection of a run is open
    // before the first request arrives.
    clockSpeed_ = 5;
    const double handshake = 4.0 / 5;
    const std::string r = record(btcSwap);
    serve({{btcOptions.tickers, {.body = ok("[]")}},
           {btcOptions.greeks, {.body = ok("[]")}},
           {btcOptions.index, {.body = ok("[]")}}},
          0, 0, handshake);
    const Finished options = fetch({"--options", "BTC"});
    EXPECT_EQ(options.out, R"({"greeks":[],"index":[],"tickers":[]})");
    const auto first = standIn_.requests();
    ASSERT_EQ(first.size(), 3u);
    for (const auto& q : first) EXPECT_EQ(number(q, "accepted"), 3) << text(q, "path");

    Routes routes;
    for (const auto& [key, path] : btc) routes[path] = {.body = ok("[" + r + "]")};
    serve(routes, 0, 0, handshake);
    const Finished swap = fetch({"BTCUSDT", "0"});
    EXPECT_EQ(swap.out, "{\"liquidations\":" + r + ",\"mark\":" + r + ",\"open\":" + r +
                            ",\"product\":" + r + ",\"rate\":" + r + "}");
    const auto all = standIn_.requests();
    ASSERT_EQ(all.size(), 8u);
    std::set<long long> connections;
    for (const auto& q : all) connections.insert(number(q, "conn"));
    EXPECT_EQ(connections.size(), 8u) << "one connection per request";
    for (std::size_t i = 3; i < all.size(); ++i)
        EXPECT_EQ(number(all[i], "accepted"), 8) << text(all[i], "path");
}

TEST_F(Exchange, SecretLogVariablesWriteNothing) {
    // libcurl would append each TLS session's secrets to the file this names.
    TempDir dir;
    const std::map<std::string, std::string> env{{"SSLKEYLOGFILE", dir.file("keys")}};
    serve({{btcOptions.tickers, {.body = ok("[]")}},
           {btcOptions.greeks, {.body = ok("[]")}},
           {btcOptions.index, {.body = ok("[]")}}});
    EXPECT_EQ(fetch({"--options", "BTC"}, "", env).out, R"({"greeks":[],"index":[],"tickers":[]})");
    EXPECT_EQ(fetch({"--options", "SOL"}, "", env).out, "");
    EXPECT_EQ(fetch({"BTCUSDT", "0"}, "", env).out, "{}");
    EXPECT_EQ(::access(dir.file("keys").c_str(), F_OK), -1) << "the secrets were written";
}

// A run of the test driver against an HTTP/2-only stand-in.
Finished fetchOverHttp2(const TempDir& certs, const StandIn& standIn,
                        const std::vector<std::string>& args) {
    std::vector<std::string> argv{MERVANE_TEST_DRIVER, standIn.origin(), certs.file("ca.pem")};
    argv.insert(argv.end(), args.begin(), args.end());
    Finished run = runProcess(argv, {}, {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    return run;
}

TEST(Http2, AWholeRunSharesOneConnection) {
    TempDir certs;
    makeCertificates(certs);
    StandIn standIn(certs, "server", Protocol::http2);
    const std::string r = record(btcSwap);
    standIn.script("{\"mode\":\"answer\",\"body\":" + quote(ok("[" + r + "]")) + "}");
    EXPECT_EQ(fetchOverHttp2(certs, standIn, {"BTCUSDT", "0"}).out,
              "{\"liquidations\":" + r + ",\"mark\":" + r + ",\"open\":" + r + ",\"product\":" + r +
                  ",\"rate\":" + r + "}");
    const auto requests = standIn.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& q : requests) EXPECT_EQ(number(q, "conn"), 1) << text(q, "path");
}

TEST(Http2, ARequestIsNeverSentTwice) {
    // A refused stream, a GOAWAY that covers no stream, or a connection closed under the
    // requests: libcurl would send each affected request again, on this or a new connection.
    for (const std::string mode : {"refuse", "goaway", "close"}) {
        TempDir certs;
        makeCertificates(certs);
        StandIn standIn(certs, "server", Protocol::http2);
        standIn.script("{\"mode\":" + quote(mode) + ",\"body\":" + quote(ok("[]")) + "}");
        EXPECT_EQ(fetchOverHttp2(certs, standIn, {"--options", "BTC"}).out, "{}") << mode;
        std::map<std::string, int> sends;
        for (const auto& q : standIn.requests()) ++sends[text(q, "path")];
        EXPECT_FALSE(sends.empty()) << mode;
        for (const auto& [path, n] : sends) EXPECT_EQ(n, 1) << mode << " " << path;
    }
}

}  // namespace
