// The export message's body checks: names, body shapes, base64 forms and the length limit.
#include <gtest/gtest.h>

#include <string>

#include "export.h"

namespace tarvo {
namespace {

MessageBody object(std::vector<std::pair<std::string, std::optional<std::string>>> members) {
    MessageBody body;
    body.kind = MessageBody::Kind::object;
    body.members = std::move(members);
    return body;
}

TEST(ExportName, TheSpelledOutNamesOnly) {
    for (const char* name : {"BINANCE_BTCUSDT_15m_1700000000.png", "OKX_ETH_1M_3.csv",
                             "EQUITY_600519_1d_20240101.xlsx", "OKX_BTCUSDT_1h_1700000000.png",
                             "OKX_A_1s_0.csv", "OKX_1_22w_1.png"}) {
        EXPECT_TRUE(isExportName(name)) << name;
    }
    for (const char* name : {
             "okx_BTC_1h_1.png",       // small-letter source
             "OKX_BTC-USDT_1h_1.png",  // hyphen in the symbol
             "OKX_BTC_1H_1.png",       // unit H
             "OKX_BTC_h_1.png",        // no interval number
             "OKX_BTC_1h_1.PNG",       // capital extension
             "OKX_BTC_1h_1.jpg",       //
             "OKX_BTC_1h_1.png.txt",   //
             "../OKX_BTC_1h_1.png",    // a folder part
             "dir/OKX_BTC_1h_1.png",   //
             "OKX_BTC_1h_1.png/x",     //
             "OKX_btc_1h_1.png",       // small letters in the symbol
             "OKX__1h_1.png",          // no symbol
             "OKX_BTC_1h_.png",        // no number
             "OKX_BTC_1h_1png",        // no dot
             "OKX_BTC_1hh_1.png",      // two units
             "OKX_BTC_1h_1.",          // no extension
             "OKX_BTC_1h_1.xls",       //
             "OKX_BTC_1h_1.png\n",     // a line break after the name
             " OKX_BTC_1h_1.png",      //
             "COINBASE_BTC_1h_1.png",  //
             "OKXX_BTC_1h_1.png",      //
             "OKX_BTC_1h_1x.png",      //
             "",                       //
         }) {
        EXPECT_FALSE(isExportName(name)) << name;
    }
    EXPECT_FALSE(isExportName(std::string_view("OKX_BTC_1h_1.png\0", 17)));
}

TEST(ExportBody, AMapOfTextsWithNameAndData) {
    struct Case {
        const char* what;
        MessageBody body;
        bool accepted;
    };
    MessageBody text;
    text.kind = MessageBody::Kind::text;
    text.text = "OKX_BTC_1h_1.png";
    MessageBody other;  // a number, an array, null: anything the adapter calls other
    const Case cases[] = {
        {"plain", object({{"name", "OKX_BTC_1h_1.png"}, {"data", "aGk="}}), true},
        {"extra text key", object({{"data", "aGk="}, {"note", "x"}, {"name", "OKX_BTC_1h_1.png"}}),
         true},
        {"a text", text, false},
        {"a number or array", other, false},
        {"non-text value",
         object({{"name", "OKX_BTC_1h_1.png"}, {"data", "aGk="}, {"size", std::nullopt}}), false},
        {"name not text", object({{"name", std::nullopt}, {"data", "aGk="}}), false},
        {"no name", object({{"data", "aGk="}}), false},
        {"bad name", object({{"name", "x.png"}, {"data", "aGk="}}), false},
        {"no data", object({{"name", "OKX_BTC_1h_1.png"}}), false},
        {"bad data", object({{"name", "OKX_BTC_1h_1.png"}, {"data", "aGk"}}), false},
        {"empty object", object({}), false},
    };
    for (const auto& c : cases) {
        const auto file = checkExportBody(c.body);
        EXPECT_EQ(file.has_value(), c.accepted) << c.what;
        if (file) {
            EXPECT_EQ(file->name, "OKX_BTC_1h_1.png");
            EXPECT_EQ(file->bytes, (std::vector<unsigned char>{'h', 'i'}));
        }
    }
}

TEST(ExportBody, EmptyDataIsAnEmptyFile) {
    const auto file = checkExportBody(object({{"name", "OKX_BTC_1h_1.csv"}, {"data", ""}}));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->bytes.empty());
}

TEST(Base64, StrictStandardFormOnly) {
    using Bytes = std::vector<unsigned char>;
    struct Case {
        std::string text;
        std::optional<Bytes> bytes;
    };
    const Case cases[] = {
        {"", Bytes{}},
        {"aGk=", Bytes{'h', 'i'}},
        {"aA==", Bytes{'h'}},
        {"aGlo", Bytes{'h', 'i', 'h'}},
        {"+/+/", Bytes{0xfb, 0xff, 0xbf}},
        {"AAAA", Bytes{0, 0, 0}},
        {"aGk", std::nullopt},     // no padding
        {"aA", std::nullopt},      //
        {"aGk=\n", std::nullopt},  // line break
        {"aG\nk=", std::nullopt},  //
        {"aGlo\r\naGlo", std::nullopt},
        {"aG k", std::nullopt},  // blank
        {"data:image/png;base64,aGk=", std::nullopt},
        {"aGk*", std::nullopt},      // bad character
        {"aG-_", std::nullopt},      // the URL alphabet
        {"a=k=", std::nullopt},      // padding inside
        {"aGk=aGk=", std::nullopt},  //
        {"a===", std::nullopt},      //
        {"====", std::nullopt},      //
        {"=aGk", std::nullopt},      //
        {std::string("aG\0=", 4), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, RoundTripsEveryByte) {
    std::vector<unsigned char> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    // All 256 byte values: the standard encoder's text, kept here as the reference.
    const std::string encoded =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQk"
        "NERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWG"
        "h4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIyc"
        "rLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
    EXPECT_EQ(decodeBase64(encoded), all);
}

TEST(ExportBody, LengthLimitIsTestedBeforeDecoding) {
    // Exactly the limit: refused even though every character is valid base64.
    const std::string atLimit(exportDataLimit, 'A');
    EXPECT_TRUE(decodeBase64(atLimit));  // it would decode
    EXPECT_FALSE(checkExportBody(object({{"name", "OKX_BTC_1h_1.png"}, {"data", atLimit}})));

    // The longest text that decodes: 39,999,996 characters, 29,999,997 bytes.
    std::string longest(39'999'996, 'A');
    longest[longest.size() - 4] = '/';
    const auto file = checkExportBody(object({{"name", "OKX_BTC_1h_1.png"}, {"data", longest}}));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes.size(), 29'999'997u);
    EXPECT_EQ(file->bytes[29'999'997 - 3], 0xfc);  // "/AAA" → fc 00 00

    // One short of the limit is not a multiple of four: refused by the decoding.
    EXPECT_FALSE(checkExportBody(
        object({{"name", "OKX_BTC_1h_1.png"}, {"data", std::string(exportDataLimit - 1, 'A')}})));
}

}  // namespace
}  // namespace tarvo
