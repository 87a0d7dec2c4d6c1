// Screening an answer whose kept value can be written out exactly as it was received.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace mervane {

// Where the kept value lies in the body.
struct Slice {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// For a body that is compact JSON (no whitespace outside strings), has no backslash at all, no
// "/" inside "data" and no member name twice in any object, every string and number of it is
// already in the document's form: the kept value is a slice of the body. Gives the slice the
// answer rules keep ("data" in options mode; with `instrument`, the first "data" element whose
// "instId" is that string). Gives nothing for every other body: the full reader decides those,
// refusals included, so this only ever says yes where the full reader and writer would give
// the same bytes. `wide`: use 32-byte vector instructions where the processor has them (the
// result is the same without).
std::optional<Slice> compactScreen(std::string_view body,
                                   std::optional<std::string_view> instrument, bool wide = true);

}  // namespace mervane
