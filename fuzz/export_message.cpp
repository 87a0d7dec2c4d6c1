// Fuzz target: the shell's checks on an export message, on bodies built from the input (texts,
// other values, maps with "name", "data" and other keys, names near the pattern, base64 near
// valid). checkExportBody offers a file exactly when a plain model of the rules does, with the
// same name and bytes; isExportName agrees with the pattern as a regular expression;
// decodeBase64 agrees with a plain decoder and undoes a plain encoder; no offered file exceeds
// 29,999,997 bytes, and the payload limit holds at its edge.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "data_provider.h"
#include "export.h"

namespace {

using Bytes = std::vector<unsigned char>;
using fuzzsupport::shown;

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t largestFile = 29'999'997;

std::string encode(const Bytes& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? bytes[i + k] : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// Groups of four letters of the alphabet; only the last group may end in "=" or "==". Bits
// left over by the padding are not looked at.
std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::size_t letters = 4;
        if (last && text[i + 3] == '=') letters = text[i + 2] == '=' ? 2 : 3;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint32_t v = 0;
            if (k < letters) {
                const std::size_t at = alphabet.find(text[i + k]);
                if (at == std::string_view::npos) return std::nullopt;
                v = static_cast<std::uint32_t>(at);
            }
            group = (group << 6) | v;
        }
        for (std::size_t k = 0; k + 1 < letters; ++k)
            out.push_back(static_cast<unsigned char>(group >> (16 - 8 * k)));
    }
    return out;
}

bool nameModel(const std::string& name) {
    static const std::regex rule(
        "^(?:BINANCE|OKX|EQUITY)_[A-Z0-9]+_[0-9]+[smhdwM]_[0-9]+[.](png|csv|xlsx)$");
    return std::regex_search(name, rule);
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A text from the input, often forced onto an alphabet so that pattern pieces come up.
std::string piece(fuzzsupport::Provider& in, std::string_view letters, std::size_t max) {
    std::string s = in.ConsumeRandomLengthString(max);
    if (in.ConsumeIntegralInRange<int>(0, 3) != 0)
        for (char& c : s) c = letters[static_cast<unsigned char>(c) % letters.size()];
    return s;
}

std::string pick(fuzzsupport::Provider& in, std::initializer_list<std::string_view> choices) {
    const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, choices.size());
    if (k == choices.size()) return in.ConsumeRandomLengthString(8);
    return std::string(*(choices.begin() + static_cast<std::ptrdiff_t>(k)));
}

std::string separator(fuzzsupport::Provider& in, char usual) {
    return in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeRandomLengthString(2)
                                                      : std::string(1, usual);
}

std::string nameText(fuzzsupport::Provider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) return in.ConsumeRandomLengthString(64);
    // One piece per statement: the input must be read in the same order by every compiler.
    std::string name = pick(in, {"BINANCE", "OKX", "EQUITY", "okx", "BINANCEX"});
    name += separator(in, '_');
    name += piece(in, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 12);
    name += separator(in, '_');
    name += piece(in, "0123456789", 4);
    name += pick(in, {"s", "m", "h", "d", "w", "M", "H", ""});
    name += separator(in, '_');
    name += piece(in, "0123456789", 12);
    name += separator(in, '.');
    name += pick(in, {"png", "csv", "xlsx", "PNG", "jpg", "png.txt"});
    return name;
}

std::string dataText(fuzzsupport::Provider& in) {
    const int style = in.ConsumeIntegralInRange<int>(0, 3);
    if (style == 0) return in.ConsumeRandomLengthString(512);
    std::string text = encode(bytesOf(in.ConsumeRandomLengthString(256)));
    if (style == 3 && !text.empty()) {  // one byte changed, added or taken away
        const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1);
        const auto c = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            default:
                text.erase(at, 1);
        }
    }
    return text;
}

