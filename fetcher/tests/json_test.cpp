// The strict reader, the compact writer and answer screening, on bytes.
#include <gtest/gtest.h>

#include "document.h"
#include "screen.h"

namespace mervane {
namespace {

// Reads and writes back; nullopt when the reader refuses the text.
std::optional<std::string> roundTrip(std::string text) {
    const auto value = readJson(text);
    if (!value) return std::nullopt;
    std::string out;
    writeJson(*value, out);
    return out;
}

TEST(Reader, RefusesWhatIsNotStrictJson) {
    const std::string cases[] = {
        "",
        " ",
        "{",
        "[",
        "{}}",
        "{} x",
        "{}{}",
        "[] []",
        "[1,]",
        "[,1]",
        "[1 2]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "{'a':1}",
        "{\"a\":1 \"b\":2}",
        "[01]",
        "[-01]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[1e+]",
        "[+1]",
        "[-]",
        "[0x10]",
        "[1.5e3.2]",
        "[NaN]",
        "[Infinity]",
        "[-Infinity]",
        "[tru]",
        "[truex]",
        "[nul]",
        "[nulll]",
        "[False]",
        "[\"a]",
        "[\"\\x41\"]",
        "[\"\\u12\"]",
        "[\"\\ud800\"]",         // lone high surrogate
        "[\"\\udc00\"]",         // lone low surrogate
        "[\"\\ud800\\u0041\"]",  // high surrogate followed by no low one
        "{\"\\ud800\":1}",       // the same in member names
        "{\"\\x\":1}",
        "{\"a\tb\":1}",
        "{\"\xff\":1}",
        "[\"a\tb\"]",  // raw control character in a string
        "[\"a\nb\"]",
        std::string("[\"a\0b\"]", 7),
        std::string("{}\0", 3),
        std::string("[1]\0", 4),
        std::string("\0[1]", 4),
        "[\"\xff\"]",          // invalid UTF-8
        "[\"\xc3\"]",          // truncated sequence
        "[\"\xed\xa0\x80\"]",  // an encoded surrogate
        "[\"\xc0\xaf\"]",      // overlong
        "\xef\xbb\xbf{}",      // byte order mark
        "1",                   // top level must be an object or an array
        "\"text\"",
        "null",
        "true",
        "[1]]",
        "[[1]",
        "{\"a\":[}",
        "/* c */ {}",
        "{} // c",
    };
    for (const auto& text : cases) EXPECT_FALSE(roundTrip(text)) << '"' << text << '"';
}

TEST(Reader, KeepsEveryValueAndNumbersAsWritten) {
    const std::pair<std::string, std::string> cases[] = {
        {"{}", "{}"},
        {"[]", "[]"},
        {" \t\r\n{ \"a\" : [ 1 , 2 ] } \n", "{\"a\":[1,2]}"},
        {"[1.50,-0,0,-0.0,1e400,1E+2,2e-7,-12.340E-05]",
         "[1.50,-0,0,-0.0,1e400,1E+2,2e-7,-12.340E-05]"},
        {"[123456789012345678901234567890,-99999999999999999999999]",
         "[123456789012345678901234567890,-99999999999999999999999]"},
        {"[true,false,null,\"\"]", "[true,false,null,\"\"]"},
        {"{\"a\":{\"b\":{\"c\":[[],{}]}}}", "{\"a\":{\"b\":{\"c\":[[],{}]}}}"},
        {"[\"\\ud83d\\ude00\"]", "[\"\xf0\x9f\x98\x80\"]"},  // a surrogate pair becomes UTF-8
        {"[\"\\u00e9\"]", "[\"\xc3\xa9\"]"},
        {"[\"\\u0000\"]", "[\"\\u0000\"]"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(roundTrip(in), out) << in;
}

TEST(Reader, RepeatedMemberNameKeepsItsLastValue) {
    EXPECT_EQ(roundTrip("{\"a\":1,\"b\":2,\"a\":3}"), "{\"b\":2,\"a\":3}");
    EXPECT_EQ(roundTrip("{\"a\":1,\"a\":{\"a\":0,\"a\":[]},\"a\":2,\"a\":{\"a\":5}}"),
              "{\"a\":{\"a\":5}}");
    // The same rule in an object with enough members to be checked by sorting.
    std::string big = "{";
    std::string expected = "{";
    for (int i = 0; i < 40; ++i) {
        big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        if (i != 7) expected += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    expected += "\"k7\":\"last\"}";
    big += "\"k7\":\"last\"}";
    EXPECT_EQ(roundTrip(big), expected);
}

TEST(Reader, CapsNestingDepth) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_TRUE(roundTrip(nested(maxDepth)));
    EXPECT_FALSE(roundTrip(nested(maxDepth + 1)));
    EXPECT_FALSE(roundTrip(nested(100000)));
    EXPECT_FALSE(roundTrip(std::string(100000, '[')));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_FALSE(roundTrip(objects + "1" + std::string(100000, '}')));
}

TEST(Number, Grammar) {
    for (const char* ok : {"0", "-0", "1", "-1", "10", "1.0", "0.5", "1e5", "1E5", "1e+5", "1e-5",
                           "-1.25e-10", "123456789012345678901234567890"})
        EXPECT_TRUE(isJsonNumber(ok)) << ok;
    for (const char* bad : {"", "-", "+1", "01", "-01", "1.", ".1", "1e", "1e+", "1.e5", "0x1",
                            "1 ", " 1", "1a", "--1", "1..2", "Infinity", "NaN"})
        EXPECT_FALSE(isJsonNumber(bad)) << bad;
}

TEST(Writer, EscapesAsJsonRequiresAndSolidusToo) {
    static constexpr char raw[] = "a/b\"c\\d\b\f\n\r\t\x01\x1f\x7f \xe6\xb8\xac\xe2\x80\xa8\0z";
    std::string out;
    writeJson(Value::string(std::string_view(raw, sizeof raw - 1)), out);
    EXPECT_EQ(out, std::string("\"a\\/b\\\"c\\\\d\\b\\f\\n\\r\\t\\u0001\\u001f\x7f "
                               "\xe6\xb8\xac\xe2\x80\xa8\\u0000z\""));
}

TEST(Writer, DocumentIsOneCompactObject) {
    EXPECT_EQ(writeDocument({}), "{}");
    ResultMap map;
    std::string a = "[{\"u\":\"https://x/y\",\"n\":1.50}]";
    std::string b = "{\"名\":\"値\"}";
    map.emplace("tickers", *readJson(a));
    map.emplace("in/dex", *readJson(b));
    EXPECT_EQ(
        writeDocument(map),
        "{\"in\\/dex\":{\"名\":\"値\"},\"tickers\":[{\"u\":\"https:\\/\\/x\\/y\",\"n\":1.50}]}");
}

struct ScreenCase {
    const char* name;
    std::string body;
    std::optional<std::string> options;  // what options mode keeps, written back
    std::optional<std::string> swap;     // what swap mode keeps for BTC-USDT-SWAP
};

TEST(Screen, AnswerTable) {
    const ScreenCase cases[] = {
        {"empty data", R"({"code":"0","data":[]})", "[]", std::nullopt},
        {"objects", R"({"code":"0","msg":"","data":[{"instId":"BTC-USDT-SWAP","x":"1"}]})",
         R"([{"instId":"BTC-USDT-SWAP","x":"1"}])", R"({"instId":"BTC-USDT-SWAP","x":"1"})"},
        {"code number 0", R"({"code":0,"data":[]})", std::nullopt, std::nullopt},
        {"code other text", R"({"code":"1","data":[{"instId":"BTC-USDT-SWAP"}]})", std::nullopt,
         std::nullopt},
        {"code \"00\"", R"({"code":"00","data":[]})", std::nullopt, std::nullopt},
        {"code missing", R"({"data":[]})", std::nullopt, std::nullopt},
        {"code null", R"({"code":null,"data":[]})", std::nullopt, std::nullopt},
        {"data missing", R"({"code":"0"})", std::nullopt, std::nullopt},
        {"data object", R"({"code":"0","data":{"instId":"BTC-USDT-SWAP"}})", std::nullopt,
         std::nullopt},
        {"data string", R"({"code":"0","data":"x"})", std::nullopt, std::nullopt},
        {"data with a number", R"({"code":"0","data":[{"instId":"BTC-USDT-SWAP"},1]})",
         std::nullopt, std::nullopt},
        {"data with null", R"({"code":"0","data":[{},null]})", std::nullopt, std::nullopt},
        {"data with array", R"({"code":"0","data":[{},[]]})", std::nullopt, std::nullopt},
        {"data with string", R"({"code":"0","data":["a",{}]})", std::nullopt, std::nullopt},
        {"top-level array", R"([{"code":"0","data":[]}])", std::nullopt, std::nullopt},
        {"empty body", "", std::nullopt, std::nullopt},
        {"not JSON", "<html></html>", std::nullopt, std::nullopt},
        {"trailing bytes", R"({"code":"0","data":[]}x)", std::nullopt, std::nullopt},
        {"bad number deep inside", R"({"code":"0","data":[{"a":[01]}]})", std::nullopt,
         std::nullopt},
        {"first exact match wins",
         R"({"code":"0","data":[{"instId":"btc-usdt-swap","n":0},{"instId":7},{"n":1},)"
         R"({"instId":"BTC-USDT-SWAP","n":2,"k":"a/b"},{"instId":"BTC-USDT-SWAP","n":3}]})",
         R"([{"instId":"btc-usdt-swap","n":0},{"instId":7},{"n":1},)"
         R"({"instId":"BTC-USDT-SWAP","n":2,"k":"a\/b"},{"instId":"BTC-USDT-SWAP","n":3}])",
         R"({"instId":"BTC-USDT-SWAP","n":2,"k":"a\/b"})"},
        {"only other instruments", R"({"code":"0","data":[{"instId":"ETH-USDT-SWAP"}]})",
         R"([{"instId":"ETH-USDT-SWAP"}])", std::nullopt},
        {"instId with a space", R"({"code":"0","data":[{"instId":"BTC-USDT-SWAP "}]})",
         R"([{"instId":"BTC-USDT-SWAP "}])", std::nullopt},
        // The last of a repeated name decides, for lookups as for output.
        {"repeated code, last is \"0\"", R"({"code":"1","data":[],"code":"0"})", "[]",
         std::nullopt},
        {"repeated code, last is \"1\"", R"({"code":"0","data":[],"code":"1"})", std::nullopt,
         std::nullopt},
        {"repeated instId", R"({"code":"0","data":[{"instId":"BTC-USDT-SWAP","instId":"X"}]})",
         R"([{"instId":"X"}])", std::nullopt},
        {"repeated data", R"({"code":"0","data":{},"data":[{"a":1}]})", R"([{"a":1}])",
         std::nullopt},
    };
    const auto text = [](const std::optional<Value>& v) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        std::string out;
        writeJson(*v, out);
        return out;
    };
    for (const auto& c : cases) {
        std::string body = c.body;
        EXPECT_EQ(text(screenOptions(body)), c.options) << "options: " << c.name;
        body = c.body;
        EXPECT_EQ(text(screenSwap(body, "BTC-USDT-SWAP")), c.swap) << "swap: " << c.name;
    }
}

}  // namespace
}  // namespace mervane
