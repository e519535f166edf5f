#include "base/logical_pixels.h"

namespace {

// Division rounding toward minus infinity, so negative positions (a monitor left of the primary) round alike.
int FloorDiv(int value, int divisor) {
    const int quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

int LogicalFromPhysical(int physical, int scale) {
    if (scale <= 1) return physical;
    return FloorDiv(2 * physical + scale, 2 * scale);
}

int LogicalWithin(int physical, int scale) {
    if (scale <= 1) return physical;
    return FloorDiv(physical, scale);
}

int LogicalCovering(int physical, int scale) {
    if (scale <= 1) return physical;
    return -FloorDiv(-physical, scale);
}
