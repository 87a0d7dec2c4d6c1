// The two ways a kept value reaches the document: a slice of the body as received, or the full
// reader and writer. Both give the same bytes for every body; the table also says which bodies
// may take the slice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "answer.h"
#include "compact_screen.h"
#include "document.h"
#include "screen.h"

namespace mervane {
namespace {

// The instrument of every swap-mode check below. A body without an element of this instId keeps
// nothing in swap mode.
constexpr std::string_view btc = "BTC-USDT-SWAP";

// The reference result: parse the whole body, apply the rules, write the kept value out again. The
// slice path is judged against these bytes.
std::optional<std::string> fullPath(const std::string& body, bool swap) {
    // The screens take a body they may change, and the callers go on to use theirs, so the reader
    // gets a copy.
    std::string copy = body;
    const auto value = swap ? screenSwap(copy, btc) : screenOptions(copy);
    if (!value) return std::nullopt;
    std::string out;
    writeJson(*value, out);
    return out;
}

std::string repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// Arrays inside one another, the innermost empty: a depth of 3 gives "[[[]]]". The object, the
// "data" array and its element already take three levels, so 509 more reach 512 and 510 reach 513.
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// The compact screen of a body scanned while it arrives, `step` bytes at a time.
std::optional<Slice> arriving(const std::string& body, std::optional<std::string_view> instrument,
                              bool wide, std::size_t step) {
    // One scan object sees the whole body, so what it learnt from earlier pieces has to carry over
    // to the later ones.
    CompactScan scan(wide);
    std::string grown;
    while (grown.size() < body.size()) {
        // The size so far is also the next position to copy from, and append stops at the end of
        // the body, so the last piece may be shorter. The scan is given the whole text each time,
        // which may have moved in memory as it grew.
        grown.append(body, grown.size(), step);
        scan.grew(grown);
    }
    // An empty body never enters the loop; finish alone has to refuse it.
    const auto shape = scan.finish(grown);
    if (!shape) return std::nullopt;
    const auto slice = keptSlice(*shape, instrument);
    // A slice of `grown`, which holds the same bytes as `body`.
    return slice;
}

// Two refusals count as equal. Otherwise both position and length must agree, so a slice with the
// same bytes taken from another element would still differ.
bool sameSlice(const std::optional<Slice>& a, const std::optional<Slice>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->offset == b->offset && a->length == b->length));
}

// One body with what is expected of it. No text in the last field means that options mode refuses
// the body, while a false flag with a text means that it is kept but has to be rewritten.
struct PathCase {
    const char* name;
    std::string body;
    bool slice;  // whether the body may go out as received (in the modes that keep something)
    std::optional<std::string> options;  // what options mode keeps
};

