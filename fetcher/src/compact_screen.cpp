#include "compact_screen.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "document.h"
#include "screen.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mervane {

namespace {

// Byte classes of one 64-byte block, one bit per byte.
struct Masks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t slash = 0;
    std::uint64_t low = 0;         // at or below the space: whitespace and control characters
    std::uint64_t control = 0;     // below the space
    std::uint64_t structural = 0;  // { } [ ] : ,
    std::uint64_t colon = 0;
    std::uint64_t comma = 0;
};

#if defined(__SSE2__)
struct Block {
    __m128i v[4];
};

std::uint64_t bitsOf(const Block& b, auto&& test) {
    std::uint64_t r = 0;
    for (int i = 0; i < 4; ++i)
        r |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(test(b.v[i]))))
             << (16 * i);
    return r;
}

Masks masksOf(const unsigned char* p) {
    Block v;
    for (int i = 0; i < 4; ++i)
        v.v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto eq = [](char c) {
        const __m128i k = _mm_set1_epi8(c);
        return [k](__m128i x) { return _mm_cmpeq_epi8(x, k); };
    };
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i slash = _mm_set1_epi8('/');
    Masks m;
    m.quote = bitsOf(v, eq('"'));
    m.low = bitsOf(v, [&](__m128i x) { return _mm_cmpeq_epi8(_mm_min_epu8(x, space), x); });
    m.colon = bitsOf(v, eq(':'));
    m.comma = bitsOf(v, eq(','));
    m.structural =
        m.colon | m.comma | bitsOf(v, [&](__m128i x) {
            const __m128i folded = _mm_or_si128(x, caseBit);  // '[' -> '{', ']' -> '}'
            return _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close));
        });
    // Rare in answers: told apart only when one of them is there at all.
    if (bitsOf(v, [&](__m128i x) {
            return _mm_or_si128(_mm_cmpeq_epi8(x, backslash), _mm_cmpeq_epi8(x, slash));
        })) {
        m.backslash = bitsOf(v, eq('\\'));
        m.slash = bitsOf(v, eq('/'));
    }
    if (m.low) {
        const __m128i belowSpace = _mm_set1_epi8(0x1f);
        m.control =
            bitsOf(v, [&](__m128i x) { return _mm_cmpeq_epi8(_mm_min_epu8(x, belowSpace), x); });
    }
    return m;
}
#else
Masks masksOf(const unsigned char* p) {
    Masks m;
    for (int i = 0; i < 64; ++i) {
        const unsigned char c = p[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (c == '"') m.quote |= bit;
        if (c == '\\') m.backslash |= bit;
        if (c == '/') m.slash |= bit;
        if (c <= 0x20) m.low |= bit;
        if (c < 0x20) m.control |= bit;
        if (c == ':') m.colon |= bit;
        if (c == ',') m.comma |= bit;
        if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',')
            m.structural |= bit;
    }
    return m;
}
#endif

// Bit i set when an odd number of bits at or below i are set in x.
std::uint64_t prefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// Member names are short: compared 16 bytes at once where both lie that far inside the body
// ending at `end`, else byte by byte, never with a call to memcmp.
[[gnu::always_inline]] inline bool same(std::string_view a, std::string_view b, const char* end) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
#if defined(__SSE2__)
    if (n <= 16 && end - a.data() >= 16 && end - b.data() >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data()));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data()));
        const auto equalBytes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        const unsigned wanted = (1u << n) - 1;
        return (equalBytes & wanted) == wanted;
    }
#else
    (void)end;
#endif
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

enum class Expect : std::uint8_t {
    value,
    valueOrClose,
    nameOrClose,
    name,
    colon,
    commaOrClose,
    done
};

struct Frame {
    bool object = false;
    std::uint32_t namesFrom = 0;  // this object's names start here in Walk::names
};

// The grammar and the output form, checked token by token, and where the top object's members
// and the items of its arrays lie. No answer rule is known here.
class Walk {
  public:
    explicit Walk(CompactShape& shape) : shape_(shape) {
        frames_.reserve(16);
        names_.reserve(64);
    }
    // The body as far as it has arrived: the walk only ever looks a few bytes past a block.
    void see(std::string_view body) { body_ = body; }

