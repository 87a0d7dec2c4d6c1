/*
 * Converts between a window placement in doubles and the whole numbers kept for it; the two
 * directions are not exact inverses, since fractions are lost and a width of 0.4 is kept as 0,
 * which restoredFrame then refuses.
 */
#include "kept_frame.h"

#include <climits>
#include <cmath>

namespace tarvo {
namespace {

long toPixels(double value) {
    const double rounded = std::round(value);
    // NaN makes the inner comparison false, so the negated form catches it; the limits come before
    // the cast because casting an out-of-range double is undefined.
    if (!(rounded < double(INT_MAX))) return INT_MAX;  // also NaN
    if (rounded <= double(INT_MIN)) return INT_MIN;
    return static_cast<long>(rounded);
}

}  // namespace

KeptFrame frameToKeep(const Placement& placement) {
    KeptFrame kept;
    if (placement.origin) {
        kept.x = toPixels(placement.origin->x);
        kept.y = toPixels(placement.origin->y);
    }
    kept.width = toPixels(placement.size.width);
    kept.height = toPixels(placement.size.height);
    kept.maximised = placement.maximised;
    return kept;
}

std::optional<Placement> restoredFrame(const KeptFrame& kept) {
    if (!kept.width || !kept.height || *kept.width <= 0 || *kept.height <= 0) return std::nullopt;
    if (kept.x.has_value() != kept.y.has_value()) return std::nullopt;
    Placement placement{std::nullopt, {double(*kept.width), double(*kept.height)}, kept.maximised};
    if (kept.x) placement.origin = Point{double(*kept.x), double(*kept.y)};
    return placement;
}

}  // namespace tarvo