// Each body goes through the full reader, the keep functions, the compact screen and the scan of
// arriving pieces. The table fixes the full reader's result in options mode, and that result then
// serves as the measure for the others.
TEST(Kept, BothPathsGiveTheSameBytes) {
    const std::string element = R"({"instId":"BTC-USDT-SWAP","last":"0.3238","ts":"1"})";
    const PathCase cases[] = {
        {"compact answer", R"({"code":"0","msg":"","data":[)" + element + "]}", true,
         "[" + element + "]"},
        {"data before code", R"({"data":[)" + element + R"(],"code":"0"})", true,
         "[" + element + "]"},
        {"numbers and literals as written",
         R"({"code":"0","data":[{"a":-0.50e+003,"b":123456789012345678901234567890,"c":[true,false,null],"d":{}}]})",
         true,
         R"([{"a":-0.50e+003,"b":123456789012345678901234567890,"c":[true,false,null],"d":{}}])"},
        {"raw UTF-8 and spaces inside strings",
         "{\"code\":\"0\",\"data\":[{\"n\":\"\xe6\x9c\x9f\xe6\x9d\x83 a b\"}]}", true,
         "[{\"n\":\"\xe6\x9c\x9f\xe6\x9d\x83 a b\"}]"},
        {"characters of two to four bytes across blocks",
         "{\"code\":\"0\",\"data\":[{\"n\":\"" +
             repeated("\xc3\xa9\xe6\x9c\x9f\xf0\x9f\x98\x80", 40) + "\"}]}",
         true, "[{\"n\":\"" + repeated("\xc3\xa9\xe6\x9c\x9f\xf0\x9f\x98\x80", 40) + "\"}]"},
        {"a stray continuation byte late in a long body",
         "{\"code\":\"0\",\"data\":[{\"n\":\"" + std::string(300, 'x') + "\x80\"}]}", false,
         std::nullopt},
        {"four continuation bytes in a row",
         "{\"code\":\"0\",\"data\":[{\"n\":\"" + std::string(150, 'x') + "\xf0\x9f\x98\x80\x80" +
             std::string(150, 'x') + "\"}]}",
         false, std::nullopt},
        {"slash outside data", R"({"code":"0","msg":"a/b","data":[{"a":"1"}]})", true,
         R"([{"a":"1"}])"},
        {"the same names in every element",
         R"({"code":"0","data":[{"a":1,"b":2},{"a":3,"b":4},{"b":5,"a":6}]})", true,
         R"([{"a":1,"b":2},{"a":3,"b":4},{"b":5,"a":6}])"},
        {"strings longer than a block",
         R"({"code":"0","data":[{")" + std::string(100, 'n') + R"(":")" + std::string(200, 'v') +
             R"("},{")" + std::string(100, 'n') + R"(":"x"}]})",
         true,
         R"([{")" + std::string(100, 'n') + R"(":")" + std::string(200, 'v') + R"("},{")" +
             std::string(100, 'n') + R"(":"x"}])"},
        {"depth 512", R"({"code":"0","data":[{"a":)" + nested(509) + "}]}", true,
         "[{\"a\":" + nested(509) + "}]"},
        // Bodies that need rewriting.
        {"whitespace", "{\"code\": \"0\",\n \"data\": [ {\"a\" : 1} ] }", false, R"([{"a":1}])"},
        {"slash in data", R"({"code":"0","data":[{"u":"https://x/y"}]})", false,
         R"([{"u":"https:\/\/x\/y"}])"},
        {"escaped slash in data", R"({"code":"0","data":[{"u":"a\/b"}]})", false,
         R"([{"u":"a\/b"}])"},
        {"unicode escape", R"({"code":"0","data":[{"u":"\u00e9\n\u0001"}]})", false,
         "[{\"u\":\"\xc3\xa9\\n\\u0001\"}]"},
        {"escape outside data", R"({"code":"0","msg":"\"","data":[]})", false, "[]"},
        {"repeated name in an element", R"({"code":"0","data":[{"a":1},{"a":2,"a":3}]})", false,
         R"([{"a":1},{"a":3}])"},
        {"repeated name deeper down", R"({"code":"0","data":[{"a":{"b":1,"c":2,"b":3}}]})", false,
         R"([{"a":{"c":2,"b":3}}])"},
        {"repeated name among many",
         [] {
             // Forty different names, then "k7" once more, so that the repeat comes long after the
             // first use.
             std::string b = R"({"code":"0","data":[{)";
             for (int i = 0; i < 40; ++i) b += "\"k" + std::to_string(i) + "\":" + "1,";
             return b + R"("k7":2}]})";
         }(),
         false,
         [] {
             // The later "k7" wins and stands where it was written last, so the first one is left
             // out of its place between "k6" and "k8".
             std::string b = "[{";
             for (int i = 0; i < 40; ++i)
                 if (i != 7) b += "\"k" + std::to_string(i) + "\":" + "1,";
             return b + R"("k7":2}])";
         }()},
        {"repeated long name",
         R"({"code":"0","data":[{")" + std::string(40, 'n') + R"(":1,")" + std::string(40, 'n') +
             R"(":2}]})",
         false, R"([{")" + std::string(40, 'n') + R"(":2}])"},
        {"repeated top-level name", R"({"code":"1","data":[],"code":"0"})", false, "[]"},
        // Refused either way.
        {"code not \"0\"", R"({"code":"1","data":[]})", false, std::nullopt},
        {"code a number", R"({"code":0,"data":[]})", false, std::nullopt},
        {"data not an array", R"({"code":"0","data":{}})", false, std::nullopt},
        {"element not an object", R"({"code":"0","data":[{},[]]})", false, std::nullopt},
        {"bad number", R"({"code":"0","data":[{"a":01}]})", false, std::nullopt},
        {"bad literal", R"({"code":"0","data":[{"a":nul}]})", false, std::nullopt},
        {"trailing comma", R"({"code":"0","data":[{"a":1},]})", false, std::nullopt},
        {"missing colon", R"({"code":"0","data":[{"a"1}]})", false, std::nullopt},
        {"two values", R"({"code":"0","data":[{"a":1 2}]})", false, std::nullopt},
        {"trailing bytes", R"({"code":"0","data":[]}{})", false, std::nullopt},
        {"unterminated string", R"({"code":"0","data":[{"a":"1}]})", false, std::nullopt},
        {"control character in a string", "{\"code\":\"0\",\"data\":[{\"a\":\"\t\"}]}", false,
         std::nullopt},
        {"invalid UTF-8", "{\"code\":\"0\",\"data\":[{\"a\":\"\xc3\"}]}", false, std::nullopt},
        {"depth 513", R"({"code":"0","data":[{"a":)" + nested(510) + "}]}", false, std::nullopt},
        {"top-level array", R"([{"code":"0","data":[]}])", false, std::nullopt},
        {"empty", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Only options mode has its text in the table. For swap mode the full path itself is the
        // expectation, and most of these bodies hold no matching element.
        EXPECT_EQ(fullPath(c.body, false), c.options) << c.name;
        for (const bool swap : {false, true}) {
            const std::optional<std::string> full = fullPath(c.body, swap);
            const auto kept = swap ? keepSwap(c.body, btc) : keepOptions(c.body);
            // Stops the test on a mismatch, because the text of the full path is read below
            // whenever something was kept.
            ASSERT_EQ(kept.has_value(), full.has_value()) << c.name << (swap ? " (swap)" : "");
            if (kept) {
                EXPECT_EQ(kept->text(), *full) << c.name << (swap ? " (swap)" : "");
            }
            // Both settings of the scan must accept the same bodies and find the same slice.
            for (const bool wide : {true, false}) {
                // No instrument selects the options rules, which keep the whole array; with one,
                // the first matching element is kept.
                const auto instrument = swap ? std::optional(btc) : std::nullopt;
                const auto slice = compactScreen(c.body, instrument, wide);
                // The flag speaks of the form of the body alone. A compact body with no matching
                // element still gives no slice in swap mode, hence the second condition.
                EXPECT_EQ(slice.has_value(), c.slice && full.has_value())
                    << c.name << (swap ? " (swap)" : "") << (wide ? " (wide)" : " (narrow)");
                // A character or a token cut between two pieces changes nothing.
                for (const std::size_t step : {1, 2, 3, 65})
                    EXPECT_TRUE(sameSlice(arriving(c.body, instrument, wide, step), slice))
                        << c.name << " arriving " << step << " bytes at a time";
            }
        }
    }
}

