#include "export.h"

#include <array>
#include <cstdint>

namespace tarvo {

namespace {

// Reads a name field by field; each step consumes its part of the text or fails.
class NameReader {
  public:
    explicit NameReader(std::string_view text) : text_(text) {}

    bool literal(std::string_view word) {
        if (text_.substr(0, word.size()) != word) return false;
        text_.remove_prefix(word.size());
        return true;
    }
    // One or more characters that pass the test.
    template <typename Test>
    bool run(Test test) {
        std::size_t n = 0;
        while (n < text_.size() && test(text_[n])) ++n;
        text_.remove_prefix(n);
        return n > 0;
    }
    bool oneOf(std::string_view set) {
        if (text_.empty() || set.find(text_.front()) == std::string_view::npos) return false;
        text_.remove_prefix(1);
        return true;
    }
    bool atEnd() const { return text_.empty(); }

  private:
    std::string_view text_;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isCapitalOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || isDigit(c);
}

constexpr std::array<signed char, 256> base64Values() {
    std::array<signed char, 256> values{};
    for (auto& v : values) v = -1;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
    return values;
}

constexpr auto base64 = base64Values();

}  // namespace

bool isExportName(std::string_view name) {
    NameReader r(name);
    if (!(r.literal("BINANCE_") || r.literal("OKX_") || r.literal("EQUITY_"))) return false;
    if (!r.run(isCapitalOrDigit) || !r.literal("_")) return false;
    if (!r.run(isDigit) || !r.oneOf("smhdwM") || !r.literal("_")) return false;
    if (!r.run(isDigit) || !r.literal(".")) return false;
    if (!(r.literal("png") || r.literal("csv") || r.literal("xlsx"))) return false;
    return r.atEnd();
}

std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3 - padding);
    const std::size_t dataChars = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t value = 0;
        if (i < dataChars) {
            const auto v = base64[static_cast<unsigned char>(text[i])];
            if (v < 0) return std::nullopt;  // "=" inside the text lands here too
            value = static_cast<std::uint32_t>(v);
        }
        group = (group << 6) | value;
        if (i % 4 == 3) {
            bytes.push_back(static_cast<unsigned char>(group >> 16));
            bytes.push_back(static_cast<unsigned char>(group >> 8));
            bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
        }
    }
    // The padding only ever drops bytes; erase says so, where resize would also carry a growth
    // path whose size g++ cannot bound (and warns of under the sanitizers at -O3).
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(padding), bytes.end());
    return bytes;
}

std::optional<ExportFile> checkExportBody(const MessageBody& body) {
    if (body.kind != MessageBody::Kind::object) return std::nullopt;
    const std::string* name = nullptr;
    const std::string* data = nullptr;
    for (const auto& [key, value] : body.members) {
        if (!value) return std::nullopt;  // one value that is not a text refuses the whole body
        if (key == "name" && !name) name = &*value;
        if (key == "data" && !data) data = &*value;
    }
    if (!name || !isExportName(*name)) return std::nullopt;
    if (!data || data->size() >= exportDataLimit) return std::nullopt;
    auto bytes = decodeBase64(*data);
    if (!bytes) return std::nullopt;
    return ExportFile{*name, std::move(*bytes)};
}

}  // namespace tarvo
