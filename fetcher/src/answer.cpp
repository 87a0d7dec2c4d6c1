#include "answer.h"

#include <sys/uio.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "compact_screen.h"
#include "document.h"
#include "screen.h"

namespace mervane {

namespace {

std::optional<Kept> keep(std::string body, std::optional<std::string_view> instrument) {
    if (const auto slice = compactScreen(body, instrument))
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
std::vector<std::string_view> pieces(const KeptMap& kept, std::vector<std::string>& names) {
    names.clear();
    names.reserve(kept.size());
    std::vector<std::string_view> out;
    out.reserve(2 * kept.size() + 2);
    out.push_back("{");
    for (const auto& [key, value] : kept) {
        std::string name = names.empty() ? "" : ",";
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

std::optional<Kept> keepOptions(std::string body) {
    return keep(std::move(body), std::nullopt);
}

std::optional<Kept> keepSwap(std::string body, std::string_view instrument) {
    return keep(std::move(body), instrument);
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

void writeDocument(int fd, const KeptMap& kept) {
    std::vector<std::string> names;
    const std::vector<std::string_view> parts = pieces(kept, names);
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
            return;
        }
        auto done = static_cast<std::size_t>(n);
        while (first < io.size() && done >= io[first].iov_len) done -= io[first++].iov_len;
        if (first < io.size()) {
            io[first].iov_base = static_cast<char*>(io[first].iov_base) + done;
            io[first].iov_len -= done;
        }
    }
}

}  // namespace mervane