    // One token at `pos`: a structural character or the first byte of a number or literal.
    // False: not for this path.
    [[gnu::always_inline]] bool token(std::size_t pos) {
        if (scalarFrom_ != npos && !scalar(pos)) return false;
        const char c = body_[pos];
        switch (c) {
            case '{':
            case '[':
                return open(pos, c == '{');
            case '}':
            case ']':
                return close(pos, c == '}');
            case ':':
                if (expect_ != Expect::colon) return false;
                expect_ = Expect::value;
                return true;
            case ',':
                if (expect_ != Expect::commaOrClose) return false;
                expect_ = frames_.back().object ? Expect::name : Expect::value;
                return true;
            default:
                scalarFrom_ = pos;
                return true;
        }
    }

    // The end of the body: whether one whole value was read.
    bool finish() {
        if (scalarFrom_ != npos && !scalar(body_.size())) return false;
        return expect_ == Expect::done;
    }

    // Whether the next string belongs to an object whose strings need nothing but the grammar
    // (then a run of its "name":"value" members may be taken from the blocks' masks), and
    // whether it is a member name.
    bool runMayStart() const {
        return plain_ && topObject_ && scalarFrom_ == npos &&
               (expect_ == Expect::name || expect_ == Expect::nameOrClose ||
                expect_ == Expect::value);
    }
    bool nameNext() const { return expect_ != Expect::value; }
    // Room for `count` names of such a run, in order, sized once per block.
    [[gnu::always_inline]] std::string_view* runNames(std::size_t count) {
        const std::size_t at = names_.size();
        names_.resize(at + count);
        return names_.data() + at;
    }
    // The run took everything before a string that is a name or a value.
    void runEnded(bool nameNext) { expect_ = nameNext ? Expect::name : Expect::value; }
    // The run's latest name, whole in an earlier block, is taken again by the walk.
    void runNameBack() { names_.pop_back(); }

  private:
    // Checks that a value may start at `pos`, and notes where it lies when that is at the top
    // (the whole text must be an object) or in one of the structure's lists.
    bool beginValue(std::size_t pos, char first) {
        if (expect_ != Expect::value && expect_ != Expect::valueOrClose) return false;
        if (depth() == 0) return first == '{';
        if (depth() == 1) {
            shape_.members.back().valueBegin = static_cast<std::uint32_t>(pos);
        } else if (depth() == 2 && !frames_.back().object) {
            shape_.items.push_back(static_cast<std::uint32_t>(pos));
        }
        return true;
    }

    // A value ends just before `end`.
    void endValue(std::size_t end) {
        if (depth() == 1) shape_.members.back().valueEnd = static_cast<std::uint32_t>(end);
        expect_ = depth() == 0 ? Expect::done : Expect::commaOrClose;
    }

    bool open(std::size_t pos, bool object) {
        if (!beginValue(pos, object ? '{' : '[')) return false;
        if (depth() == 1 && !object)
            shape_.members.back().itemsFrom = static_cast<std::uint32_t>(shape_.items.size());
        frames_.push_back(Frame{object, static_cast<std::uint32_t>(names_.size())});
        settle();
        if (depth() > static_cast<std::size_t>(maxDepth)) return false;
        expect_ = object ? Expect::nameOrClose : Expect::valueOrClose;
        return true;
    }

    bool close(std::size_t pos, bool object) {
        if (frames_.empty() || frames_.back().object != object) return false;
        if (object ? expect_ != Expect::nameOrClose && expect_ != Expect::commaOrClose
                   : expect_ != Expect::valueOrClose && expect_ != Expect::commaOrClose)
            return false;
        if (object && !uniqueNames()) return false;
        if (depth() == 2 && !object)
            shape_.members.back().itemsTo = static_cast<std::uint32_t>(shape_.items.size());
        names_.resize(frames_.back().namesFrom);
        frames_.pop_back();
        settle();
        endValue(pos + 1);
        return true;
    }

