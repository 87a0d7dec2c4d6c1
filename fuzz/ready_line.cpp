// Fuzz target: the test of the market service's first output. It passes exactly the six bytes
// "ready\n": no prefix of them, nothing longer, no other case or line ending.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view chunk(reinterpret_cast<const char*>(data), size);
    const bool expected = chunk.size() == 6 && chunk == std::string_view("ready\n", 6);
    FUZZ_CHECK(tarvo::isReadyLine(chunk) == expected,
               "isReadyLine(" + fuzzsupport::shown(std::string(chunk)) + ")");
    return 0;
}
