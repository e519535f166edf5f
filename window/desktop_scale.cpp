#include "window/desktop_scale.h"

#include <cmath>

namespace {

// Font DPIs come as whole 1/1024ths of a dot per inch (XSETTINGS, GTK): closer than that is the same DPI.
constexpr double kDpiTolerance = 1.0 / 1024.0;

// Division rounding toward minus infinity, so negative positions (a monitor left of the primary) round alike.
int FloorDiv(int value, int divisor) {
    const int quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

std::optional<DesktopScale> ChooseDesktopScale(const DesktopScaleFacts& facts) {
    if (facts.isScaleNamed || facts.windowScale != 1) return std::nullopt;
    const double multiple = facts.fontDpi / kUnscaledDpi;
    const double whole = std::round(multiple);
    if (whole < 2 || std::abs(facts.fontDpi - whole * kUnscaledDpi) > kDpiTolerance) return std::nullopt;
    const int scale = static_cast<int>(whole);
    return DesktopScale{scale, facts.fontDpi / scale};
}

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