tarvo::MessageBody body(fuzzsupport::Provider& in) {
    tarvo::MessageBody b;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            b.kind = tarvo::MessageBody::Kind::text;
            b.text = in.ConsumeRandomLengthString(64);
            return b;
        case 1:
            b.kind = tarvo::MessageBody::Kind::other;
            return b;
        default:
            b.kind = tarvo::MessageBody::Kind::object;
    }
    // A page's object: every key once, in any order.
    std::set<std::string> seen;
    const int count = in.ConsumeIntegralInRange<int>(0, 4);
    for (int k = 0; k < count; ++k) {
        const int which = in.ConsumeIntegralInRange<int>(0, 3);
        const std::string key = which == 0   ? "name"
                                : which == 1 ? "data"
                                             : in.ConsumeRandomLengthString(8);
        const bool absent = in.ConsumeIntegralInRange<int>(0, 15) == 0;
        std::optional<std::string> value;
        if (!absent) value = key == "name" ? nameText(in) : dataText(in);
        if (seen.insert(key).second) b.members.emplace_back(key, std::move(value));
    }
    return b;
}

std::optional<tarvo::ExportFile> expected(const tarvo::MessageBody& b) {
    if (b.kind != tarvo::MessageBody::Kind::object) return std::nullopt;
    const std::string* name = nullptr;
    const std::string* data = nullptr;
    for (const auto& [key, value] : b.members) {
        if (!value) return std::nullopt;
        if (key == "name") name = &*value;
        if (key == "data") data = &*value;
    }
    if (!name || !nameModel(*name) || !data || data->size() >= tarvo::exportDataLimit)
        return std::nullopt;
    std::optional<Bytes> bytes = decode(*data);
    if (!bytes) return std::nullopt;
    return tarvo::ExportFile{*name, std::move(*bytes)};
}

void checkTexts(const tarvo::MessageBody& b) {
    for (const auto& [key, value] : b.members) {
        if (!value) continue;
        FUZZ_CHECK(tarvo::isExportName(*value) == nameModel(*value),
                   "isExportName(" + shown(*value) + ") disagrees with the pattern");
        FUZZ_CHECK(tarvo::decodeBase64(*value) == decode(*value),
                   "decodeBase64(" + shown(*value) + ") disagrees with a plain decoder");
    }
}

// The payload limit at its edge, once per process: it needs texts of 40 million characters.
bool limitHolds() {
    std::string data(39'999'996, 'A');
    tarvo::MessageBody b;
    b.kind = tarvo::MessageBody::Kind::object;
    b.members.emplace_back("name", "OKX_BTC_1h_1.png");
    b.members.emplace_back("data", data);
    const auto largest = tarvo::checkExportBody(b);
    FUZZ_CHECK(largest && largest->bytes.size() == largestFile,
               "the longest payload does not give the largest file");
    b.members.back().second = std::string(tarvo::exportDataLimit, 'A');
    FUZZ_CHECK(!tarvo::checkExportBody(b), "a payload of exactly the limit is offered");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] static const bool limit = limitHolds();
    fuzzsupport::Provider in(data, size);

    const Bytes raw = bytesOf(in.ConsumeRandomLengthString(256));
    const std::string text = encode(raw);
    FUZZ_CHECK(tarvo::decodeBase64(text) == raw,
               "decodeBase64 does not undo the encoding " + shown(text));

    const tarvo::MessageBody b = body(in);
    checkTexts(b);
    const std::optional<tarvo::ExportFile> file = tarvo::checkExportBody(b);
    const std::optional<tarvo::ExportFile> model = expected(b);
    FUZZ_CHECK(
        file.has_value() == model.has_value(),
        std::string(file ? "a file is offered" : "no file is offered") + " against the rules");
    if (!file) return 0;
    FUZZ_CHECK(file->name == model->name, "offered under the name " + shown(file->name));
    FUZZ_CHECK(file->bytes == model->bytes, "the offered bytes are not the decoded data");
    FUZZ_CHECK(file->bytes.size() <= largestFile, "an offered file exceeds the largest size");
    return 0;
}
