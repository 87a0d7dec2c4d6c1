/*
 * JSON text is walked once through simdjson's on-demand reader into one vector of nodes and one
 * string of texts, and written back compactly from them. Reader appends nodes in document order
 * and sets a container's end index once its contents are in, so later walks step over a whole
 * subtree in one jump. A Value is a shared pointer to that storage plus a node index, so it keeps
 * the whole document alive. Repeated member names are marked, not removed; lookups and the writer
 * both go through forMembers, which skips them.
 */
#include "document.h"

#include <simdjson.h>

#include <algorithm>
#include <array>

namespace mervane {

namespace od = simdjson::ondemand;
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

// For {"a":[1,2]} the nodes are 0 object (end 5), 1 name a (end 2), 2 array (end 5), 3 number (end
// 4), 4 number (end 5), and texts is "a12".
struct Document {
    std::vector<Node> nodes;
    std::string texts;

    // The view points into texts, so it must not be held across an append to texts.
    std::string_view text(std::uint32_t i) const {
        return std::string_view(texts).substr(nodes[i].offset, nodes[i].length);
    }
    // Calls f(name node, value node) for each member of the object at `i` that counts.
    template <class F>
    void forMembers(std::uint32_t i, F&& f) const {
        // k stands on a name, so the value is k + 1 and the value's end is the next name. An empty
        // object has end == i + 1 and the loop does not run.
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
    // The walk has no early exit: a lookup costs one pass over the object's own members, with
    // nested values jumped over.
    doc_->forMembers(at_, [&](std::uint32_t n, std::uint32_t v) {
        if (!found && doc_->text(n) == name) found = Value(doc_, v);
    });
    return found;
}

// Gives an empty vector for anything but an array or object. Members dropped as repeats are left
// out.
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
    // A document of a single node, hence end 1. The text is taken as unescaped; writeJson adds the
    // escapes.
    doc->nodes.push_back(Node{Kind::string, false, 1, 0, static_cast<std::uint32_t>(text.size())});
    return Value(std::move(doc), 0);
}

bool isJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    if (i < t.size() && t[i] == '-') ++i;
    // digit() also checks the bound, so t[i] below can be read. Empty text and a lone "-" are
    // refused here.
    if (!digit(i)) return false;
    // A leading zero ends the integer part: for "01" i stops at 1 and the final length check
    // refuses it.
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

// A raw token from simdjson can carry the whitespace that follows it: in [1 , 2] the first is "1
// ", which isJsonNumber would refuse.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isJsonSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Walks every value of the text (the reader checks only what is visited) into a Document.
class Reader {
  public:
    explicit Reader(Document& doc) : doc_(doc) {}

    // A false return leaves containers unclosed, so the Document is unusable then; readJson
    // discards it.
    bool array(od::array a, int depth) {
        // The top-level value has depth 1, so 512 levels pass and the 513th is refused. This also
        // bounds the recursion here and in writeNode.
        if (depth > maxDepth) return false;
        // An index, not a reference: pushing the items may reallocate the nodes.
        const std::uint32_t at = push(Kind::array);
        for (auto element : a) {
            od::value v;
            if (std::move(element).get(v) != simdjson::SUCCESS || !value(v, depth)) return false;
        }
        close(at);
        return true;
    }

    bool object(od::object o, int depth) {
        if (depth > maxDepth) return false;
        const std::uint32_t at = push(Kind::object);
        for (auto field : o) {
            od::field f;
            std::string_view key;
            if (std::move(field).get(f) != simdjson::SUCCESS ||
                f.unescaped_key().get(key) != simdjson::SUCCESS)
                return false;
            // The name goes in directly before its value, the layout forMembers steps by. push
            // copies the key, so nothing refers to the parser's buffer later.
            push(Kind::string, key);
            if (!value(f.value(), depth)) return false;
        }
        close(at);
        // Must come after close: until then the object's end is still at + 1 and forMembers would
        // see no members.
        dropRepeatedNames(at);
        return true;
    }

  private:
    bool value(od::value v, int depth) {
        od::json_type type;
        if (v.type().get(type) != simdjson::SUCCESS) return false;
        switch (type) {
            case od::json_type::array: {
                od::array a;
                return v.get_array().get(a) == simdjson::SUCCESS && array(a, depth + 1);
            }
            case od::json_type::object: {
                od::object o;
                return v.get_object().get(o) == simdjson::SUCCESS && object(o, depth + 1);
            }
            case od::json_type::number: {
                // The reader does not check a number's grammar when it hands out the raw token.
                const std::string_view token = trimRight(v.raw_json_token());
                if (!isJsonNumber(token)) return false;
                push(Kind::number, token);
                return true;
            }
            case od::json_type::string: {
                std::string_view s;
                if (v.get_string().get(s) != simdjson::SUCCESS) return false;
                push(Kind::string, s);
                return true;
            }
            case od::json_type::boolean: {
                bool b = false;
                if (v.get_bool().get(b) != simdjson::SUCCESS) return false;
                push(b ? Kind::trueValue : Kind::falseValue);
                return true;
            }
            case od::json_type::null: {
                bool isNull = false;
                // type() goes by the first character, so a misspelt literal such as nulx gets this
                // far and has to be refused by the read itself.
                if (v.is_null().get(isNull) != simdjson::SUCCESS || !isNull) return false;
                push(Kind::null);
                return true;
            }
        }
        return false;
    }

