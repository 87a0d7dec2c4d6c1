// What is kept of a window's frame across runs (KeptFrame, platform.h), and how a kept frame
// is read back. Any kept value may be missing or wrong in a file that an older version or a
// person wrote, so the core judges what it reads.
#pragma once

#include <optional>

#include "platform.h"

namespace tarvo {

// The frame to keep for a placement: rounded to whole pixels, with no corner when the
// placement has none (a corner kept by a session that could set it then stays as it was).
KeptFrame frameToKeep(const Placement& placement);

// The placement a kept frame gives, or nothing when its size is missing or not positive, or
// only one coordinate of its corner is there.
std::optional<Placement> restoredFrame(const KeptFrame& kept);

}  // namespace tarvo