  public:
    // The string whose quotes are at `open` and `close`. Gives the last position it covers: its
    // closing quote, or the byte after it when that is a name's colon or a value's comma (in
    // compact text they come right after); npos when it is not for this path.
    [[gnu::always_inline]] std::size_t quoted(std::size_t open, std::size_t close) {
        if (scalarFrom_ != npos && !scalar(open)) return npos;
        const std::string_view text(body_.data() + open + 1, close - open - 1);
        const char next = close + 1 < body_.size() ? body_[close + 1] : '\0';
        if (plain_) {  // most strings: nothing but the grammar to check
            if (expect_ == Expect::name || expect_ == Expect::nameOrClose) {
                if (next != ':') return npos;
                names_.push_back(text);
                expect_ = Expect::value;
                return close + 1;
            }
            if (expect_ != Expect::value && expect_ != Expect::valueOrClose) return npos;
            if (next == ',') {
                expect_ = topObject_ ? Expect::name : Expect::value;
                return close + 1;
            }
            expect_ = Expect::commaOrClose;
            return close;
        }
        if (expect_ == Expect::name || expect_ == Expect::nameOrClose) {
            if (next != ':' || !string(open, text)) return npos;
            expect_ = Expect::value;
            return close + 1;
        }
        if (!string(open, text)) return npos;
        if (next != ',' || depth() == 0) return close;
        expect_ = frames_.back().object ? Expect::name : Expect::value;
        return close + 1;
    }

  private:
    static constexpr std::size_t npos = std::string_view::npos;

    std::size_t depth() const { return frames_.size(); }

    // After every change of depth: whether strings here need more than the grammar (the top
    // object's members and the items of its arrays, whose places are noted).
    void settle() {
        topObject_ = !frames_.empty() && frames_.back().object;
        plain_ = depth() >= 3 || (depth() == 2 && topObject_);
    }

    // The string whose opening quote is at `open`.
    bool string(std::size_t open, std::string_view text) {
        if (expect_ == Expect::name || expect_ == Expect::nameOrClose) {
            names_.push_back(text);
            if (depth() == 1) shape_.members.push_back(CompactShape::Member{text});
            expect_ = Expect::colon;
            return true;
        }
        if (!beginValue(open, '"')) return false;
        endValue(open + text.size() + 2);
        return true;
    }

    // A number or literal from scalarFrom_ to `end`.
    bool scalar(std::size_t end) {
        const std::string_view t(body_.data() + scalarFrom_, end - scalarFrom_);
        const std::size_t from = scalarFrom_;
        scalarFrom_ = npos;
        if (!beginValue(from, t[0])) return false;
        if (t != "true" && t != "false" && t != "null" && !isJsonNumber(t)) return false;
        endValue(end);
        return true;
    }

    // The names of the object being closed occur once each. Objects side by side in an array
    // mostly have the same names in the same order: that list, once checked, is kept per depth.
    bool uniqueNames() {
        const std::size_t from = frames_.back().namesFrom;
        const std::size_t n = names_.size() - from;
        const auto first = names_.begin() + static_cast<std::ptrdiff_t>(from);
        if (checked_.size() < depth()) checked_.resize(depth());
        std::vector<std::string_view>& last = checked_[depth() - 1];
        const char* end = body_.data() + body_.size();
        const auto equal = [end](std::string_view a, std::string_view b) {
            return same(a, b, end);
        };
        if (last.size() == n && std::equal(first, names_.end(), last.begin(), equal)) return true;
        if (n <= 32) {
            for (auto i = first; i != names_.end(); ++i)
                for (auto k = i + 1; k != names_.end(); ++k)
                    if (equal(*i, *k)) return false;
        } else {
            scratch_.assign(first, names_.end());
            std::sort(scratch_.begin(), scratch_.end());
            if (std::adjacent_find(scratch_.begin(), scratch_.end()) != scratch_.end())
                return false;
        }
        last.assign(first, names_.end());
        return true;
    }

    std::string_view body_;
    CompactShape& shape_;
    Expect expect_ = Expect::value;
    bool plain_ = false;
    bool topObject_ = false;
    std::vector<Frame> frames_;
    std::vector<std::string_view> names_;
    std::vector<std::vector<std::string_view>> checked_;
    std::vector<std::string_view> scratch_;
    std::size_t scalarFrom_ = npos;
};

}  // namespace

namespace {

constexpr std::size_t npos = std::string_view::npos;

// A run of members taken from the masks, and what it carries from one block to the next.
struct Run {
    bool on = false;
    bool valueNext = false;       // the next separator is a value's comma, not a name's colon
    bool afterClose = false;      // the block before ended with a closing quote
    bool afterSeparator = false;  // ... or with a separator
    std::size_t start = npos;     // the run's first opening quote
    std::size_t nameOpen = npos;  // a name's opening quote whose closing one is still to come
    std::size_t lastOpen = npos, lastClose = npos;  // the run's latest quotes
    bool lastIsName = false;
};

}  // namespace