// Most of an answer is runs of "name":"value" members, checked a block of 64 bytes at a time
// and handed back to the token walk where a run ends. Each element below is placed at every
// offset within a block, so that every token of it falls on a block's edge once.
TEST(Kept, RunsOfMembersAtEveryOffset) {
    // Seventy bytes are more than a block holds, so this text crosses a block's edge at every
    // offset.
    const std::string longText(70, 'v');
    // No expected text is listed: the full path supplies it. The flag tells whether the element
    // may go out as received.
    const struct {
        const char* name;
        std::string element;
        bool slice;
    } cases[] = {
        {"strings only",
         R"({"instType":"OPTION","instId":"BTC-USDT-SWAP","last":"0.3238","ts":"1752086420763"})",
         true},
        {"empty strings", R"({"":"","a":"","b":"c"})", true},
        {"a long name and value",
         "{\"a\":\"1\",\"" + longText + "\":\"" + longText + "\",\"b\":\"2\"}", true},
        {"a number among strings", R"({"a":"x","b":12,"c":"y","d":true})", true},
        {"an object among strings", R"({"a":"x","b":{"c":"d","e":"f"},"g":"h"})", true},
        {"an array among strings", R"({"a":"x","b":["c","d"],"e":"f"})", true},
        {"repeated name", R"({"a":"1","b":"2","c":"3","a":"4"})", false},
        {"repeated long name",
         "{\"" + longText + "\":\"1\",\"b\":\"2\",\"" + longText + "\":\"3\"}", false},
        {"slash in a value", R"({"a":"1","b":"x/y","c":"3"})", false},
        {"a value with no name", R"({"a":"1","b":"2":"3"})", false},
        {"a name with no value", R"({"a":"1","b"})", false},
        {"two strings side by side", R"({"a":"1""b":"2"})", false},
        {"two commas", R"({"a":"1",,"b":"2"})", false},
        {"a colon for a comma", R"({"a":"1":"b":"2"})", false},
        {"a comma for a colon", R"({"a","1","b":"2"})", false},
        {"a trailing comma", R"({"a":"1","b":"2",})", false},
        {"a bad number after a run", R"({"a":"1","b":"2","c":01})", false},
    };
    for (const auto& c : cases) {
        // The first element starts at byte 29 plus the offset: 19 bytes stand before the filler
        // and 10 after it. An offset of 35 therefore puts its opening brace at byte 64, and 64
        // offsets cover each place in a block.
        for (std::size_t offset = 0; offset < 64; ++offset) {
            // The filler sits in "msg", outside the kept part, so it moves the elements without
            // changing the result. The element is given twice, which also shows that names may
            // recur from one element to the next and are only refused within one object.
            const std::string body = R"({"code":"0","msg":")" + std::string(offset, 'm') +
                                     R"(","data":[)" + c.element + "," + c.element + "]}";
            for (const bool swap : {false, true}) {
                const std::string at =
                    std::string(c.name) + " at " + std::to_string(offset) + (swap ? " (swap)" : "");
                const std::optional<std::string> full = fullPath(body, swap);
                const auto kept = swap ? keepSwap(body, btc) : keepOptions(body);
                // Refused bodies must be refused by both, so a malformed element cannot slip
                // through on the faster path at some offset.
                ASSERT_EQ(kept.has_value(), full.has_value()) << at;
                if (kept) {
                    EXPECT_EQ(kept->text(), *full) << at;
                }
                for (const bool wide : {true, false}) {
                    const auto slice =
                        compactScreen(body, swap ? std::optional(btc) : std::nullopt, wide);
                    // In swap mode only the "strings only" element carries the wanted instId; for
                    // the others the full path keeps nothing and no slice may appear.
                    ASSERT_EQ(slice.has_value(), c.slice && full.has_value())
                        << at << (wide ? " (wide)" : " (narrow)");
                    if (slice) {
                        // The slice is cut straight from the received body, so equal bytes here
                        // show that rewriting would have changed nothing.
                        EXPECT_EQ(body.substr(slice->offset, slice->length), *full) << at;
                    }
                    // Scanned while arriving, in pieces that end anywhere in a block: the same.
                    const auto instrument = swap ? std::optional(btc) : std::nullopt;
                    // Steps of 64 end each full piece on a block's edge, while 5 and 100 shift the
                    // cut from piece to piece.
                    for (const std::size_t step : {1, 5, 64, 100})
                        EXPECT_TRUE(sameSlice(arriving(body, instrument, wide, step), slice))
                            << at << " arriving " << step << " bytes at a time";
                }
            }
        }
    }
}

