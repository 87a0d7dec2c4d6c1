// FallbackProvider must split inputs exactly as libFuzzer's FuzzedDataProvider does, or inputs
// saved from fuzz builds would replay as other cases elsewhere. Runs both over random inputs and
// random sequences of the calls the targets make.
#include <FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "data_provider.h"

// Each round gives both providers the same bytes and the same calls and compares them after every
// call, so the first difference ends the run with status 1.
int main() {
    // The fixed seed repeats the same draws on each run, so a reported round and step can be
    // reached again.
    std::mt19937 random(20240101);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    for (int round = 0; round < 50000; ++round) {
        std::vector<std::uint8_t> input(below(48));
        // Backslashes are made frequent because ConsumeRandomLengthString treats them as escapes:
        // a doubled one yields a single backslash, and one before another byte ends the string.
        for (auto& byte : input)
            byte = below(4) == 0 ? '\\' : static_cast<std::uint8_t>(below(256));
        FuzzedDataProvider real(input.data(), input.size());
        fuzzsupport::FallbackProvider ours(input.data(), input.size());
        for (unsigned step = 0, steps = 1 + below(10); step < steps; ++step) {
            std::string a, b;
            switch (below(7)) {
                case 0: {
                    const std::size_t max = below(20);
                    a = real.ConsumeRandomLengthString(max);
                    b = ours.ConsumeRandomLengthString(max);
                    break;
                }
                case 1: {
                    // The upper bound is never below the lower, which the library requires. Widths
                    // run from 0 to 69999, so a call takes between no bytes and three: 255 needs
                    // one, 256 two, 65536 three.
                    const int lo = static_cast<int>(below(100)) - 50;
                    const int hi = lo + static_cast<int>(below(70000));
                    a = std::to_string(real.ConsumeIntegralInRange<int>(lo, hi));
                    b = std::to_string(ours.ConsumeIntegralInRange<int>(lo, hi));
                    break;
                }
                case 2: {
                    const std::size_t hi = below(600);
                    a = std::to_string(real.ConsumeIntegralInRange<std::size_t>(0, hi));
                    b = std::to_string(ours.ConsumeIntegralInRange<std::size_t>(0, hi));
                    break;
                }
                case 3:
                    a = std::to_string(real.ConsumeIntegral<std::uint8_t>());
                    b = std::to_string(ours.ConsumeIntegral<std::uint8_t>());
                    break;
                case 4:
                    a = real.ConsumeBool() ? "true" : "false";
                    b = ours.ConsumeBool() ? "true" : "false";
                    break;
                case 5: {
                    const std::size_t n = below(10);
                    a = real.ConsumeBytesAsString(n);
                    b = ours.ConsumeBytesAsString(n);
                    break;
                }
                // Draw 6 empties both providers, so later steps in the round test calls on
                // exhausted input.
                default:
                    a = real.ConsumeRemainingBytesAsString();
                    b = ours.ConsumeRemainingBytesAsString();
            }
            // Equal values are not enough: if one provider used up more bytes, later calls would
            // read from different positions.
            if (a != b || real.remaining_bytes() != ours.remaining_bytes()) {
                std::fprintf(stderr,
                             "round %d step %u: FuzzedDataProvider gives \"%s\", ours \"%s\"\n",
                             round, step, a.c_str(), b.c_str());
                return 1;
            }
        }
    }
    return 0;
}