// Everything the scan carries from one block to the next, so that it can stop after any block
// and go on when more of the body has arrived.
struct CompactScan::State {
    CompactShape shape;
    Walk walk{shape};
    std::size_t base = 0;      // the next block's first byte
    std::size_t utf8From = 0;  // checked as UTF-8 up to here
    bool failed = false;
    std::uint64_t inString = 0;  // all ones when the previous block ended inside a string
    std::uint64_t scalarCarry = 0;
    std::size_t skipTo = npos;       // the last position already taken with a string
    std::size_t pendingOpen = npos;  // a string whose closing quote is in a later block
    Run run;
    // Runs that end in the block they began in gain nothing: after each, none is tried again for
    // twice as many bytes as after the one before, up to 1 KiB.
    std::size_t runsFrom = 0;
    std::size_t runsBackOff = 64;
};

namespace {

// The scan of the blocks from state.base up to `upto` (a block boundary, or the body's end),
// for one way of classifying the bytes of a block. Always inlined, so that each caller's
// instruction set applies to all of it. False: the body is not for this path.
template <Masks (*masksOf)(const unsigned char*), std::uint64_t (*parityOf)(std::uint64_t)>
[[gnu::always_inline]] inline bool scanBlocks(CompactScan::State& state, std::string_view body,
                                              std::size_t upto) {
    Walk& walk = state.walk;
    CompactShape& shape = state.shape;
    walk.see(body);
    std::uint64_t& inString = state.inString;
    std::uint64_t& scalarCarry = state.scalarCarry;
    std::size_t& skipTo = state.skipTo;
    std::size_t& pendingOpen = state.pendingOpen;
    Run& run = state.run;
    std::size_t& runsFrom = state.runsFrom;
    std::size_t& runsBackOff = state.runsBackOff;
    alignas(16) unsigned char tail[64];
    for (std::size_t base = state.base; base < upto; base += 64) {
        state.base = base + 64;
        const std::size_t n = std::min<std::size_t>(64, body.size() - base);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(body.data()) + base;
        if (n < 64) {
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, p, n);
            p = tail;
        }
        const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        const Masks m = masksOf(p);
        // Escapes need the full reader; so, for simplicity, does whitespace between tokens.
        if (m.backslash & valid) return false;
        const std::uint64_t quote = m.quote & valid;
        const bool startsInString = inString != 0;
        const std::uint64_t inside = parityOf(quote) ^ inString;  // opening quote and contents
        inString = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
        const std::uint64_t outside = ~(inside | quote) & valid;
        if ((m.control & inside & valid) || (m.low & outside)) return false;
        const std::uint64_t structural = m.structural & outside;
        const std::uint64_t scalarBytes = outside & ~structural;
        const std::uint64_t scalarStarts = scalarBytes & ~((scalarBytes << 1) | scalarCarry);
        scalarCarry = scalarBytes >> 63;

        // Runs of "name":"value","name":... members, the bulk of an answer, are checked with
        // the masks alone, over as many blocks as they last: each closing quote is followed by a
        // separator, each separator by an opening quote, nothing else lies outside the strings,
        // and colons and commas take turns. Where that fails, the walk takes over at the last
        // string that began before, in the state the run leaves it.
        const std::uint64_t colon = m.colon & outside;
        const std::uint64_t comma = m.comma & outside;
        const std::uint64_t opens = quote & inside;
        const std::uint64_t closes = quote & ~inside;
        std::size_t pairsFrom = std::max(base, runsFrom);  // no run starts before this
        // The run from bit `first` on: gives the first bit that breaks it (64: none) and takes
        // the names before it, or before the string the walk takes over at.
        const auto advance = [&](int first) __attribute__((always_inline)) {
            const std::uint64_t from = ~std::uint64_t{0} << first;
            const std::uint64_t separator = (colon | comma) & from;
            const std::uint64_t open = opens & from;
            const std::uint64_t close = closes & from;
            // Set where the run is in (or at the separator after) a value.
            const std::uint64_t parity = parityOf(separator);
            const std::uint64_t inValue = run.valueNext ? ~parity : parity;
            const std::uint64_t bad = (((close << 1) | run.afterClose) & ~separator) |
                                      (((separator << 1) | run.afterSeparator) & ~open) |
                                      (outside & ~separator) | ~valid | (colon & ~inValue) |
                                      (comma & inValue);
            const std::uint64_t badHere = bad & from;
            const int end = badHere ? __builtin_ctzll(badHere) : 64;
            std::uint64_t names = ~inValue;
            if (end < 64) {
                // The walk takes over at the string that began last before `end`.
                const std::uint64_t before = open & ((std::uint64_t{1} << end) - 1);
                if (before) {
                    const int at = 63 - __builtin_clzll(before);
                    run.lastOpen = base + static_cast<std::size_t>(at);
                    run.lastIsName = !((inValue >> at) & 1);
                    names &= (std::uint64_t{1} << at) - 1;
                } else {
                    names = 0;
                }
            }
            std::uint64_t nameOpens = open & names;
            std::uint64_t nameCloses = close & names;
            if (nameCloses) {
                std::string_view* name =
                    walk.runNames(static_cast<std::size_t>(__builtin_popcountll(nameCloses)));
                const char* text = body.data() + base + 1;
                if (run.nameOpen != npos) {  // opened in an earlier block
                    const std::size_t shut =
                        base + static_cast<std::size_t>(__builtin_ctzll(nameCloses));
                    *name++ =
                        std::string_view(body.data() + run.nameOpen + 1, shut - run.nameOpen - 1);
                    nameCloses &= nameCloses - 1;
                    run.nameOpen = npos;
                }
                while (nameCloses) {
                    const int o = __builtin_ctzll(nameOpens);
                    const int c = __builtin_ctzll(nameCloses);
                    *name++ = std::string_view(text + o, static_cast<std::size_t>(c - o - 1));
                    nameOpens &= nameOpens - 1;
                    nameCloses &= nameCloses - 1;
                }
            }
            if (end == 64) {
                if (nameOpens)
                    run.nameOpen = base + static_cast<std::size_t>(__builtin_ctzll(nameOpens));
                if (open) {
                    const int at = 63 - __builtin_clzll(open);
                    run.lastOpen = base + static_cast<std::size_t>(at);
                    run.lastIsName = !((inValue >> at) & 1);
                }
                if (close)
                    run.lastClose = base + static_cast<std::size_t>(63 - __builtin_clzll(close));
                run.afterClose = close >> 63;
                run.afterSeparator = separator >> 63;
                run.valueNext = inValue >> 63;
            }
            return end;
        };
        // Hands the string at run.lastOpen to the walk, with what the run took before it.
        const auto handBack = [&](int end) __attribute__((always_inline)) {
            run.on = false;
            pairsFrom = base + static_cast<std::size_t>(end);
            if (run.lastOpen != run.start) walk.runEnded(run.lastIsName);
        };

        // A string is taken whole at its opening quote, so its closing quote (and a name's
        // colon) are no events of their own, in this block or a later one.
        std::uint64_t events = structural | quote | scalarStarts;
        if (run.on) {
            const int end = advance(0);
            if (end == 64) {
                events = 0;  // the run goes on in the next block
            } else {
                handBack(end);
                const std::size_t at = run.lastOpen;
                if (at >= base) {
                    events &= ~std::uint64_t{0} << (at - base);
                } else if (startsInString) {
                    pendingOpen = at;  // its closing quote is in this block or a later one
                } else {
                    if (run.lastIsName) walk.runNameBack();
                    skipTo = walk.quoted(at, run.lastClose);
                    if (skipTo == npos) return false;
                }
            }
        }
        if (skipTo != npos && skipTo >= base)
            events &= skipTo - base >= 63 ? 0 : ~std::uint64_t{0} << (skipTo - base + 1);
        // Takes the string from `open` to `close`, then those that follow it at once (name,
        // value, next name...) while their quotes are in this block.
        const auto strings = [&](std::size_t open, std::size_t close)
            __attribute__((always_inline)) {
            for (;;) {
                skipTo = walk.quoted(open, close);
                if (skipTo == npos) return false;
                if (skipTo + 1 >= base + n || body[skipTo + 1] != '"') break;
                // A run of members may follow: the masks take it.
                if (skipTo + 1 >= pairsFrom && walk.runMayStart()) break;
                open = skipTo + 1;
                const std::size_t at = open - base;
                const std::uint64_t later = at >= 63 ? 0 : quote & (~std::uint64_t{0} << (at + 1));
                if (!later) {
                    pendingOpen = open;  // it ends in a later block
                    break;
                }
                close = base + static_cast<std::size_t>(__builtin_ctzll(later));
            }
            events &= skipTo - base >= 63 ? 0 : ~std::uint64_t{0} << (skipTo - base + 1);
            return true;
        };
        if (pendingOpen != npos && quote) {
            const std::size_t open = pendingOpen;
            pendingOpen = npos;
            if (!strings(open, base + static_cast<std::size_t>(__builtin_ctzll(quote))))
                return false;
        }
        if (pendingOpen != npos) events = 0;  // the whole block lies inside that string
        while (events) {
            const int bit = __builtin_ctzll(events);
            const std::size_t pos = base + static_cast<std::size_t>(bit);
            if ((quote >> bit) & 1) {
                if (pos >= pairsFrom && ((opens >> bit) & 1) && walk.runMayStart()) {
                    run = Run{};
                    run.on = true;
                    run.valueNext = !walk.nameNext();
                    run.start = pos;
                    const int end = advance(bit);
                    if (end == 64) {  // the run goes on in the next block
                        runsBackOff = 64;
                        break;
                    }
                    handBack(end);
                    runsFrom = pairsFrom = base + runsBackOff;
                    runsBackOff = std::min<std::size_t>(2 * runsBackOff, 1024);
                    if (run.lastOpen != pos) {
                        events &= ~std::uint64_t{0} << (run.lastOpen - base);
                        continue;
                    }
                }
                const std::uint64_t later =
                    bit == 63 ? 0 : quote & (~std::uint64_t{0} << (bit + 1));
                if (!later) {
                    pendingOpen = pos;
                    break;
                }
                if (!strings(pos, base + static_cast<std::size_t>(__builtin_ctzll(later))))
                    return false;
                continue;
            }
            if (!walk.token(pos)) return false;
            events &= events - 1;
        }
        // "/" is written "\/": where one lies is kept, for the kept value's check.
        for (std::uint64_t slash = m.slash & valid; slash; slash &= slash - 1) {
            if (shape.slashes.size() == CompactShape::maxSlashes) return false;
            shape.slashes.push_back(static_cast<std::uint32_t>(
                base + static_cast<std::size_t>(__builtin_ctzll(slash))));
        }
    }
    return true;
}

