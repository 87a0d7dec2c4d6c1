#include "document.h"

#include <simdjson.h>

#include <unordered_map>

namespace mervane {

namespace od = simdjson::ondemand;

const Value* Value::find(std::string_view name) const {
    for (const Member& m : members)
        if (m.name == name) return &m.value;
    return nullptr;
}

Value* Value::find(std::string_view name) {
    return const_cast<Value*>(static_cast<const Value&>(*this).find(name));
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

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isJsonSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Small objects are searched in place; large ones get an index so that hostile input with many
// members cannot make the duplicate check quadratic.
class MemberIndex {
  public:
    // Where a member named `name` already is, or npos.
    std::size_t find(const std::vector<Member>& members, const std::string& name) {
        if (members.size() < 16) {
            for (std::size_t k = 0; k < members.size(); ++k)
                if (members[k].name == name) return k;
            return npos;
        }
        if (index_.empty())
            for (std::size_t k = 0; k < members.size(); ++k) index_.emplace(members[k].name, k);
        const auto it = index_.find(name);
        return it == index_.end() ? npos : it->second;
    }
    void added(const std::vector<Member>& members) {
        if (!index_.empty()) index_.emplace(members.back().name, members.size() - 1);
    }
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  private:
    std::unordered_map<std::string, std::size_t> index_;
};

bool walkValue(od::value v, int depth, Value& out);

bool walkArray(od::array a, int depth, Value& out) {
    if (depth > maxDepth) return false;
    out.kind = Value::Kind::array;
    for (auto element : a) {
        od::value v;
        if (std::move(element).get(v) != simdjson::SUCCESS) return false;
        Value item;
        if (!walkValue(v, depth, item)) return false;
        out.items.push_back(std::move(item));
    }
    return true;
}

bool walkObject(od::object o, int depth, Value& out) {
    if (depth > maxDepth) return false;
    out.kind = Value::Kind::object;
    MemberIndex index;
    for (auto field : o) {
        od::field f;
        if (std::move(field).get(f) != simdjson::SUCCESS) return false;
        std::string_view key;
        if (f.unescaped_key().get(key) != simdjson::SUCCESS) return false;
        std::string name(key);
        Value item;
        if (!walkValue(f.value(), depth, item)) return false;
        const std::size_t at = index.find(out.members, name);
        if (at != MemberIndex::npos) {
            out.members[at].value = std::move(item);  // the last of a repeated name wins
        } else {
            out.members.push_back(Member{std::move(name), std::move(item)});
            index.added(out.members);
        }
    }
    return true;
}

bool walkValue(od::value v, int depth, Value& out) {
    od::json_type type;
    if (v.type().get(type) != simdjson::SUCCESS) return false;
    switch (type) {
        case od::json_type::array: {
            od::array a;
            if (v.get_array().get(a) != simdjson::SUCCESS) return false;
            return walkArray(a, depth + 1, out);
        }
        case od::json_type::object: {
            od::object o;
            if (v.get_object().get(o) != simdjson::SUCCESS) return false;
            return walkObject(o, depth + 1, out);
        }
        case od::json_type::number: {
            // The reader does not check a number's grammar when it hands out the raw token.
            const std::string_view token = trimRight(v.raw_json_token());
            if (!isJsonNumber(token)) return false;
            out.kind = Value::Kind::number;
            out.text = token;
            return true;
        }
        case od::json_type::string: {
            std::string_view s;
            if (v.get_string().get(s) != simdjson::SUCCESS) return false;
            out.kind = Value::Kind::string;
            out.text = s;
            return true;
        }
        case od::json_type::boolean: {
            bool b = false;
            if (v.get_bool().get(b) != simdjson::SUCCESS) return false;
            out.kind = Value::Kind::boolean;
            out.flag = b;
            return true;
        }
        case od::json_type::null: {
            bool isNull = false;
            if (v.is_null().get(isNull) != simdjson::SUCCESS || !isNull) return false;
            out.kind = Value::Kind::null;
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Value> readJson(std::string& buffer) {
    if (buffer.capacity() < buffer.size() + readPadding)
        buffer.reserve(buffer.size() + readPadding);
    od::parser parser;
    od::document doc;
    if (parser.iterate(buffer.data(), buffer.size(), buffer.capacity()).get(doc) !=
        simdjson::SUCCESS)
        return std::nullopt;
    od::json_type type;
    if (doc.type().get(type) != simdjson::SUCCESS) return std::nullopt;
    Value root;
    if (type == od::json_type::object) {
        od::object o;
        if (doc.get_object().get(o) != simdjson::SUCCESS || !walkObject(o, 1, root))
            return std::nullopt;
    } else if (type == od::json_type::array) {
        od::array a;
        if (doc.get_array().get(a) != simdjson::SUCCESS || !walkArray(a, 1, root))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Nothing may follow the top-level value: the iterator must have run off the end.
    const char* rest = nullptr;
    if (doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) return std::nullopt;
    return root;
}

namespace {

void writeString(std::string_view s, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 0xF];
                } else {
                    out += c;  // ASCII as is, UTF-8 beyond it byte for byte
                }
        }
    }
    out += '"';
}

}  // namespace

void writeJson(const Value& value, std::string& out) {
    switch (value.kind) {
        case Value::Kind::null:
            out += "null";
            break;
        case Value::Kind::boolean:
            out += value.flag ? "true" : "false";
            break;
        case Value::Kind::number:
            out += value.text;
            break;
        case Value::Kind::string:
            writeString(value.text, out);
            break;
        case Value::Kind::array: {
            out += '[';
            bool first = true;
            for (const Value& item : value.items) {
                if (!first) out += ',';
                first = false;
                writeJson(item, out);
            }
            out += ']';
            break;
        }
        case Value::Kind::object: {
            out += '{';
            bool first = true;
            for (const Member& m : value.members) {
                if (!first) out += ',';
                first = false;
                writeString(m.name, out);
                out += ':';
                writeJson(m.value, out);
            }
            out += '}';
            break;
        }
    }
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
