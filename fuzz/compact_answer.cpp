// Fuzz target: the two ways an answer's kept value reaches the document. Where the compact
// screen (in 16- and in 32-byte steps alike, whole or while the body arrives) keeps a slice of the
// body as it is, the full reader and writer must keep the same value and write exactly those bytes;
// and whichever way an answer goes, what is kept (or that nothing is) is what the full reader and
// writer give, in options and in swap mode.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "answer.h"
#include "check.h"
#include "compact_screen.h"
#include "document.h"
#include "screen.h"

namespace {

using fuzzsupport::shown;

constexpr std::string_view instrument = "BTC-USDT-SWAP";

// The full reader and writer alone.
std::optional<std::string> written(const std::string& input, bool swap) {
    std::string body = input;
    const std::optional<mervane::Value> value =
        swap ? mervane::screenSwap(body, instrument) : mervane::screenOptions(body);
    if (!value) return std::nullopt;
    std::string out;
    mervane::writeJson(*value, out);
    return out;
}

void compare(const std::string& input, bool swap) {
    const char* mode = swap ? "swap" : "options";
    const std::optional<std::string> full = written(input, swap);
    const std::optional<std::string_view> id = swap ? std::optional(instrument) : std::nullopt;
    const auto slice = mervane::compactScreen(input, id);
    const auto narrow = mervane::compactScreen(input, id, false);
    // Scanned while it arrives, in pieces whose size the input's length picks.
    {
        mervane::CompactScan scan;
        std::string grown;
        const std::size_t step = 1 + input.size() % 97;
        while (grown.size() < input.size()) {
            grown.append(input, grown.size(), step);
            scan.grew(grown);
        }
        const auto shape = scan.finish(grown);
        const auto arriving = shape ? mervane::keptSlice(*shape, id) : std::nullopt;
        FUZZ_CHECK(arriving.has_value() == slice.has_value() &&
                       (!slice ||
                        (slice->offset == arriving->offset && slice->length == arriving->length)),
                   std::string(mode) + ": scanned while arriving, not the same on " + shown(input));
    }
    FUZZ_CHECK(slice.has_value() == narrow.has_value() &&
                   (!slice || (slice->offset == narrow->offset && slice->length == narrow->length)),
               std::string(mode) + ": 16- and 32-byte steps disagree on " + shown(input));
    if (slice) {
        FUZZ_CHECK(slice->offset + slice->length <= input.size(), "the slice leaves the body");
        FUZZ_CHECK(full.has_value(), std::string(mode) +
                                         ": the compact screen keeps what the full reader "
                                         "refuses: " +
                                         shown(input));
        const std::string kept = input.substr(slice->offset, slice->length);
        FUZZ_CHECK(kept == *full, std::string(mode) + ": the slice " + shown(kept) +
                                      " is not what the writer writes, " + shown(*full));
    }
    const std::optional<mervane::Kept> kept =
        swap ? mervane::keepSwap(input, instrument) : mervane::keepOptions(input);
    FUZZ_CHECK(kept.has_value() == full.has_value(),
               std::string(mode) + (kept ? ": keeps " : ": drops ") + shown(input));
    if (kept)
        FUZZ_CHECK(kept->text() == *full, std::string(mode) + ": keeps " +
                                              shown(std::string(kept->text())) + " for " +
                                              shown(*full));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    compare(input, false);
    compare(input, true);
    return 0;
}
