// Judging an answer body that passed the transport checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document.h"

namespace mervane {

// Strict JSON, top level an object, "code" the string "0", "data" an array of objects only.
// Gives the "data" array (possibly empty).
std::optional<Value> screenAnswer(std::string& body);

// Options mode keeps the whole "data" array.
std::optional<Value> screenOptions(std::string& body);

// Swap mode keeps the first "data" element whose "instId" is the string `instrument`, exactly.
std::optional<Value> screenSwap(std::string& body, std::string_view instrument);

}  // namespace mervane
