// Fuzz target: `local` on arbitrary URL texts, held against this model of the rule:
//   every byte is printable ASCII (0x21 to 0x7e) other than a backslash, and the text is
//   "http://127.0.0.1:" then a port that is 18784 written in decimal digits (leading zeros
//   allowed: URL readers take "018784" as the same port), then the end or one of "/", "?", "#".
// So no text with user information, another scheme spelling, another host or another port passes,
// and nothing a browser would read differently (blanks, controls, backslashes) does either.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "navigation.h"

namespace {

bool localModel(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '\\') return false;
    }
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    std::string_view port = text.substr(0, digits);
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    if (port != "18784") return false;
    const std::string_view rest = text.substr(digits);
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool verdict = tarvo::local(text);
    FUZZ_CHECK(
        verdict == localModel(text),
        std::string(verdict ? "local accepts " : "local refuses ") + fuzzsupport::shown(text));
    FUZZ_CHECK(!tarvo::local(std::nullopt), "a missing URL counts as local");
    return 0;
}
