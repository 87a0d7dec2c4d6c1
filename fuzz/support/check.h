// Invariant checks for the fuzz targets: a broken invariant aborts, which libFuzzer records as a
// crash (with the input) and which fails the replay test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

[[noreturn]] inline void fail(const char* file, int line, const char* condition,
                              const std::string& detail) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// Printable form of a byte string for failure messages: ASCII as is, everything else \xNN.
inline std::string shown(const std::string& bytes, std::size_t limit = 200) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u >= 0x20 && u < 0x7f && u != '\\' && u != '"') {
            out += static_cast<char>(u);
        } else {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
    if (bytes.size() > limit) out += "...";
    return out + "\"";
}

}  // namespace fuzzsupport

#define FUZZ_CHECK(condition, detail)                                                  \
    do {                                                                               \
        if (!(condition)) fuzzsupport::fail(__FILE__, __LINE__, #condition, (detail)); \
    } while (false)
