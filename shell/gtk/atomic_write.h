// The export's atomic, durable file write.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvo::gtk {

// Replaces path with bytes atomically and durably (mode 0644). Nothing on success; on failure
// the system's reason, which names no file (neither path nor the temporary file beside it).
std::optional<std::string> writeAtomically(const std::string& path,
                                           const std::vector<unsigned char>& bytes);

}  // namespace tarvo::gtk
