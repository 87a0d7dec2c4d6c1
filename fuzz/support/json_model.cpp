/*
 * Reads JSON by recursive descent into a plain tree and compares that tree with the fetcher's
 * values. Reader moves a single position through the text; its methods return false at the first
 * fault, and document() then discards the partial tree. Strings pass through the UTF-8 helpers,
 * whether their characters stand raw or as escapes. compare() walks a fetcher value and a model
 * tree in step and words the first mismatch with its path. writerFormFault() works without the
 * reader: it scans output bytes for spelling that a parsed tree would no longer show.
 */
#include "json_model.h"

#include <cstdint>
#include <unordered_map>

namespace fuzzsupport {

namespace {

using Kind = Json::Kind;

// Length of the UTF-8 sequence at s[i], or 0 when it is not a valid one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    // Past the end this yields 0x100, above any byte, so a sequence cut short fails its range test
    // without reading out of bounds.
    const auto at = [&](std::size_t k) -> unsigned {
        return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u;
    };
    const unsigned lead = at(i);
    // The default range fits an ordinary continuation byte; some lead bytes narrow it for the
    // second byte.
    const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return at(k) >= lo && at(k) <= hi;
    };
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 fall through to the final 0, as they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return cont(i + 1) ? 2 : 0;
    // A second byte under 0xA0 would encode a value below U+0800, which has a shorter form.
    if (lead == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
    // The cap of 0x9F shuts out the surrogates U+D800 to U+DFFF. This must come before the next
    // test, whose lead range includes 0xED.
    if (lead == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
    if (lead >= 0xE1 && lead <= 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
    // A second byte under 0x90 would be an overlong form of a value below U+10000.
    if (lead == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    // A second byte above 0x8F would go beyond U+10FFFF.
    if (lead == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    return 0;
}

// U+20AC takes the third branch and becomes E2 82 AC. Surrogates would be encoded without
// complaint, so the caller has to sort them out first.
void appendUtf8(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class Reader {
  public:
    // Holds only a view, so the text must outlive the reader; the tree owns its strings and may
    // outlive both.
    Reader(std::string_view text, int maxDepth) : s_(text), maxDepth_(maxDepth) {}

    std::optional<Json> document() {
        Json root;
        space();
        if (peek() == '{') {
            if (!object(root, 1)) return std::nullopt;
        } else if (peek() == '[') {
            if (!array(root, 1)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        space();
        // Anything but whitespace after the top-level value fails the whole text.
        if (i_ != s_.size()) return std::nullopt;
        return root;
    }

  private:
    // The unsigned cast keeps byte 0xFF apart from the -1 that marks the end.
    int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
    bool eat(char c) {
        if (peek() != static_cast<unsigned char>(c)) return false;
        ++i_;
        return true;
    }
    void space() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++i_;
    }
    bool word(std::string_view w) {
        // substr() shortens at the end of the text, so "tru" simply does not match. "truex" passes
        // here, but the enclosing array or object then finds "x" where it needs a comma or its
        // closing bracket.
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }

    // `depth` is the level of the enclosing container; only arrays and objects add to it.
    bool value(Json& out, int depth) {
        switch (peek()) {
            case '{':
                return object(out, depth + 1);
            case '[':
                return array(out, depth + 1);
            case '"':
                out.kind = Kind::string;
                return string(out.text);
            case 't':
                out.kind = Kind::trueValue;
                return word("true");
            case 'f':
                out.kind = Kind::falseValue;
                return word("false");
            case 'n':
                out.kind = Kind::null;
                return word("null");
            default:
                // Any other byte lands here, as does the end of the text; number() refuses both
                // for want of a digit.
                out.kind = Kind::number;
                return number(out.text);
        }
    }

    bool array(Json& out, int depth) {
        // Checked before descending, which also bounds the recursion. With a maximum of 2, "[[1]]"
        // passes and "[[[1]]]" fails.
        if (depth > maxDepth_) return false;
        out.kind = Kind::array;
        ++i_;  // [
        space();
        // The empty array is settled before the loop, so in "[1,]" the bracket after the comma is
        // read as a value and fails.
        if (eat(']')) return true;
        for (;;) {
            space();
            Json item;
            if (!value(item, depth)) return false;
            out.items.push_back(std::move(item));
            space();
            if (eat(']')) return true;
            if (!eat(',')) return false;
        }
    }

    bool object(Json& out, int depth) {
        if (depth > maxDepth_) return false;
        out.kind = Kind::object;
        ++i_;  // {
        space();
        // Members are gathered locally first, because which occurrence of a name is the last is
        // known only at the closing brace.
        std::vector<std::string> names;
        std::vector<Json> values;
        if (!eat('}')) {
            for (;;) {
                space();
                std::string name;
                if (peek() != '"' || !string(name)) return false;
                space();
                if (!eat(':')) return false;
                space();
                Json item;
                if (!value(item, depth)) return false;
                names.push_back(std::move(name));
                values.push_back(std::move(item));
                space();
                if (eat('}')) break;
                if (!eat(',')) return false;
            }
        }
        // For {"a":1,"b":2,"a":3} the map ends as a=2, b=1, so index 0 is skipped and the object
        // holds b:2, then a:3.
        std::unordered_map<std::string, std::size_t> last;
        for (std::size_t k = 0; k < names.size(); ++k) last[names[k]] = k;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (last[names[k]] != k) continue;
            // Moving the name out is harmless: the map has its own copy, and no later index
            // carries the same name. Both lists grow together, so names[k] stays the name of
            // items[k].
            out.names.push_back(std::move(names[k]));
            out.items.push_back(std::move(values[k]));
        }
        return true;
    }

    bool hex4(std::uint32_t& cp) {
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const int c = peek();
            std::uint32_t d = 0;
            if (c >= '0' && c <= '9') {
                d = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                d = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                d = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            cp = cp * 16 + d;
            ++i_;
        }
        return true;
    }

    // Expects the position on the opening quote, which the callers have checked, and appends to
    // `out`.
    bool string(std::string& out) {
        ++i_;  // "
        for (;;) {
            const int c = peek();
            if (c < 0) return false;
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++i_;
                const int e = peek();
                // Steps on even at the end of the text; there `e` is -1, which reaches the default
                // case and fails before another read.
                ++i_;
                switch (e) {
                    case '"':
                        out += '"';
                        break;
                    case '\\':
                        out += '\\';
                        break;
                    case '/':
                        out += '/';
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'u': {
                        std::uint32_t cp = 0;
                        if (!hex4(cp)) return false;
                        // A low surrogate is valid only behind a high one, and the branch below
                        // consumes those, so one met here stands alone.
                        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            std::uint32_t low = 0;
                            if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                                return false;
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        }
                        appendUtf8(cp, out);
                        break;
                    }
                    default:
                        return false;
                }
                continue;
            }
            // Copies a character whole, so a quote or backslash is only ever looked for at the
            // start of a character.
            const std::size_t n = utf8Length(s_, i_);
            if (n == 0) return false;
            out.append(s_.substr(i_, n));
            i_ += n;
        }
    }

    bool number(std::string& out) {
        const std::size_t start = i_;
        const auto digit = [&] { return peek() >= '0' && peek() <= '9'; };
        eat('-');
        if (!digit()) return false;
        // No digit may follow a leading zero: "01" ends the number after "0", and the container
        // then fails on the "1".
        if (!eat('0'))
            while (digit()) ++i_;
        if (eat('.')) {
            if (!digit()) return false;
            while (digit()) ++i_;
        }
        if (eat('e') || eat('E')) {
            if (!eat('+')) eat('-');
            if (!digit()) return false;
            while (digit()) ++i_;
        }
        // Keeps the token as written, so no precision is lost and "1.0" stays distinct from "1".
        out = std::string(s_.substr(start, i_ - start));
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int maxDepth_;
};

const char* kindName(Kind k) {
    switch (k) {
        case Kind::null:
            return "null";
        case Kind::falseValue:
            return "false";
        case Kind::trueValue:
            return "true";
        case Kind::number:
            return "number";
        case Kind::string:
            return "string";
        case Kind::array:
            return "array";
        case Kind::object:
            return "object";
    }
    return "?";
}

std::string compare(const mervane::Value& value, const Json& model, const std::string& path) {
    // Kinds are compared first, so everything below can branch on the model's kind alone.
    if (value.kind() != model.kind)
        return path + ": kind " + kindName(value.kind()) + ", expected " + kindName(model.kind);
    if (model.kind == Kind::number || model.kind == Kind::string) {
        if (value.text() != model.text)
            return path + ": text \"" + std::string(value.text()) + "\", expected \"" + model.text +
                   "\"";
        return {};
    }
    if (model.kind != Kind::array && model.kind != Kind::object) {
        if (!value.text().empty()) return path + ": a literal with a text";
        return {};
    }
    const std::vector<mervane::Value> items = value.items();
    // Equal counts are needed before the loop, which uses one index for both lists.
    if (items.size() != model.items.size())
        return path + ": " + std::to_string(items.size()) + " items, expected " +
               std::to_string(model.items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        const bool object = model.kind == Kind::object;
        // Extends the path by member name or index, giving for example "$.data[0].instId".
        const std::string at =
            path + (object ? "." + model.names[k] : "[" + std::to_string(k) + "]");
        if (std::string d = compare(items[k], model.items[k], at); !d.empty()) return d;
        if (!object) continue;
        // The lookup must land on the same member (checked shallowly: the walk above covers it).
        const std::optional<mervane::Value> found = value.find(model.names[k]);
        if (!found) return at + ": find() gives nothing";
        if (found->kind() != items[k].kind() || found->text() != items[k].text() ||
            found->items().size() != items[k].items().size())
            return at + ": find() gives another member";
    }
    if (model.kind == Kind::array && value.find("").has_value())
        return path + ": find() on an array";
    return {};
}

}  // namespace

// The pointer leads into `items` and lasts only while that list is unchanged. Arrays and scalars
// have no names and give null.
const Json* Json::find(std::string_view name) const {
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return &items[k];
    return nullptr;
}

std::optional<Json> readStrict(std::string_view text, int maxDepth) {
    return Reader(text, maxDepth).document();
}

std::string difference(const mervane::Value& value, const Json& model) {
    return compare(value, model, "$");
}

bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        if (n == 0) return false;
        // The length is at least 1 here, so the loop always advances; an empty text counts as
        // valid.
        i += n;
    }
    return true;
}

std::string writerFormFault(std::string_view text) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::string at = " at byte " + std::to_string(i);
        // Applies inside and outside strings, which leaves the space as the only blank to test for
        // below.
        if (c < 0x20) return "raw control character" + at;
        if (!inString) {
            if (c == ' ') return "blank between tokens" + at;
            if (c == '/') return "solidus outside a string" + at;
            if (c == '"') inString = true;
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '/') {
            return "unescaped solidus" + at;
        } else if (c == '\\') {
            if (i + 1 >= text.size()) return "escape at the end";
            // Skipping the escaped character keeps \" from ending the string and \/ from counting
            // as a bare solidus.
            const char e = text[++i];
            if (e == 'u') {
                const std::string_view digits = text.substr(i + 1, 4);
                // The size test comes first, so digits[2] exists. "001f" passes, while "0041"
                // fails because its third digit is above 1.
                if (digits.size() != 4 || digits.substr(0, 2) != "00" || digits[2] > '1')
                    return "\\u escape of a character that is not a control character" + at;
                i += 4;
            }
        }
    }
    return {};
}

}  // namespace fuzzsupport
