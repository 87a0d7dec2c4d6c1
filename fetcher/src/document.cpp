#include "document.h"

#include "utf8.h"

#include <algorithm>
#include <array>

namespace mervane {

using Kind = Value::Kind;

namespace {

// An object is a node followed by, per member, a name node (a string) and the value's nodes; an
// array is a node followed by its items' nodes.
struct Node {
    Kind kind = Kind::null;
    bool dropped = false;   // a member name that occurs again later in its object
    std::uint32_t end = 0;  // one past this value's last node
    std::uint32_t offset = 0;
    std::uint32_t length = 0;  // text in Document::texts: number token, string, member name
};

}  // namespace

struct Document {
    std::vector<Node> nodes;
    std::string texts;

    std::string_view text(std::uint32_t i) const {
        return std::string_view(texts).substr(nodes[i].offset, nodes[i].length);
    }
    // Calls f(name node, value node) for each member of the object at `i` that counts.
    template <class F>
    void forMembers(std::uint32_t i, F&& f) const {
        for (std::uint32_t k = i + 1; k < nodes[i].end; k = nodes[k + 1].end)
            if (!nodes[k].dropped) f(k, k + 1);
    }
    template <class F>
    void forItems(std::uint32_t i, F&& f) const {
        for (std::uint32_t k = i + 1; k < nodes[i].end; k = nodes[k].end) f(k);
    }
};

Kind Value::kind() const {
    return doc_->nodes[at_].kind;
}

std::string_view Value::text() const {
    const Kind k = kind();
    return k == Kind::number || k == Kind::string ? doc_->text(at_) : std::string_view();
}

std::optional<Value> Value::find(std::string_view name) const {
    if (!isObject()) return std::nullopt;
    std::optional<Value> found;
    doc_->forMembers(at_, [&](std::uint32_t n, std::uint32_t v) {
        if (!found && doc_->text(n) == name) found = Value(doc_, v);
    });
    return found;
}

std::vector<Value> Value::items() const {
    std::vector<Value> result;
    if (isArray()) doc_->forItems(at_, [&](std::uint32_t i) { result.push_back(Value(doc_, i)); });
    if (isObject())
        doc_->forMembers(at_,
                         [&](std::uint32_t, std::uint32_t v) { result.push_back(Value(doc_, v)); });
    return result;
}

Value Value::string(std::string_view text) {
    auto doc = std::make_shared<Document>();
    doc->texts = text;
    doc->nodes.push_back(Node{Kind::string, false, 1, 0, static_cast<std::uint32_t>(text.size())});
    return Value(std::move(doc), 0);
}

bool isJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    if (i < t.size() && t[i] == '-') ++i;
    if (!digit(i)) return false;
    if (t[i] == '0') {
        ++i;
    } else {
        while (digit(i)) ++i;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    return i == t.size();
}

namespace {

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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

// Reads a whole text (already known to be valid UTF-8) into a Document, checking every byte of
// it against the grammar on the way: a recursive descent, at most maxDepth containers deep.
class Reader {
  public:
    Reader(std::string_view text, Document& doc) : text_(text), doc_(doc) {}

    // The top level is an object or an array, with nothing but whitespace after it.
    bool read() {
        space();
        if (at_ >= text_.size() || (text_[at_] != '{' && text_[at_] != '[')) return false;
        if (!value(1)) return false;
        space();
        return at_ == text_.size();
    }

  private:
    void space() {
        while (at_ < text_.size() && isJsonSpace(text_[at_])) ++at_;
    }

    bool take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // `depth`: the containers this value would be inside of, itself included.
    bool value(int depth) {
        if (at_ >= text_.size()) return false;
        switch (text_[at_]) {
            case '{':
                return object(depth);
            case '[':
                return array(depth);
            case '"': {
                const std::uint32_t node = push(Kind::string);
                if (!string()) return false;
                finishText(node);
                return true;
            }
            case 't':
                return literal("true", Kind::trueValue);
            case 'f':
                return literal("false", Kind::falseValue);
            case 'n':
                return literal("null", Kind::null);
            default:
                return number();
        }
    }

    bool literal(std::string_view word, Kind kind) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        push(kind);
        return true;
    }

