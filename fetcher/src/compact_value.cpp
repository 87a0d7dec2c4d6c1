// Values of a scanned body (compact_screen.h), read in place. The scanner has already checked
// the whole text, so reading here only has to find where things end: no escapes, no
// whitespace, strings end at the next quote.
#include <cstring>

#include "compact_screen.h"

namespace mervane {

namespace {

// One past the end of the value whose first byte is at `at`.
std::uint32_t valueEnd(std::string_view body, std::uint32_t at) {
    const char* p = body.data();
    std::size_t i = at;
    switch (p[i]) {
        case '"':
            return static_cast<std::uint32_t>(body.find('"', i + 1) + 1);
        case '{':
        case '[': {
            int depth = 0;
            for (;; ++i) {
                const char c = p[i];
                if (c == '"') {
                    i = body.find('"', i + 1);
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return static_cast<std::uint32_t>(i + 1);
                }
            }
        }
        default:
            while (i < body.size() && p[i] != ',' && p[i] != ']' && p[i] != '}') ++i;
            return static_cast<std::uint32_t>(i);
    }
}

}  // namespace

RawValue CompactShape::root() const {
    return RawValue(*this, 0, static_cast<std::uint32_t>(body.size()));
}

std::optional<RawValue> RawValue::find(std::string_view name) const {
    if (!isObject()) return std::nullopt;
    const std::string_view body = shape_->body;
    if (begin_ == 0) {  // the top object: its members are listed
        for (std::size_t i = 0; i < shape_->members.size(); ++i) {
            const CompactShape::Member& m = shape_->members[i];
            if (m.name == name)
                return RawValue(*shape_, m.valueBegin, m.valueEnd, static_cast<std::uint32_t>(i));
        }
        return std::nullopt;
    }
    std::uint32_t at = begin_ + 1;
    while (body[at] == '"') {
        const auto close = static_cast<std::uint32_t>(body.find('"', at + 1));
        const std::uint32_t value = close + 2;  // after the colon
        const std::uint32_t end = valueEnd(body, value);
        if (body.substr(at + 1, close - at - 1) == name) return RawValue(*shape_, value, end);
        at = body[end] == ',' ? end + 1 : end;
    }
    return std::nullopt;
}

RawItems RawValue::items() const {
    return RawItems(*this);
}

RawItems::RawItems(const RawValue& array) : array_(array) {
    if (!array.isArray()) {
        from_ = to_ = array.end_;  // nothing to go through
        return;
    }
    if (array.member_ != RawValue::none) {
        const CompactShape::Member& m = array.shape_->members[array.member_];
        listed_ = true;
        from_ = m.itemsFrom;
        to_ = m.itemsTo;
        return;
    }
    // From the text: positions of the items' first bytes; the closing bracket ends the list.
    from_ = array.begin_ + 1;
    to_ = array.end_ - 1;
}

RawItems::iterator RawItems::begin() const {
    return iterator(this, from_);
}
RawItems::iterator RawItems::end() const {
    return iterator(this, to_);
}

RawValue RawItems::iterator::operator*() const {
    const CompactShape& shape = *items_->array_.shape_;
    if (!items_->listed_) return RawValue(shape, at_, valueEnd(shape.body, at_));
    const std::uint32_t first = shape.items[at_];
    // Listed items are followed by a comma, the last by the array's closing bracket.
    const std::uint32_t end =
        at_ + 1 < items_->to_ ? shape.items[at_ + 1] - 1 : items_->array_.end_ - 1;
    return RawValue(shape, first, end);
}

RawItems::iterator& RawItems::iterator::operator++() {
    if (items_->listed_) {
        ++at_;
    } else {
        const std::uint32_t end = valueEnd(items_->array_.shape_->body, at_);
        at_ = items_->array_.shape_->body[end] == ',' ? end + 1 : end;
    }
    return *this;
}

}  // namespace mervane
