// What each key contributes to the result document, and the document's gathered write.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mervane {

// A kept value's text, in the document's form: a slice of the received body where the body
// already holds it that way, otherwise the value as the full writer wrote it.
struct Kept {
    std::string bytes;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string_view text() const { return std::string_view(bytes).substr(offset, length); }
};

// The answer rules of each mode (see screen.h), on a body taken over whole.
std::optional<Kept> keepOptions(std::string body);
std::optional<Kept> keepSwap(std::string body, std::string_view instrument);

using KeptMap = std::map<std::string, Kept>;

// The result document: one compact object with a member per key, in key order.
std::string documentText(const KeptMap& kept);

// Writes the document to `fd` as one gathered write of its pieces (going on after short
// writes), without copying the kept texts; gives up silently on an error.
void writeDocument(int fd, const KeptMap& kept);

}  // namespace mervane
