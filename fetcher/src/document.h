// JSON values as read from an answer, the strict reader, and the compact writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mervane {

struct Document;  // a whole text read flat: nodes in document order, strings in one buffer

// One value inside the document it came from (shared, read-only): cheap to copy.
class Value {
  public:
    enum class Kind : std::uint8_t { null, falseValue, trueValue, number, string, array, object };

    Kind kind() const;
    bool isObject() const { return kind() == Kind::object; }
    bool isArray() const { return kind() == Kind::array; }
    bool isString(std::string_view s) const { return kind() == Kind::string && text() == s; }
    // A number's exact original token, or a string's unescaped UTF-8; empty otherwise.
    std::string_view text() const;
    // The member with this name (names are unique, see readJson), or nothing.
    std::optional<Value> find(std::string_view name) const;
    // An array's items, or an object's member values, in order.
    std::vector<Value> items() const;
    // A standalone string value.
    static Value string(std::string_view text);

  private:
    friend std::optional<Value> readJson(std::string& buffer);
    friend void writeJson(const Value& value, std::string& out);
    Value(std::shared_ptr<const Document> doc, std::uint32_t at) : doc_(std::move(doc)), at_(at) {}
    std::shared_ptr<const Document> doc_;
    std::uint32_t at_;
};

// Deepest nesting of arrays and objects accepted; deeper input is refused, not walked.
inline constexpr int maxDepth = 512;

// Extra bytes the reader needs after the text, inside the buffer's capacity.
inline constexpr std::size_t readPadding = 64;

// Strict RFC 8259 reading of a whole text whose top level is an object or an array: nothing but
// whitespace after it, valid UTF-8, no lone surrogate escapes, every number checked against the
// grammar and kept as written. The text is `buffer`; its capacity is grown to hold the padding if
// needed. A member name that occurs more than once in an object keeps its last value (as a
// dictionary-building reader does); lookups and output see only that one.
std::optional<Value> readJson(std::string& buffer);

// True when `token` is exactly one JSON number.
bool isJsonNumber(std::string_view token);

// Compact text: no whitespace, "/" written "\/", characters beyond ASCII as raw UTF-8, control
// characters escaped, numbers with their original text.
void writeJson(const Value& value, std::string& out);

// The result document: one object with a member per entry.
using ResultMap = std::map<std::string, Value>;
std::string writeDocument(const ResultMap& result);

}  // namespace mervane
