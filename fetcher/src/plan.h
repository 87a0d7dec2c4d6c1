// The command line of a run and the request plan it asks for.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mervane {

enum class Mode { options, swap };

// Key -> relative path (path and query, no leading "/"), sent under the mode's base path.
using Requests = std::map<std::string, std::string>;

struct Plan {
    Mode mode = Mode::options;
    Requests requests;
    std::string
        instrument;  // swap instrument identifier, e.g. BTC-USDT-SWAP; empty in options mode
};

// Argument 2 in swap mode: optional sign, at least one digit, base 10, fits 64 bits; "-" allows
// only zero.
std::optional<std::uint64_t> parseCursor(std::string_view text);

// The whole text is 1 to 20 of A-Z/0-9 followed by USDT.
bool isSwapSymbol(std::string_view text);

// The plan for the two arguments, or nothing for an invalid command line.
std::optional<Plan> makePlan(std::string_view first, std::string_view second);

}  // namespace mervane
