// Screening an answer whose kept value can be written out exactly as it was received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace mervane {

// Where the kept value lies in the body.
struct Slice {
    std::size_t offset = 0;
    std::size_t length = 0;
};

class RawValue;

// What the block scanner learnt of a body in the document's form: strict JSON whose top level
// is an object, compact (no whitespace outside strings), no backslash at all and no member name
// twice in any object, so that every value in it is already written as the writer would write
// it, except for a "/" (written "\/"), whose places are kept. Its structure, as far as it is
// noted: the top object's members, and the items of those members that are arrays; the rest is
// read from the text when asked for.
struct CompactShape {
    struct Member {
        std::string_view name;
        std::uint32_t valueBegin = 0, valueEnd = 0;
        // For an array value: its items' first bytes are items[itemsFrom, itemsTo).
        std::uint32_t itemsFrom = std::numeric_limits<std::uint32_t>::max(), itemsTo = 0;
    };
    // More than this many slashes: not worth noting, the full reader takes the body.
    static constexpr std::size_t maxSlashes = 64;

    std::string_view body;
    std::vector<Member> members;
    std::vector<std::uint32_t> items;
    std::vector<std::uint32_t> slashes;

    RawValue root() const;
    bool slashIn(std::size_t from, std::size_t to) const;
};

// The block scan of one body, which can run while the body arrives: each grew() scans the
// blocks that have arrived whole (all but the last, which the scan looks a little past), and
// finish() the rest, giving the same result as a scan of the whole body at once. It gives
// nothing for every body not in the document's form, even when it is valid JSON: the full
// reader decides those. `wide`: use 32-byte vector instructions where the processor has them
// (the result is the same without).
class CompactScan {
  public:
    explicit CompactScan(bool wide = true);
    ~CompactScan();
    CompactScan(CompactScan&&) noexcept;
    CompactScan& operator=(CompactScan&&) noexcept;

    // `body` is everything received so far; its bytes never change once given. The scan keeps
    // views into it: a body that has moved (grown past its capacity) is scanned again from its
    // start.
    void grew(std::string_view body);
    std::optional<CompactShape> finish(std::string_view body);

    struct State;

  private:
    bool step(std::string_view body, std::size_t upto);
    std::unique_ptr<State> state_;
    bool (*scan_)(State&, std::string_view, std::size_t);
    const char* at_ = nullptr;  // where the body was when last seen
};

// A whole body's scan at once.
std::optional<CompactShape> scanCompact(std::string_view body, bool wide = true);

class RawItems;

// One value of a scanned body, read in place: what the answer rules (screen.h) ask of a value.
class RawValue {
  public:
    RawValue(const CompactShape& shape, std::uint32_t begin, std::uint32_t end,
             std::uint32_t member = none)
        : shape_(&shape), begin_(begin), end_(end), member_(member) {}

    bool isObject() const { return first() == '{'; }
    bool isArray() const { return first() == '['; }
    bool isString(std::string_view s) const {
        return first() == '"' && text().substr(1, text().size() - 2) == s;
    }
    std::optional<RawValue> find(std::string_view name) const;
    RawItems items() const;

    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }

  private:
    friend class RawItems;
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    char first() const { return shape_->body[begin_]; }
    std::string_view text() const { return shape_->body.substr(begin_, end_ - begin_); }

    const CompactShape* shape_;
    std::uint32_t begin_, end_;
    std::uint32_t member_;  // the top object's member whose value this is, or none
};

// An array's items in order: from the scanner's list where it kept one, else from the text.
class RawItems {
  public:
    explicit RawItems(const RawValue& array);

    class iterator {
      public:
        RawValue operator*() const;
        iterator& operator++();
        bool operator!=(const iterator& other) const { return at_ != other.at_; }

      private:
        friend class RawItems;
        iterator(const RawItems* items, std::uint32_t at) : items_(items), at_(at) {}
        const RawItems* items_;
        std::uint32_t at_;  // an index into the list, or the item's first byte
    };
    iterator begin() const;
    iterator end() const;

  private:
    const RawValue array_;
    bool listed_ = false;
    std::uint32_t from_ = 0, to_ = 0;
};

// The slice the answer rules keep of a scanned body, unless it holds a "/".
std::optional<Slice> keptSlice(const CompactShape& shape,
                               std::optional<std::string_view> instrument);

// The compact screen: the slice the answer rules keep ("data" in options mode; with
// `instrument`, the first "data" element whose "instId" is that string) when the body is in
// the document's form and that slice holds no "/". Nothing otherwise: the full reader decides
// those bodies, refusals included, so this only ever says yes where the full reader and writer
// would give the same bytes.
std::optional<Slice> compactScreen(std::string_view body,
                                   std::optional<std::string_view> instrument, bool wide = true);

}  // namespace mervane