#if defined(__x86_64__)
// Compiled for AVX2 whatever the build's target; only called where the processor has it.
#define MERVANE_WIDE __attribute__((target("avx2,pclmul")))

MERVANE_WIDE inline std::uint64_t bitsOfWide(__m256i lo, __m256i hi) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

MERVANE_WIDE inline __m256i atMostWide(__m256i x, char limit) {  // x <= limit, unsigned
    return _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(limit)), x);
}

MERVANE_WIDE inline __m256i bracesWide(__m256i x) {
    const __m256i folded = _mm256_or_si256(x, _mm256_set1_epi8(0x20));  // '[' -> '{', ']' -> '}'
    return _mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('{')),
                           _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('}')));
}

MERVANE_WIDE Masks masksOfWide(const unsigned char* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i slash = _mm256_set1_epi8('/');
    Masks m;
    m.quote = bitsOfWide(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote));
    m.low = bitsOfWide(atMostWide(lo, 0x20), atMostWide(hi, 0x20));
    const __m256i colon = _mm256_set1_epi8(':');
    const __m256i comma = _mm256_set1_epi8(',');
    m.colon = bitsOfWide(_mm256_cmpeq_epi8(lo, colon), _mm256_cmpeq_epi8(hi, colon));
    m.comma = bitsOfWide(_mm256_cmpeq_epi8(lo, comma), _mm256_cmpeq_epi8(hi, comma));
    m.structural = m.colon | m.comma | bitsOfWide(bracesWide(lo), bracesWide(hi));
    // Rare in answers: told apart only when one of them is there at all.
    const __m256i rareLo =
        _mm256_or_si256(_mm256_cmpeq_epi8(lo, backslash), _mm256_cmpeq_epi8(lo, slash));
    const __m256i rareHi =
        _mm256_or_si256(_mm256_cmpeq_epi8(hi, backslash), _mm256_cmpeq_epi8(hi, slash));
    if (bitsOfWide(rareLo, rareHi)) {
        m.backslash =
            bitsOfWide(_mm256_cmpeq_epi8(lo, backslash), _mm256_cmpeq_epi8(hi, backslash));
        m.slash = bitsOfWide(_mm256_cmpeq_epi8(lo, slash), _mm256_cmpeq_epi8(hi, slash));
    }
    if (m.low) m.control = bitsOfWide(atMostWide(lo, 0x1f), atMostWide(hi, 0x1f));
    return m;
}

