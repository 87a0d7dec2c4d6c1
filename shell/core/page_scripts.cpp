/*
 * Turns the script templates into runnable text: filled() builds a JSON array of handler names
 * through jsonString and then substitutes each placeholder in turn.
 */
#include "page_scripts.h"

namespace tarvo::scripts {
namespace {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string filled(std::string_view script, const std::vector<std::string>& handlerNames) {
    std::string text(script);
    std::string list = "[";
    for (const auto& name : handlerNames) list += (list.size() > 1 ? "," : "") + jsonString(name);
    list += "]";
    auto replace = [&text](std::string_view key, const std::string& value) {
        // Past each value put in, so a value holding a key is not filled again.
        for (auto at = text.find(key); at != std::string::npos;
             at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    };
    replace("@NAMES@", list);
    // These go in unquoted: the scripts write the quotes around the event name and use the other
    // two as property names, so those must stay valid identifiers.
    replace("@EVENT@", kBridgeEvent);
    replace("@PAGE@", kPage);
    replace("@VERDICT@", kVerdict);
    return text;
}

std::string chooserEvidenceCall() {
    // typeof yields null instead of a ReferenceError where the guard is undefined.
    return std::string("typeof ") + kVerdict + " === \"function\" ? " + kVerdict + "() : null";
}

}  // namespace tarvo::scripts