    std::uint32_t push(Kind kind, std::string_view text = {}) {
        const auto at = static_cast<std::uint32_t>(doc_.nodes.size());
        // An end of at + 1 is final for scalars and names; containers get theirs from close.
        Node n{kind, false, at + 1, static_cast<std::uint32_t>(doc_.texts.size()),
               static_cast<std::uint32_t>(text.size())};
        doc_.texts.append(text);
        doc_.nodes.push_back(n);
        return at;
    }

    void close(std::uint32_t at) {
        doc_.nodes[at].end = static_cast<std::uint32_t>(doc_.nodes.size());
    }

    // The last of a repeated name wins: every earlier member with that name is dropped.
    void dropRepeatedNames(std::uint32_t at) {
        // One vector serves all objects. Nested objects have finished their own pass before the
        // outer one fills it, so they cannot disturb each other.
        names_.clear();
        doc_.forMembers(at, [&](std::uint32_t n, std::uint32_t) { names_.push_back(n); });
        const auto same = [&](std::uint32_t a, std::uint32_t b) {
            return doc_.text(a) == doc_.text(b);
        };
        // Up to 32 names take at most 496 comparisons, with no sorting.
        if (names_.size() <= 32) {
            for (std::size_t i = 0; i < names_.size(); ++i)
                for (std::size_t k = i + 1; k < names_.size(); ++k)
                    if (same(names_[i], names_[k])) {
                        // With names a, b, a the first a finds its equal at the third place and is
                        // dropped; the last has none after it and stays.
                        doc_.nodes[names_[i]].dropped = true;
                        break;
                    }
            return;
        }
        // Many members: sort by name so hostile input cannot make this quadratic.
        std::stable_sort(names_.begin(), names_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return doc_.text(a) < doc_.text(b);
        });
        // Equal names are now neighbours, still in document order because the sort is stable, so
        // all but the last of a run are dropped. An unstable sort could keep an earlier value.
        for (std::size_t i = 0; i + 1 < names_.size(); ++i)
            if (same(names_[i], names_[i + 1])) doc_.nodes[names_[i]].dropped = true;
    }

    Document& doc_;
    std::vector<std::uint32_t> names_;
};

}  // namespace

std::optional<Value> readJson(std::string& buffer) {
    // Done before parsing, since reserve may move the text. The parser reads the buffer lazily, so
    // it must stay unchanged until the walk is over; the Document holds copies.
    if (buffer.capacity() < buffer.size() + readPadding)
        buffer.reserve(buffer.size() + readPadding);
    // Declared before the document and living through the whole walk: json and the strings read
    // from it use the parser's memory.
    od::parser parser;
    od::document json;
    if (parser.iterate(buffer.data(), buffer.size(), buffer.capacity()).get(json) !=
        simdjson::SUCCESS)
        return std::nullopt;
    auto doc = std::make_shared<Document>();
    doc->texts.reserve(buffer.size());  // unescaped texts are never longer than the input
    // Only a first guess of one node per 16 bytes; denser input makes the vector grow.
    doc->nodes.reserve(buffer.size() / 16 + 1);
    Reader reader(*doc);
    od::json_type type;
    if (json.type().get(type) != simdjson::SUCCESS) return std::nullopt;
    if (type == od::json_type::object) {
        od::object o;
        if (json.get_object().get(o) != simdjson::SUCCESS || !reader.object(o, 1))
            return std::nullopt;
    } else if (type == od::json_type::array) {
        od::array a;
        if (json.get_array().get(a) != simdjson::SUCCESS || !reader.array(a, 1))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Nothing may follow the top-level value: the iterator must have run off the end.
    const char* rest = nullptr;
    // A successful answer means tokens are left, as in {} {}. Trailing whitespace is no token and
    // passes.
    if (json.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) return std::nullopt;
    return Value(std::move(doc), 0);
}

namespace {

// 0: written as is; otherwise the character after the backslash ('u' for \u00XX).
constexpr auto escapes = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
    // The short forms overwrite the 'u' set by the loop, so they must come after it.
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
        // Unsigned, because a byte from 0x80 up could be a negative index as a plain char.
        const auto u = static_cast<unsigned char>(s[i]);
        const char e = escapes[u];
        if (e == 0) continue;  // ASCII as is, UTF-8 beyond it byte for byte
        // Writes the pending run before the escape. For a/b, i = 1 appends "a", plain becomes 2,
        // "\/" follows, and the append after the loop adds "b".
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
            // A flag rather than an index decides the comma, as the callback is given only node
            // numbers.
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
    // Appends to what out already holds, and only the subtree at at_, not the rest of its
    // document.
    writeNode(*value.doc_, value.at_, out);
}

std::string writeDocument(const ResultMap& result) {
    std::string out = "{";
    bool first = true;
    // The map is ordered, so members come out sorted by key whatever order they were added in. An
    // empty map gives {}.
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