// prefixXor in one carry-less multiplication by all ones.
MERVANE_WIDE inline std::uint64_t prefixXorWide(std::uint64_t x) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

MERVANE_WIDE bool scanWide(CompactScan::State& state, std::string_view body, std::size_t upto) {
    return scanBlocks<masksOfWide, prefixXorWide>(state, body, upto);
}
#undef MERVANE_WIDE
#endif

bool scanNarrow(CompactScan::State& state, std::string_view body, std::size_t upto) {
    return scanBlocks<masksOf, prefixXor>(state, body, upto);
}

}  // namespace

CompactScan::CompactScan(bool wide) : state_(std::make_unique<State>()), scan_(scanNarrow) {
#if defined(__x86_64__)
    // Twice the bytes per step where the processor has them; the same result either way.
    if (wide && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul"))
        scan_ = scanWide;
#else
    (void)wide;
#endif
}

CompactScan::~CompactScan() = default;
CompactScan::CompactScan(CompactScan&&) noexcept = default;
CompactScan& CompactScan::operator=(CompactScan&&) noexcept = default;

bool CompactScan::step(std::string_view body, std::size_t upto) {
    // The scan keeps views into the body: where the body has moved, it starts again.
    if (body.data() != at_) {
        if (state_->base > 0) state_ = std::make_unique<State>();
        at_ = body.data();
    }
    State& s = *state_;
    if (s.failed) return false;
    if (body.size() >= std::numeric_limits<std::uint32_t>::max()) return s.failed = true, false;
    // UTF-8 up to the last byte that can start a character: a character cut there is checked
    // whole next time (and one that never ends fails then). A character has at most three
    // continuation bytes, so four in a row are a fault at once.
    const auto continues = [&](std::size_t at) {
        return at < body.size() && (static_cast<unsigned char>(body[at]) & 0xC0) == 0x80;
    };
    std::size_t cut = upto;
    for (int back = 0; back < 3 && cut > s.utf8From && continues(cut); ++back) --cut;
    if (cut > s.utf8From && continues(cut)) return s.failed = true, false;
    if (!simdjson::validate_utf8(body.data() + s.utf8From, cut - s.utf8From))
        return s.failed = true, false;
    s.utf8From = cut;
    if (!scan_(s, body, upto)) return s.failed = true, false;
    return true;
}

void CompactScan::grew(std::string_view body) {
    // Every whole block but the last: the scan looks a few bytes past a block's end.
    if (body.size() < 128) return;
    step(body, (body.size() - 64) / 64 * 64);
}

std::optional<CompactShape> CompactScan::finish(std::string_view body) {
    State& s = *state_;
    if (body.empty() || !step(body, body.size())) return std::nullopt;
    if (s.inString || s.pendingOpen != npos || s.run.on || !s.walk.finish()) return std::nullopt;
    s.shape.body = body;
    return std::move(s.shape);
}

std::optional<CompactShape> scanCompact(std::string_view body, bool wide) {
    return CompactScan(wide).finish(body);
}

std::optional<Slice> keptSlice(const CompactShape& shape,
                               std::optional<std::string_view> instrument) {
    const RawValue root = shape.root();
    const std::optional<RawValue> kept =
        instrument ? swapKept(root, *instrument) : optionsKept(root);
    if (!kept || shape.slashIn(kept->begin(), kept->end())) return std::nullopt;
    return Slice{kept->begin(), kept->end() - kept->begin()};
}

bool CompactShape::slashIn(std::size_t from, std::size_t to) const {
    for (const std::uint32_t at : slashes)
        if (at >= from && at < to) return true;
    return false;
}

std::optional<Slice> compactScreen(std::string_view body,
                                   std::optional<std::string_view> instrument, bool wide) {
    const std::optional<CompactShape> shape = scanCompact(body, wide);
    if (!shape) return std::nullopt;
    return keptSlice(*shape, instrument);
}

}  // namespace mervane