// Near misses stand before the match: an instId that merely begins with the wanted one, and the
// right instId one level too deep. A second true match follows with another "n", so taking the
// last one would show.
TEST(Kept, SwapSliceIsTheFirstMatchAndTheRestIsStillChecked) {
    const std::string first = R"({"instId":"BTC-USDT-SWAP","n":1})";
    const std::string body =
        R"({"code":"0","data":[{"instId":"BTC-USDT-SWAPX"},{"x":{"instId":"BTC-USDT-SWAP"}},)" +
        first + R"(,{"instId":"BTC-USDT-SWAP","n":2}]})";
    for (const bool wide : {true, false}) {
        const auto slice = compactScreen(body, btc, wide);
        ASSERT_TRUE(slice);
        EXPECT_EQ(body.substr(slice->offset, slice->length), first);
    }
    // A fault after the match still refuses the whole answer.
    const std::string broken = R"({"code":"0","data":[)" + first + R"(,{"n":01}]})";
    EXPECT_FALSE(compactScreen(broken, btc));
    // The full reader refuses it as well, so falling back to it does not rescue the match.
    EXPECT_FALSE(keepSwap(broken, btc));
}

TEST(Document, GatheredWriteGivesTheDocumentBytes) {
    const std::string body = R"({"code":"0","data":[{"instId":"BTC-USDT-SWAP","u":"a"}]})";
    KeptMap kept;
    // With nothing kept the document is still an object, not empty output.
    EXPECT_EQ(documentText(kept), "{}");
    // The keys are added in another order than they are written in: the expected text has them
    // sorted, with greeks before index before tickers.
    kept.emplace("tickers", *keepOptions(body));                                   // a slice
    kept.emplace("greeks", *keepOptions(R"({"code":"0","data":[{"u":"x/y"}]})"));  // rewritten
    kept.emplace("index", *keepSwap(body, btc));
    const std::string expected =
        R"({"greeks":[{"u":"x\/y"}],"index":{"instId":"BTC-USDT-SWAP","u":"a"},)"
        R"("tickers":[{"instId":"BTC-USDT-SWAP","u":"a"}]})";
    EXPECT_EQ(documentText(kept), expected);

    // A file in memory gives writeDocument a real descriptor without leaving anything on disk.
    const int fd = ::memfd_create("document", 0);
    ASSERT_GE(fd, 0);
    writeDocument(fd, kept);
    // Sixteen bytes more than expected, so that surplus output is read too and fails the
    // comparison instead of being cut off.
    std::string written(expected.size() + 16, '\0');
    // Reads from position 0 explicitly, since writing has moved the descriptor's own position to
    // the end.
    const ssize_t n = ::pread(fd, written.data(), written.size(), 0);
    ::close(fd);
    ASSERT_GE(n, 0);
    written.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(written, expected);
}

