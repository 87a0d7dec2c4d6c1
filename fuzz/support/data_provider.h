// Splits one fuzz input into typed pieces. Fuzz builds use libFuzzer's FuzzedDataProvider; other
// compilers get FallbackProvider, which consumes the bytes exactly the same way for the methods
// the targets use, so an input that crashed a fuzz build replays the same case anywhere.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace fuzzsupport {

class FallbackProvider {
  public:
    FallbackProvider(const std::uint8_t* data, std::size_t size) : data_(data), remaining_(size) {}
    FallbackProvider(const FallbackProvider&) = delete;
    FallbackProvider& operator=(const FallbackProvider&) = delete;

    std::size_t remaining_bytes() const { return remaining_; }

    // Bytes from the front.
    std::string ConsumeBytesAsString(std::size_t count) {
        count = std::min(count, remaining_);
        std::string result(reinterpret_cast<const char*>(data_), count);
        advance(count);
        return result;
    }
    std::string ConsumeRemainingBytesAsString() { return ConsumeBytesAsString(remaining_); }

    // From the front: "\\" stands for one backslash, a backslash and any other byte end the
    // string (both consumed).
    std::string ConsumeRandomLengthString(std::size_t maxLength) {
        std::string result;
        for (std::size_t i = 0; i < maxLength && remaining_ != 0; ++i) {
            char next = static_cast<char>(data_[0]);
            advance(1);
            if (next == '\\' && remaining_ != 0) {
                next = static_cast<char>(data_[0]);
                advance(1);
                if (next != '\\') break;
            }
            result += next;
        }
        return result;
    }

    // Bytes from the back, as few as the range needs, big-endian, then reduced modulo the range.
    template <typename T>
    T ConsumeIntegralInRange(T min, T max) {
        static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(std::uint64_t));
        if (min > max) std::abort();
        const std::uint64_t range =
            static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
        std::uint64_t result = 0;
        std::size_t offset = 0;
        while (offset < sizeof(T) * CHAR_BIT && (range >> offset) > 0 && remaining_ != 0) {
            --remaining_;
            result = (result << CHAR_BIT) | data_[remaining_];
            offset += CHAR_BIT;
        }
        if (range != std::numeric_limits<std::uint64_t>::max()) result = result % (range + 1);
        return static_cast<T>(static_cast<std::uint64_t>(min) + result);
    }
    template <typename T>
    T ConsumeIntegral() {
        return ConsumeIntegralInRange(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
    bool ConsumeBool() { return (1 & ConsumeIntegral<std::uint8_t>()) != 0; }

  private:
    void advance(std::size_t count) {
        data_ += count;
        remaining_ -= count;
    }

    const std::uint8_t* data_;
    std::size_t remaining_;
};

}  // namespace fuzzsupport

#if defined(__has_include)
#if __has_include(<fuzzer/FuzzedDataProvider.h>)
#include <fuzzer/FuzzedDataProvider.h>
#define TARVO_HAS_FUZZED_DATA_PROVIDER 1
#endif
#endif

namespace fuzzsupport {
#ifdef TARVO_HAS_FUZZED_DATA_PROVIDER
using Provider = FuzzedDataProvider;
#else
using Provider = FallbackProvider;
#endif
}  // namespace fuzzsupport
