// A second, deliberately plain JSON reader written from RFC 8259, and comparisons between what it
// reads and the fetcher's values. The fuzz targets hold the fetcher's reader and writer against it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace fuzzsupport {

struct Json {
    using Kind = mervane::Value::Kind;
    Kind kind = Kind::null;
    std::string text;                // number: its token; string: its unescaped UTF-8
    std::vector<Json> items;         // array items, or object member values
    std::vector<std::string> names;  // object: the member names, one per item

    const Json* find(std::string_view name) const;
};

// Strict reading of a whole text whose top level is an object or an array: whitespace only
// around tokens, valid UTF-8, escapes paired where they are surrogates, numbers by the grammar,
// at most `maxDepth` nested arrays and objects. A repeated member name keeps its last value, at
// the place of that last occurrence.
std::optional<Json> readStrict(std::string_view text, int maxDepth);

// Empty when `value` holds the same as `model` (kinds, texts, order of items and member names,
// lookups by name); otherwise where they first differ.
std::string difference(const mervane::Value& value, const Json& model);

// Empty when `text`, the output of the compact writer, has the writer's form: no raw control
// character, every "/" escaped, no whitespace between tokens, \u escapes only for control
// characters; otherwise what is wrong.
std::string writerFormFault(std::string_view text);

// Is `text` valid UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF)?
bool validUtf8(std::string_view text);

}  // namespace fuzzsupport
