// The launch token: a one-time secret that ties the first page load to this run of the shell.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The 36-character text form (8-4-4-4-12 hexadecimal digits, capital letters) of the version 4
// UUID made from sixteen random bytes: the version and variant bits are set, the rest kept.
std::string uuidText(std::array<unsigned char, 16> random);

// A new launch token: the text forms of two random version 4 UUIDs joined, every "-" removed,
// in lowercase: 64 hexadecimal digits. The bytes come from the system's CSPRNG; nothing when it
// fails, since a guessable token would be worse than none.
std::optional<std::string> makeLaunchToken();

// 64 characters, each a digit or a lowercase letter a to f.
bool isLaunchToken(std::string_view text);

}  // namespace tarvo
