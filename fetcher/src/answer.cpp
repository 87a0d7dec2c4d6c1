#include "answer.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "compact_screen.h"
#include "document.h"
#include "screen.h"

namespace mervane {

namespace {

std::optional<Kept> keep(std::string body, std::optional<std::string_view> instrument,
                         CompactScan* scan) {
    const std::optional<CompactShape> shape = scan ? scan->finish(body) : scanCompact(body);
    if (const auto slice = shape ? keptSlice(*shape, instrument) : std::nullopt)
        return Kept{std::move(body), slice->offset, slice->length};
    // Everything else goes through the full reader and writer, refusals included.
    const std::optional<Value> value =
        instrument ? screenSwap(body, *instrument) : screenOptions(body);
    if (!value) return std::nullopt;
    Kept kept;
    // Sized once: the text is at most twice the body (a "/" becomes "\/", all else shrinks or
    // stays), and pages never written are never resident.
    kept.bytes.reserve(2 * body.size() + 2);
    body = std::string();  // the value holds its own texts: the body's memory can go first
    writeJson(*value, kept.bytes);
    kept.length = kept.bytes.size();
    return kept;
}

// The document's pieces in order: "{", then per key its name (after a comma) and its text, "}".
// `continued`: the members follow others, so the first one's name takes a comma too.
std::vector<std::string_view> pieces(const KeptMap& kept, std::vector<std::string>& names,
                                     bool continued = false) {
    names.clear();
    names.reserve(kept.size());
    std::vector<std::string_view> out;
    out.reserve(2 * kept.size() + 2);
    out.push_back("{");
    for (const auto& [key, value] : kept) {
        std::string name = names.empty() && !continued ? "" : ",";
        writeJson(Value::string(key), name);
        name += ':';
        names.push_back(std::move(name));
        out.push_back(names.back());
        out.push_back(value.text());
    }
    out.push_back("}");
    return out;
}

}  // namespace

std::optional<Kept> keepOptions(std::string body, CompactScan* scan) {
    return keep(std::move(body), std::nullopt, scan);
}

std::optional<Kept> keepSwap(std::string body, std::string_view instrument, CompactScan* scan) {
    return keep(std::move(body), instrument, scan);
}

std::string documentText(const KeptMap& kept) {
    std::vector<std::string> names;
    std::string out;
    const std::vector<std::string_view> parts = pieces(kept, names);
    std::size_t size = 0;
    for (const std::string_view p : parts) size += p.size();
    out.reserve(size);
    for (const std::string_view p : parts) out += p;
    return out;
}

namespace {

// One gathered write of `parts` in order, going on after short writes; false on an error.
bool writeAll(int fd, const std::vector<std::string_view>& parts) {
    std::vector<iovec> io;
    io.reserve(parts.size());
    for (const std::string_view p : parts)
        if (!p.empty()) io.push_back(iovec{const_cast<char*>(p.data()), p.size()});
    std::size_t first = 0;
    while (first < io.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(io.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, io.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto done = static_cast<std::size_t>(n);
        while (first < io.size() && done >= io[first].iov_len) done -= io[first++].iov_len;
        if (first < io.size()) {
            io[first].iov_base = static_cast<char*>(io[first].iov_base) + done;
            io[first].iov_len -= done;
        }
    }
    return true;
}

}  // namespace

void writeDocument(int fd, const KeptMap& kept) {
    std::vector<std::string> names;
    writeAll(fd, pieces(kept, names));
}

DocumentStream::DocumentStream(int fd, const std::vector<std::string>& keys)
    : fd_(fd), order_(keys), decided_(keys.size(), false) {
    std::sort(order_.begin(), order_.end());  // the order of KeptMap, and so of documentText
}

void DocumentStream::decide(const std::string& key, std::optional<Kept> kept) {
    const auto at = std::lower_bound(order_.begin(), order_.end(), key);
    if (at == order_.end() || *at != key) return;
    decided_[static_cast<std::size_t>(at - order_.begin())] = true;
    if (kept) waiting_.insert_or_assign(key, std::move(*kept));
    flush();
}

void DocumentStream::finish() {
    std::fill(decided_.begin(), decided_.end(), true);
    flush();
    if (!failed_) writeAll(fd_, {opened_ ? "}" : "{}"});
}

void DocumentStream::flush() {
    // The members now known in order, then their memory goes.
    KeptMap ready;
    while (next_ < order_.size() && decided_[next_]) {
        auto node = waiting_.extract(order_[next_++]);
        if (!node.empty()) ready.insert(std::move(node));
    }
    if (ready.empty() || failed_) return;
    std::vector<std::string> names;
    std::vector<std::string_view> parts = pieces(ready, names, opened_);
    parts.pop_back();                         // "}" comes with finish
    if (opened_) parts.erase(parts.begin());  // "{" is out already
    opened_ = true;
    failed_ = !writeAll(fd_, parts);
}

}  // namespace mervane
