// Fuzz target: the fetcher's strict JSON reader and its compact writer. The reader must accept
// exactly what a plain RFC 8259 reader accepts and hold the same value; what the writer prints
// has the compact form, reads back to the same value and prints again to the same bytes; a result
// document made of those values is strict JSON with one member per entry.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "check.h"
#include "document.h"
#include "json_model.h"

namespace {

using fuzzsupport::Json;
using fuzzsupport::shown;
using mervane::Value;

void checkWritten(const Value& value, const Json& model) {
    std::string out;
    mervane::writeJson(value, out);
    const std::string fault = fuzzsupport::writerFormFault(out);
    FUZZ_CHECK(fault.empty(), fault + " in " + shown(out));

    const std::optional<Json> reread = fuzzsupport::readStrict(out, mervane::maxDepth);
    FUZZ_CHECK(reread.has_value(), "the writer's output is not strict JSON: " + shown(out));
    std::string d = fuzzsupport::difference(value, *reread);
    FUZZ_CHECK(d.empty(), "the output reads back to another value: " + d);

    std::string buffer = out;
    const std::optional<Value> back = mervane::readJson(buffer);
    FUZZ_CHECK(back.has_value(), "readJson refuses the writer's output " + shown(out));
    d = fuzzsupport::difference(*back, model);
    FUZZ_CHECK(d.empty(), "readJson of the output gives another value: " + d);
    std::string again;
    mervane::writeJson(*back, again);
    FUZZ_CHECK(again == out, "writing the read-back value gives other bytes: " + shown(again) +
                                 " after " + shown(out));

    std::string appended = "x";
    mervane::writeJson(value, appended);
    FUZZ_CHECK(appended == "x" + out, "writeJson does not append to what the string holds");
}

// A result document of members taken from the value: its object members under their own names
// (names with escapes and non-ASCII text included), or the whole array and its strings.
void checkDocument(const Value& value, const Json& model) {
    mervane::ResultMap result;
    const std::vector<Value> items = value.items();
    if (model.kind == Json::Kind::object) {
        for (std::size_t k = 0; k < items.size(); ++k) result.emplace(model.names[k], items[k]);
    } else {
        result.emplace("tickers", value);
        for (std::size_t k = 0; k < items.size(); ++k)
            if (model.items[k].kind == Json::Kind::string) {
                result.emplace(model.items[k].text, Value::string(model.items[k].text));
            }
    }
    const std::string document = mervane::writeDocument(result);
    if (result.empty()) FUZZ_CHECK(document == "{}", "an empty document is " + shown(document));
    const std::string fault = fuzzsupport::writerFormFault(document);
    FUZZ_CHECK(fault.empty(), fault + " in the document " + shown(document));
    // The document nests one level deeper than the values it holds.
    const std::optional<Json> parsed = fuzzsupport::readStrict(document, mervane::maxDepth + 1);
    FUZZ_CHECK(parsed.has_value() && parsed->kind == Json::Kind::object,
               "the document is not a strict JSON object: " + shown(document));
    FUZZ_CHECK(parsed->names.size() == result.size(),
               "the document has " + std::to_string(parsed->names.size()) + " members for " +
                   std::to_string(result.size()) + " entries");
    for (const auto& [key, entry] : result) {
        const Json* member = parsed->find(key);
        FUZZ_CHECK(member != nullptr, "the document lacks the member " + shown(key));
        const std::string d = fuzzsupport::difference(entry, *member);
        FUZZ_CHECK(d.empty(), "member " + shown(key) + " of the document differs: " + d);
    }
}

// A buffer that already has the spare capacity is read in place; what lies in that spare room
// (here: JSON punctuation left from earlier use) must not change what is read.
void checkSparePadding(const std::string& input, const std::optional<Json>& model) {
    std::string buffer;
    buffer.reserve(input.size() + mervane::readPadding);
    buffer = input;
    for (std::size_t k = 0; k < mervane::readPadding; ++k) buffer += "\"]}1, "[k % 6];
    buffer.resize(input.size());
    const std::optional<Value> value = mervane::readJson(buffer);
    FUZZ_CHECK(value.has_value() == model.has_value(),
               "the bytes after the text change whether it is read: " + shown(input));
    if (value) {
        const std::string d = fuzzsupport::difference(*value, *model);
        FUZZ_CHECK(d.empty(), "the bytes after the text change what is read: " + d);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string buffer = input;
    const std::optional<Value> value = mervane::readJson(buffer);
    const std::optional<Json> model = fuzzsupport::readStrict(input, mervane::maxDepth);
    FUZZ_CHECK(value.has_value() == model.has_value(),
               std::string(value ? "readJson accepts" : "readJson refuses") + " what RFC 8259 " +
                   (model ? "allows: " : "forbids: ") + shown(input));
    FUZZ_CHECK(buffer == input, "readJson changed the text it read");
    if (!value) {
        checkSparePadding(input, std::nullopt);
        return 0;
    }
    // The value owns what it holds: the text it was read from may go.
    buffer.clear();
    buffer.shrink_to_fit();

    const std::string d = fuzzsupport::difference(*value, *model);
    FUZZ_CHECK(d.empty(), "readJson holds another value than the text: " + d);
    checkSparePadding(input, *model);
    checkWritten(*value, *model);
    checkDocument(*value, *model);
    return 0;
}