// What a pipe holds so far, without waiting.
std::string drained(int fd) {
    // The read end must be non-blocking: on an empty pipe the read then fails and ends the loop,
    // where a blocking one would wait for ever while the write end is open.
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// Plays decisions into a stream and compares the output after each one, then the whole with
// documentText. That catches a member written too early or held too long, which the final bytes
// alone would not show.
TEST(Document, StreamWritesEachMemberOnceTheKeysBeforeItAreDecided) {
    const std::string body = R"({"code":"0","data":[{"u":"a"}]})";
    // Given unsorted on purpose of the order checked here: members come out as greeks, index,
    // tickers, whatever the order of this list or of the decisions.
    const std::vector<std::string> keys{"tickers", "greeks", "index"};
    // Decisions in every order the transfers could finish in, some keys failing: the bytes are
    // documentText's, and a member is out as soon as the keys before it are decided.
    struct Step {
        const char* key;
        bool kept;
        const char* outSoFar;  // the whole output after this decision
    };
    // In the second run tickers and index are both held back while greeks is open; its failure
    // then releases the two at once. In the first run greeks needs no wait, and the failed index
    // adds nothing but clears the way for tickers.
    const std::vector<std::vector<Step>> runs{
        {{"greeks", true, R"({"greeks":[{"u":"a"}])"},
         {"index", false, R"({"greeks":[{"u":"a"}])"},
         {"tickers", true, R"({"greeks":[{"u":"a"}],"tickers":[{"u":"a"}])"}},
        {{"tickers", true, ""},
         {"index", true, ""},
         {"greeks", false, R"({"index":[{"u":"a"}],"tickers":[{"u":"a"}])"}},
        {{"index", false, ""}, {"tickers", false, ""}, {"greeks", false, ""}},
        {{"index", true, ""}},  // the rest never decided: finish leaves them out
    };
    for (const auto& run : runs) {
        int fds[2];
        // Nobody reads while the stream writes, so the output has to fit in the pipe's buffer;
        // these few bytes do.
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
        KeptMap expected;
        std::string out;
        {
            DocumentStream stream(fds[1], keys);
            for (const Step& step : run) {
                std::optional<Kept> kept;
                if (step.kept) kept = keepOptions(body);
                // Copied before the move below hands the value to the stream.
                if (kept) expected.emplace(step.key, *kept);
                stream.decide(step.key, std::move(kept));
                // Reading empties the pipe, so the pieces are added up and compared as the whole
                // output so far.
                out += drained(fds[0]);
                EXPECT_EQ(out, step.outSoFar) << "after " << step.key;
            }
            // The closing brace comes only now, even when every key has been decided, which is why
            // none of the expected outputs above has one. With nothing kept the result is "{}".
            stream.finish();
        }
        // Picks up what finish wrote, after the stream is gone and before the descriptors are
        // closed.
        out += drained(fds[0]);
        EXPECT_EQ(out, documentText(expected)) << "run starting with " << run.front().key;
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

}  // namespace
}  // namespace mervane
