// What each key contributes to the result document, and the document's gathered write.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compact_screen.h"

namespace mervane {

// A kept value's text, in the document's form: a slice of the received body where the body
// already holds it that way, otherwise the value as the full writer wrote it.
struct Kept {
    std::string bytes;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string_view text() const { return std::string_view(bytes).substr(offset, length); }
};

// The answer rules of each mode (see screen.h), on a body taken over whole. `scan`: the compact
// scan that has followed this body while it arrived, if one has.
std::optional<Kept> keepOptions(std::string body, CompactScan* scan = nullptr);
std::optional<Kept> keepSwap(std::string body, std::string_view instrument,
                             CompactScan* scan = nullptr);

using KeptMap = std::map<std::string, Kept>;

// The result document: one compact object with a member per key, in key order.
std::string documentText(const KeptMap& kept);

// Writes the document to `fd` as one gathered write of its pieces (going on after short
// writes), without copying the kept texts; gives up silently on an error.
void writeDocument(int fd, const KeptMap& kept);

// The same document, written while the run goes on: a key's member goes out (and its memory
// with it) as soon as that key and every key before it in the document's order are decided, so
// that no more answers are held at once than the order requires. The bytes are those of
// documentText. Gives up silently on a write error, like writeDocument.
class DocumentStream {
  public:
    // `fd` receives the document; `keys` are every key of the run.
    DocumentStream(int fd, const std::vector<std::string>& keys);
    // A key's outcome: its kept value, or nothing when it failed. Once per key.
    void decide(const std::string& key, std::optional<Kept> kept);
    // Every key not decided yet failed; writes what is left and the closing brace.
    void finish();

  private:
    void flush();

    int fd_;
    KeptMap waiting_;                 // decided and kept, not yet written
    std::vector<std::string> order_;  // every key, in the document's order
    std::vector<bool> decided_;
    std::size_t next_ = 0;  // the first key not yet written or left out
    bool opened_ = false;   // "{" is out
    bool failed_ = false;
};

}  // namespace mervane