    bool number() {
        const std::size_t from = at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' ||
                  c == 'E'))
                break;
            ++at_;
        }
        const std::string_view token = text_.substr(from, at_ - from);
        if (!isJsonNumber(token)) return false;
        const std::uint32_t node = push(Kind::number);
        doc_.texts.append(token);
        finishText(node);
        return true;
    }

    bool array(int depth) {
        if (depth > maxDepth) return false;
        const std::uint32_t at = push(Kind::array);
        ++at_;
        space();
        if (!take(']')) {
            for (;;) {
                space();
                if (!value(depth + 1)) return false;
                space();
                if (take(']')) break;
                if (!take(',')) return false;
            }
        }
        close(at);
        return true;
    }

    bool object(int depth) {
        if (depth > maxDepth) return false;
        const std::uint32_t at = push(Kind::object);
        ++at_;
        space();
        if (!take('}')) {
            for (;;) {
                space();
                if (at_ >= text_.size() || text_[at_] != '"') return false;
                const std::uint32_t name = push(Kind::string);
                if (!string()) return false;
                finishText(name);
                space();
                if (!take(':')) return false;
                space();
                if (!value(depth + 1)) return false;
                space();
                if (take('}')) break;
                if (!take(',')) return false;
            }
        }
        close(at);
        dropRepeatedNames(at);
        return true;
    }

    // The string at at_ (its opening quote), unescaped onto the texts.
    bool string() {
        ++at_;
        std::string& out = doc_.texts;
        for (;;) {
            std::size_t run = at_;
            while (run < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[run]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++run;
            }
            out.append(text_, at_, run - at_);
            at_ = run;
            if (at_ >= text_.size()) return false;
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c != '\\') return false;  // a control character
            if (!escape(out)) return false;
        }
    }

    // The escape at at_ (its backslash).
    bool escape(std::string& out) {
        if (at_ + 1 >= text_.size()) return false;
        const char e = text_[at_ + 1];
        at_ += 2;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {              // a high one needs its low one next
            std::uint32_t low = 0;
            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(cp, out);
        return true;
    }

    bool hex4(std::uint32_t& cp) {
        if (text_.size() - at_ < 4) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(text_[at_ + static_cast<std::size_t>(i)]);
            if (h < 0) return false;
            cp = cp << 4 | static_cast<std::uint32_t>(h);
        }
        at_ += 4;
        return true;
    }

    std::uint32_t push(Kind kind) {
        const auto at = static_cast<std::uint32_t>(doc_.nodes.size());
        doc_.nodes.push_back(
            Node{kind, false, at + 1, static_cast<std::uint32_t>(doc_.texts.size()), 0});
        return at;
    }

    // The node's text is everything appended to the texts since it was pushed.
    void finishText(std::uint32_t node) {
        doc_.nodes[node].length =
            static_cast<std::uint32_t>(doc_.texts.size() - doc_.nodes[node].offset);
    }

    void close(std::uint32_t at) {
        doc_.nodes[at].end = static_cast<std::uint32_t>(doc_.nodes.size());
    }

    // The last of a repeated name wins: every earlier member with that name is dropped.
    void dropRepeatedNames(std::uint32_t at) {
        names_.clear();
        doc_.forMembers(at, [&](std::uint32_t n, std::uint32_t) { names_.push_back(n); });
        const auto same = [&](std::uint32_t a, std::uint32_t b) {
            return doc_.text(a) == doc_.text(b);
        };
        if (names_.size() <= 32) {
            for (std::size_t i = 0; i < names_.size(); ++i)
                for (std::size_t k = i + 1; k < names_.size(); ++k)
                    if (same(names_[i], names_[k])) {
                        doc_.nodes[names_[i]].dropped = true;
                        break;
                    }
            return;
        }
        // Many members: sort by name so hostile input cannot make this quadratic.
        std::stable_sort(names_.begin(), names_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return doc_.text(a) < doc_.text(b);
        });
        for (std::size_t i = 0; i + 1 < names_.size(); ++i)
            if (same(names_[i], names_[i + 1])) doc_.nodes[names_[i]].dropped = true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    Document& doc_;
    std::vector<std::uint32_t> names_;
};

}  // namespace

std::optional<Value> readJson(std::string& buffer) {
    if (!isValidUtf8(buffer)) return std::nullopt;
    auto doc = std::make_shared<Document>();
    doc->texts.reserve(buffer.size());  // unescaped texts are never longer than the input
    doc->nodes.reserve(buffer.size() / 16 + 1);
    Reader reader(buffer, *doc);
    if (!reader.read()) return std::nullopt;
    return Value(std::move(doc), 0);
}

namespace {

// 0: written as is; otherwise the character after the backslash ('u' for \u00XX).
constexpr auto escapes = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
    t['\b'] = 'b';
    t['\f'] = 'f';
    t['\n'] = 'n';
    t['\r'] = 'r';
    t['\t'] = 't';
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    return t;
}();

void writeString(std::string_view s, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the run of bytes not yet written
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        const char e = escapes[u];
        if (e == 0) continue;  // ASCII as is, UTF-8 beyond it byte for byte
        out.append(s, plain, i - plain);
        plain = i + 1;
        out += '\\';
        out += e;
        if (e == 'u') {
            out += "00";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
    out.append(s, plain, s.size() - plain);
    out += '"';
}

void writeNode(const Document& doc, std::uint32_t at, std::string& out) {
    const Node& n = doc.nodes[at];
    switch (n.kind) {
        case Kind::null:
            out += "null";
            break;
        case Kind::falseValue:
            out += "false";
            break;
        case Kind::trueValue:
            out += "true";
            break;
        case Kind::number:
            out += doc.text(at);
            break;
        case Kind::string:
            writeString(doc.text(at), out);
            break;
        case Kind::array: {
            out += '[';
            bool first = true;
            doc.forItems(at, [&](std::uint32_t i) {
                if (!first) out += ',';
                first = false;
                writeNode(doc, i, out);
            });
            out += ']';
            break;
        }
        case Kind::object: {
            out += '{';
            bool first = true;
            doc.forMembers(at, [&](std::uint32_t name, std::uint32_t value) {
                if (!first) out += ',';
                first = false;
                writeString(doc.text(name), out);
                out += ':';
                writeNode(doc, value, out);
            });
            out += '}';
            break;
        }
    }
}

}  // namespace

void writeJson(const Value& value, std::string& out) {
    writeNode(*value.doc_, value.at_, out);
}

std::string writeDocument(const ResultMap& result) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : result) {
        if (!first) out += ',';
        first = false;
        writeString(key, out);
        out += ':';
        writeJson(value, out);
    }
    out += '}';
    return out;
}

}  // namespace mervane
