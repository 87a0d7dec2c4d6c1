/*
 * Draws sixteen system random bytes twice, formats each draw as a UUID, then drops the dashes and
 * lowers the letters, which yields the form isLaunchToken accepts.
 */
#include "token.h"

#include <sys/types.h>
// getentropy: <unistd.h> on glibc, <sys/random.h> on macOS; both declare it in the latter.
#include <sys/random.h>
#include <unistd.h>

namespace tarvo {

std::string uuidText(std::array<unsigned char, 16> random) {
    // The high four bits become 4 and the low four stay: 0xAB turns into 0x4B.
    random[6] = static_cast<unsigned char>((random[6] & 0x0f) | 0x40);  // version 4
    random[8] = static_cast<unsigned char>((random[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < random.size(); ++i) {
        // Two digits per byte and these four dashes make the 36 characters reserved above.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[random[i] >> 4];
        text += digits[random[i] & 0x0f];
    }
    return text;
}

std::optional<std::string> makeLaunchToken() {
    std::string joined;
    for (int i = 0; i < 2; ++i) {
        std::array<unsigned char, 16> random{};
        // A failure in either round gives no token, never half of one.
        if (getentropy(random.data(), random.size()) != 0) return std::nullopt;
        joined += uuidText(random);
    }
    std::string token;
    token.reserve(64);
    for (char c : joined) {
        if (c == '-') continue;
        token += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return token;
}

bool isLaunchToken(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace tarvo
